#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

namespace tvl {

// What a mouse message over the tray icon means to the program: only the presses of the left
// and the right button do something.
enum class TTrayMouse { left_press, right_press, other };

// The notification-area icon as the main window uses it: added once, modified when the session
// starts or stops, deleted at the end. Mouse messages over it come as mouse().
class TNotificationIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the desktop has a notification area right now.
    virtual bool available() const = 0;
    virtual void add(const QIcon& icon, const QString& tip) = 0;
    virtual void modify(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;

signals:
    void mouse(tvl::TTrayMouse message);
};

// Qt reports a click where the shell reported a press; each is taken as the press of its button.
TTrayMouse tray_mouse(QSystemTrayIcon::ActivationReason reason);

// QSystemTrayIcon. The context menu is not handed to Qt: the program pops its menu itself on the
// right press, as it does for every other way in.
class TQtNotificationIcon final : public TNotificationIcon {
    Q_OBJECT
public:
    explicit TQtNotificationIcon(QObject* parent = nullptr);

    bool available() const override;
    void add(const QIcon& icon, const QString& tip) override;
    void modify(const QIcon& icon, const QString& tip) override;
    void remove() override;

private:
    QSystemTrayIcon* icon_;
};

}  // namespace tvl
