// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#ifdef TVL_HAVE_QTDBUS
#include <QDBusConnection>
#include <optional>
#endif

namespace tvl {

class TNotificationIcon;

// A desktop notification: a summary line and a body.
class TQtNotifier {
public:
    virtual ~TQtNotifier() = default;
    virtual void notify(const QString& summary, const QString& body) = 0;
};

// The desktop's notification service (org.freedesktop.Notifications on the session bus) where
// one runs, else the tray icon's own message, which an XEmbed tray gets as Qt's balloon.
class TQtDesktopNotifier final : public TQtNotifier {
public:
    // The session bus, as the program finds it.
    explicit TQtDesktopNotifier(TNotificationIcon& tray);
#ifdef TVL_HAVE_QTDBUS
    // A bus of the caller's choice.
    TQtDesktopNotifier(TNotificationIcon& tray, const QDBusConnection& bus);
#endif

    void notify(const QString& summary, const QString& body) override;

private:
    TNotificationIcon& tray_;
#ifdef TVL_HAVE_QTDBUS
    std::optional<QDBusConnection> bus_;
#endif
};

}  // namespace tvl
