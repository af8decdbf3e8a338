// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <utility>

class QMenu;

namespace tvl {

class TTrayHosts;

// What a mouse message over the tray icon means to the program: only the presses of the left
// and the right button do something.
enum class TTrayMouse { left_press, right_press, other };

// The notification-area icon as the main window uses it: added once, modified when the session
// starts or stops, deleted at the end, and added again when a notification area appears after
// one went away. Mouse messages over it come as mouse().
class TNotificationIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the desktop has a notification area for the icon right now.
    virtual bool available() const = 0;
    // Whether available() is known yet: until the desktop has answered, it is false without
    // meaning that there is no notification area.
    virtual bool settled() const { return true; }
    // The menu the icon offers; a host that shows menus itself gets it to show.
    virtual void set_menu(QMenu* menu) = 0;
    virtual void add(const QIcon& icon, const QString& tip) = 0;
    virtual void modify(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;
    // A message beside the icon, where the desktop has no notification service; one told while
    // no notification area carries the icon waits for the next one that does.
    virtual void show_balloon(const QString& title, const QString& text) {
        (void)title;
        (void)text;
    }

signals:
    void mouse(tvl::TTrayMouse message);
    // available() has changed.
    void availability_changed(bool available);
    // settled() has become true, once.
    void became_settled();
};

// Qt reports a click where the shell reported a press; each is taken as the press of its button.
TTrayMouse tray_mouse(QSystemTrayIcon::ActivationReason reason);

// QSystemTrayIcon, with the menu handed to Qt: an XEmbed tray has Qt pop it on a right press, a
// StatusNotifierItem host gets it over D-Bus (com.canonical.dbusmenu) and shows it itself.
//
// On Linux, Qt chooses between the two kinds once per program, when the first QSystemTrayIcon
// (or the first question whether a tray exists) is made, and keeps that choice. So the icon is
// made only once a notification area is there, the choice falls on the kind that exists, and
// from then on only a host of that kind counts as available: were it gone while one of the other
// kind is there, Qt could not put the icon there, and the window has to stand in.
class TQtNotificationIcon final : public TNotificationIcon {
    Q_OBJECT
public:
    // Follows the desktop's own notification areas.
    explicit TQtNotificationIcon(QObject* parent = nullptr);
    // Follows the given ones, which outlive the icon.
    explicit TQtNotificationIcon(TTrayHosts& hosts, QObject* parent = nullptr);
    ~TQtNotificationIcon() override;

    bool available() const override;
    bool settled() const override;
    void set_menu(QMenu* menu) override;
    // Made anew each time, so that it lands in the notification area there is now.
    void add(const QIcon& icon, const QString& tip) override;
    void modify(const QIcon& icon, const QString& tip) override;
    void remove() override;
    void show_balloon(const QString& title, const QString& text) override;

private:
    enum class TKind { undecided, status_notifier, xembed };

    void hosts_changed();

    std::unique_ptr<TTrayHosts> own_hosts_;
    // None where the system always has its notification area (Windows).
    TTrayHosts* hosts_ = nullptr;
    TKind kind_ = TKind::undecided;
    bool was_available_ = false;
    bool was_settled_ = false;
    QPointer<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    std::optional<std::pair<QString, QString>> pending_balloon_;  // title and text
};

}  // namespace tvl
