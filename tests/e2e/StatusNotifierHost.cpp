// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusNotifierHost.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <stdexcept>

namespace tvl::test {
namespace {

// Acts as the desktop side of the tray icon protocol over a D-Bus connection of its own, so a test
// can see and operate an item as a panel would. A caller takes an item string from the watcher's
// list and hands it to the other methods, which split it into service and object path and make
// blocking calls there. Properties, menu layout and clicks go through one helper that turns an
// error reply into an exception. Icon change signals are the exception to this request and reply
// pattern: they are counted only after listening has begun, and only while events are processed.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Splits at the first slash and leaves it in the path, since an object path must start with one:
// ":1.42/StatusNotifierItem" gives ":1.42" and "/StatusNotifierItem". The item must contain a
// slash, because without one both halves are the whole text.
std::pair<QString, QString> service_and_path(const std::string& item) {
    const QString text = QString::fromStdString(item);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return {text.left(slash), text.mid(slash)};
}

QDBusMessage call(const QString& connection_name, const QDBusMessage& message) {
    // QDBus::Block waits without running an event loop, so signals that arrive meanwhile do not
    // reach slots until events are processed. After 5000 ms the reply is an error message, which
    // throws below like any other failure.
    const QDBusMessage reply = QDBusConnection(connection_name).call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("D-Bus: " + reply.errorName().toStdString() + ": " +
                                 reply.errorMessage().toStdString());
    }
    return reply;
}

}  // namespace

TStatusNotifierHost::TStatusNotifierHost(const std::string& bus_address) {
    // Connection names are process-wide, and connectToBus returns the existing connection when a
    // name is already taken, whatever the address. The counter gives each host its own name,
    // starting at 1.
    static int connections = 0;
    connection_name_ = QStringLiteral("status-notifier-host-%1").arg(++connections);
    const QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromStdString(bus_address), connection_name_);
    if (!connection.isConnected()) {
        throw std::runtime_error("cannot reach the private bus");
    }
}

TStatusNotifierHost::~TStatusNotifierHost() {
    QDBusConnection::disconnectFromBus(connection_name_);
}

QVariant TStatusNotifierHost::property(const std::string& item, const QString& interface,
                                       const QString& name) {
    const auto [service, path] = service_and_path(item);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    // Get wraps its result in a variant, hence the two steps of unwrapping. Simple values come out
    // ready to convert, while structures and arrays of structures stay a QDBusArgument that the
    // caller must read in wire order.
    return call(connection_name_, get).arguments().at(0).value<QDBusVariant>().variant();
}

std::vector<std::string> TStatusNotifierHost::items() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
    // Bypasses the throwing helper: an error reply, such as when no watcher is on the bus yet,
    // yields an empty list, so a caller can poll this.
    const QDBusMessage reply = QDBusConnection(connection_name_).call(get, QDBus::Block, 5000);
    std::vector<std::string> listed;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        for (const QString& entry :
             reply.arguments().at(0).value<QDBusVariant>().variant().toStringList()) {
            listed.push_back(entry.toStdString());
        }
    }
    return listed;
}

QString TStatusNotifierHost::title(const std::string& item) {
    return property(item, kItemInterface, QStringLiteral("Title")).toString();
}

