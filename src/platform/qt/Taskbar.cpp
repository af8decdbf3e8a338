// SPDX-License-Identifier: GPL-3.0-or-later
#include "Taskbar.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#ifdef TVL_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace tvl {
namespace {

// Sets or clears the skip-taskbar state of Qt windows on X11, following one flag that starts
// false. set_tray_present changes the flag and tells the windows visible at that moment;
// skip_taskbar applies the current flag to one window about to be shown, and the event filter
// calls it for windows that do not do so themselves. Both routes meet in set_skip_taskbar, whose
// mapped argument decides between asking the window manager by message and rewriting the window's
// property. Without TVL_HAVE_XCB the flag is still kept, but no window is touched.
bool g_tray_present = false;

#ifdef TVL_HAVE_XCB

// xcb hands replies over as malloc memory that the caller must free; a null reply is fine, as
// unique_ptr then skips the deleter.
template <typename Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Waits for the server's answer. The 0 asks for the atom to be created if it is not there yet, so
// XCB_ATOM_NONE comes back only when the request itself fails.
xcb_atom_t intern_atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The connection is Qt's own and must not be closed here. Null tells set_x11_skip_taskbar that
// there is nothing to do.
xcb_connection_t* x11_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Before the window is mapped the window manager reads the property; Qt keeps the states it
// finds there when it adds its own at mapping.
void write_state_property(xcb_connection_t* connection, xcb_window_t id, xcb_atom_t state,
                          xcb_atom_t skip, bool on) {
    // The first 0 keeps the property in place while it is read; the 1024 counts units of four
    // bytes, so up to 1024 atoms are fetched.
    const TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    std::vector<xcb_atom_t> states;
    // A window without the property still gets a reply, but with format 0, so the list then starts
    // out empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four: 8 bytes are 2 atoms.
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    const auto found = std::find(states.begin(), states.end(), skip);
    // Nothing to change. For a removal this also guarantees that found is a real element when it
    // reaches erase.
    if (on == (found != states.end())) {
        return;
    }
    if (on) {
        states.push_back(skip);
    } else {
        states.erase(found);
    }
    // Replaces the whole list, which is why the other states were read first: they are written
    // back with it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
}

// A mapped window's state belongs to the window manager: it is asked, with the client message
// that EWMH names for it, sent to the root window.
void send_state_message(xcb_connection_t* connection, xcb_window_t id, xcb_atom_t state,
                        xcb_atom_t skip, bool on) {
    // Asked only for the root window of the screen the window is on. No reply, as for a window
    // already destroyed, ends the attempt.
    const TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    message.data.data32[1] = skip;
    message.data.data32[2] = 0;
    message.data.data32[3] = 1;  // from an application
    // A window manager selects substructure redirection on the root window, so this mask is what
    // brings the message to it.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void set_x11_skip_taskbar(QWidget& window, bool on, bool mapped) {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) {
        return;
    }
    // winId() creates the native window if there is none yet, so the property can be set even
    // before the first showing.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = intern_atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = intern_atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
        return;
    }
    if (mapped) {
        send_state_message(connection, id, state, skip, on);
    } else {
        write_state_property(connection, id, state, skip, on);
    }
    // xcb buffers requests; the flush sends them now instead of with some later request.
    xcb_flush(connection);
}

#endif

void set_skip_taskbar(QWidget& window, bool on, bool mapped) {
#ifdef TVL_HAVE_XCB
    set_x11_skip_taskbar(window, on, mapped);
#else
    (void)window;
    (void)on;
    (void)mapped;
#endif
}

class TSkipTaskbarOnShow final : public QObject {
public:
    using QObject::QObject;
    // A filter sees the event before the window's own handler does. Returning false passes the
    // event on, so the window still gets its showing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            skip_taskbar(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

}  // namespace

void set_tray_present(bool present) {
    if (present == g_tray_present) {
        return;
    }
    g_tray_present = present;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Hidden windows are left out because skip_taskbar gives them the current flag at their
        // next showing. Popups, tooltips and tool windows have other types and are not touched.
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
            set_skip_taskbar(*window, present, true);
        }
    }
}

bool tray_present() {
    return g_tray_present;
}

void skip_taskbar(QWidget& window) {
    set_skip_taskbar(window, g_tray_present, false);
}

void skip_taskbar_on_show(QWidget& window) {
    // The window is the filter's parent, so the filter is deleted with it and needs no removal.
    window.installEventFilter(new TSkipTaskbarOnShow(&window));
}

}  // namespace tvl
