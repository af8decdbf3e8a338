// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include "NotificationIcon.h"

#ifdef TVL_HAVE_QTDBUS
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace tvl {

TQtDesktopNotifier::TQtDesktopNotifier(TNotificationIcon& tray) : tray_(tray) {}

#ifdef TVL_HAVE_QTDBUS
TQtDesktopNotifier::TQtDesktopNotifier(TNotificationIcon& tray, const QDBusConnection& bus)
    : tray_(tray), bus_(bus) {}
#endif

void TQtDesktopNotifier::notify(const QString& summary, const QString& body) {
#ifdef TVL_HAVE_QTDBUS
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // Asked each time: a notification daemon may start or end with the desktop's panel.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"), service,
            QStringLiteral("Notify"));
        call << QStringLiteral("Tarvelo") << 0u << QStringLiteral("io.github.tarvelo.Tarvelo")
             << summary << body << QStringList() << QVariantMap() << -1;
        // The id it answers with is of no use: nothing is replaced or closed later.
        bus.send(call);
        return;
    }
#endif
    tray_.show_balloon(summary, body);
}

}  // namespace tvl