QString TStatusNotifierHost::tooltip_title(const std::string& item) {
    // (icon name, icon pixmaps, title, description)
    const auto argument =
        property(item, kItemInterface, QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString icon_name;
    QString title;
    argument.beginStructure();
    argument >> icon_name;
    // The pixmaps are not wanted, but a QDBusArgument reads strictly forwards, so each one has to
    // be consumed before the title can be reached.
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        int width = 0;
        int height = 0;
        QByteArray data;
        argument >> width >> height >> data;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title;
    return title;
}

std::vector<TStatusNotifierHost::TPixmap> TStatusNotifierHost::icon_pixmaps(
    const std::string& item) {
    const auto argument =
        property(item, kItemInterface, QStringLiteral("IconPixmap")).value<QDBusArgument>();
    std::vector<TPixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        TPixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.argb;
        argument.endStructure();
        pixmaps.push_back(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

std::vector<TStatusNotifierHost::TMenuEntry> TStatusNotifierHost::menu(const std::string& item) {
    const auto [service, unused] = service_and_path(item);
    // The menu is a separate object on the item's service, so its path comes from the Menu
    // property and the item's own path is not used.
    const auto menu_path =
        property(item, kItemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QDBusMessage layout = QDBusMessage::createMethodCall(
        service, menu_path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Parent id 0 is the root of the menu, depth -1 asks for the whole tree, and an empty name
    // list asks for all properties.
    layout << 0 << -1 << QStringList();
    // (revision, (id, properties, children as variants of the same structure))
    const auto root = call(connection_name_, layout).arguments().at(1).value<QDBusArgument>();
    std::vector<TMenuEntry> entries;
    int root_id = 0;
    QVariantMap root_properties;
    root.beginStructure();
    root >> root_id >> root_properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child_variant;
        root >> child_variant;
        const auto child = child_variant.variant().value<QDBusArgument>();
        TMenuEntry entry;
        QVariantMap properties;
        child.beginStructure();
        child >> entry.id >> properties;
        // Only the top level is collected; a child's own children are left unread. A property the
        // item did not send becomes an empty string in the entry.
        child.endStructure();
        entry.label = properties.value(QStringLiteral("label")).toString();
        entry.type = properties.value(QStringLiteral("type")).toString();
        entries.push_back(entry);
    }
    root.endArray();
    root.endStructure();
    return entries;
}

void TStatusNotifierHost::click(const std::string& item, int id) {
    const auto [service, unused] = service_and_path(item);
    const auto menu_path =
        property(item, kItemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QDBusMessage event = QDBusMessage::createMethodCall(
        service, menu_path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    // The types must match the signature "isvu": QDBusVariant keeps the data argument a variant
    // instead of a plain integer, and 0u makes the timestamp unsigned.
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    call(connection_name_, event);
}

void TStatusNotifierHost::activate(const std::string& item) {
    const auto [service, path] = service_and_path(item);
    QDBusMessage activate =
        QDBusMessage::createMethodCall(service, path, kItemInterface, QStringLiteral("Activate"));
    activate << 0 << 0;
    call(connection_name_, activate);
}

void TStatusNotifierHost::listen_for_new_icon(const std::string& item) {
    const auto [service, path] = service_and_path(item);
    // Reset before subscribing, so the count covers only signals received from here on.
    new_icons_ = 0;
    QDBusConnection(connection_name_)
        .connect(service, path, kItemInterface, QStringLiteral("NewIcon"), this, SLOT(new_icon()));
}

int TStatusNotifierHost::new_icons() {
    // Signals are delivered through the event loop, so without this the count would never move. It
    // handles what is pending for at most 50 ms and does not wait for a signal still to come; the
    // returned count is cumulative, so callers compare or poll it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return new_icons_;
}

void TStatusNotifierHost::new_icon() {
    ++new_icons_;
}

// Sums strongly red and strongly green pixels over all sizes of the icon and names a colour only
// if the other is wholly absent. Eleven red and no green pixels give "red"; ten red, or 500 red
// with one green, give "unclear", as does an empty list.
std::string stopwatch_colour(const std::vector<TStatusNotifierHost::TPixmap>& pixmaps) {
    int red = 0;
    int green = 0;
    for (const TStatusNotifierHost::TPixmap& pixmap : pixmaps) {
        const QByteArray& argb = pixmap.argb;
        // Each pixel is four bytes in the order A, R, G, B; the bound ignores an incomplete pixel
        // at the end.
        for (qsizetype i = 0; i + 3 < argb.size(); i += 4) {
            // Where char is signed, a byte such as 220 would read as -36 and fail the comparisons,
            // hence the casts.
            const auto a = static_cast<unsigned char>(argb[i]);
            const auto r = static_cast<unsigned char>(argb[i + 1]);
            const auto g = static_cast<unsigned char>(argb[i + 2]);
            const auto b = static_cast<unsigned char>(argb[i + 3]);
            if (a < 200) {
                continue;
            }
            // A pixel of 220, 40, 40 counts as red, while white counts as neither because its
            // other channels are not below 60.
            red += (r > 200 && g < 60 && b < 60) ? 1 : 0;
            green += (g > 200 && r < 60 && b < 60) ? 1 : 0;
        }
    }
    if (red > 10 && green == 0) {
        return "red";
    }
    if (green > 10 && red == 0) {
        return "green";
    }
    return "unclear";
}

}  // namespace tvl::test
