// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include "NotificationIcon.h"

#ifdef TVL_HAVE_QTDBUS
#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <QVariantMap>

#include "platform/NoticeIcon.h"

namespace tvl {

// The hint "image-data" (iiibiiay) with the icon's own pixels, the same the service sends: a
// daemon that finds no icon by its theme name (dunst, a portable copy) shows them.
struct TNoticeImage {
    QByteArray rgba;
};

QDBusArgument& operator<<(QDBusArgument& out, const TNoticeImage& image) {
    out.beginStructure();
    out << int{kNoticeIconSize} << int{kNoticeIconSize} << int{kNoticeIconRowstride} << true << 8
        << 4 << image.rgba;
    out.endStructure();
    return out;
}

// Only for the registration: nobody sends the program a picture.
const QDBusArgument& operator>>(const QDBusArgument& in, TNoticeImage& image) {
    int number = 0;
    bool has_alpha = false;
    in.beginStructure();
    in >> number >> number >> number >> has_alpha >> number >> number >> image.rgba;
    in.endStructure();
    return in;
}

}  // namespace tvl

Q_DECLARE_METATYPE(tvl::TNoticeImage)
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
        static const QMetaType image_type = qDBusRegisterMetaType<TNoticeImage>();
        Q_UNUSED(image_type);
        const TNoticeImage image{QByteArray::fromRawData(
            reinterpret_cast<const char*>(kNoticeIconRgba), sizeof kNoticeIconRgba)};
        const QVariantMap hints{{QStringLiteral("image-data"), QVariant::fromValue(image)}};
        call << QStringLiteral("Tarvelo") << 0u << QStringLiteral("io.github.tarvelo.Tarvelo")
             << summary << body << QStringList() << hints << -1;
        // The id it answers with is of no use: nothing is replaced or closed later.
        bus.send(call);
        return;
    }
#endif
    tray_.show_balloon(summary, body);
}

}  // namespace tvl
