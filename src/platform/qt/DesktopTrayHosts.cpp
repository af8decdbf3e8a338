// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopTrayHosts.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tvl {
namespace {

// Tracks whether the desktop has a tray along two independent paths that both end in changed(). On
// the bus, an owner change or a host signal starts an asynchronous question, and ask() passes on
// its answer only if no newer question or loss of the watcher has overtaken it. On X11, the native
// event filter picks out a tray's arrival or end and reads the selection owner afresh. Both paths
// subscribe before they first ask, so a change in between is not missed.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// xcb hands out replies and errors allocated with malloc, so they need free, not delete; a null
// reply is never passed to it.
template <typename Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The 0 creates the atom if it does not exist yet, so it can be compared with later events even
// when no tray has run so far.
xcb_atom_t intern_atom(xcb_connection_t* connection, const std::string& name) {
    const TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Adds to the events this client hears from a window, keeping those Qt asked for there. False
// when the window is gone.
bool hear_structure(xcb_connection_t* connection, xcb_window_t window) {
    const TReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    if (!attributes) {
        return false;
    }
    // Setting the event mask replaces this client's whole mask on the window, so the bits already
    // selected must be sent again.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The checked request brings its error back here instead of into the event queue; the window
    // can still vanish after its attributes were read.
    const TReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_change_window_attributes_checked(
                                          connection, window, XCB_CW_EVENT_MASK, &mask)),
        &std::free);
    return !error;
}

// A hung bus or watcher gives no answer at all: asked again, so that an answer that comes late
// still counts. Any other failure is an answer: nothing there.
bool unanswered(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

}  // namespace

TDesktopTrayHosts::TDesktopTrayHosts(const QDBusConnection& bus, QObject* parent, int call_timeout)
    : TTrayHosts(parent), bus_(bus), call_timeout_(call_timeout) {
    if (bus_.isConnected()) {
        auto* watcher =
            new QDBusServiceWatcher(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    watcher_answered(!owner.isEmpty());
                });
        // Matched on any sender: naming the watcher would have Qt ask the bus for its owner and
        // wait for the answer.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus_.connect(QString(), kWatcherPath, kWatcher, QString::fromLatin1(signal), this,
                         SLOT(ask_for_host()));
        }
        ask_for_watcher();
    } else {
        // No answer can come without a bus, so "no host" is final at once.
        bus_settled_ = true;
    }
    follow_xembed();
}

// The bus daemon answers this itself, so an absent watcher gives a plain false rather than an
// error.
void TDesktopTrayHosts::ask_for_watcher() {
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << kWatcher;
    ask(question, &TDesktopTrayHosts::ask_for_watcher, &TDesktopTrayHosts::watcher_answered);
}

void TDesktopTrayHosts::ask_for_host() {
    QDBusMessage question = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    question << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    ask(question, &TDesktopTrayHosts::ask_for_host, &TDesktopTrayHosts::set_status_notifier);
}

// Numbers each question so that only the newest counts: if question 4 is pending when a host
// signal starts question 5, the answer to 4 finds question_ at 5 and is dropped. A timeout calls
// again, which takes a new number, and this repeats without limit until something answers.
void TDesktopTrayHosts::ask(const QDBusMessage& question, void (TDesktopTrayHosts::*again)(),
                            void (TDesktopTrayHosts::*answered)(bool)) {
    const int asked = ++question_;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(question, call_timeout_), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, asked, again, answered](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (asked != question_) {
                    return;  // something changed since: a later question is under way
                }
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    QVariant value = reply.arguments().constFirst();
                    // Properties.Get wraps its result in a variant, NameHasOwner returns a bare
                    // bool; unwrapping here lets both share this code.
                    if (value.userType() == qMetaTypeId<QDBusVariant>()) {
                        value = value.value<QDBusVariant>().variant();
                    }
                    (this->*answered)(value.toBool());
                } else if (unanswered(finished->error())) {
                    (this->*again)();
                } else {
                    (this->*answered)(false);
                }
            });
}

void TDesktopTrayHosts::watcher_answered(bool owned) {
    if (owned) {
        ask_for_host();
    } else {
        // Makes a host question still under way stale, so that its late "true" cannot bring back a
        // watcher that has gone.
        ++question_;
        set_status_notifier(false);
    }
}

void TDesktopTrayHosts::set_status_notifier(bool present) {
    // The first answer gets through even when it is false like the initial value, because
    // settled() changes with it.
    if (bus_settled_ && present == status_notifier_) {
        return;
    }
    bus_settled_ = true;
    status_notifier_ = present;
    emit changed();
}

void TDesktopTrayHosts::follow_xembed() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto* connection = x11->connection();
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // Reads DISPLAY: ":0.1" gives screen 1 and so _NET_SYSTEM_TRAY_S1. If it does not parse,
    // screen stays 0.
    if (xcb_parse_display(nullptr, &host, &display, &screen) != 0) {
        std::free(host);
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stopping at rem 1 keeps the iterator on a real screen even if the number is too high.
    for (int i = 0; i < screen && roots.rem > 1; ++i) {
        xcb_screen_next(&roots);
    }
    x_ = connection;
    selection_ = intern_atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    manager_ = intern_atom(connection, "MANAGER");
    // A tray that starts later announces itself to the root window's structure listeners.
    hear_structure(connection, roots.data->root);
    QCoreApplication::instance()->installNativeEventFilter(this);
    find_xembed_owner();
}

void TDesktopTrayHosts::find_xembed_owner() {
    auto* connection = static_cast<xcb_connection_t*>(x_);
    xcb_window_t owner = XCB_WINDOW_NONE;
    // The owner may go between the question and listening to it: then ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const TReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, selection_), nullptr),
            &std::free);
        owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
        if (owner == XCB_WINDOW_NONE || hear_structure(connection, owner)) {
            break;
        }
        // After a third failure the loop ends with no owner instead of a dead window's id.
        owner = XCB_WINDOW_NONE;
    }
    // A tray that replaced another is followed by Qt's own icon; only coming and going counts.
    const bool was_there = xembed_owner_ != 0;
    // Stored before changed() is emitted, so that slots calling xembed() see the new state.
    xembed_owner_ = owner;
    if (was_there != (owner != XCB_WINDOW_NONE)) {
        emit changed();
    }
}

bool TDesktopTrayHosts::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as MANAGER is: 161 & 0x7f gives 33,
    // XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = static_cast<const xcb_client_message_event_t*>(message);
            // MANAGER announces any manager selection; the second data word names which, so other
            // selections and other screens' trays are passed over.
            if (client->type == manager_ && client->format == 32 &&
                client->data.data32[1] == selection_) {
                find_xembed_owner();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
            // Looks up the owner again instead of just clearing it, since another tray may already
            // hold the selection.
            if (xembed_owner_ != 0 && destroyed->window == xembed_owner_) {
                find_xembed_owner();
            }
            break;
        }
        default: break;
    }
    // Qt's own tray follows the same events.
    return false;
}

}  // namespace tvl
