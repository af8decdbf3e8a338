#include "Taskbar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>

#ifdef TVL_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace tvl {
namespace {

#ifdef TVL_HAVE_XCB

xcb_atom_t intern_atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void set_x11_skip_taskbar(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = intern_atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = intern_atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
        return;
    }

    // Before the window is mapped the window manager reads the property; Qt keeps the states
    // it finds there when it adds its own at mapping.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    bool present = false;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            present = present || atoms[i] == skip;
        }
    }
    if (!present) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skip);
    }

    xcb_flush(connection);
}

#endif

class TSkipTaskbarOnShow final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            skip_taskbar(*static_cast<QWidget*>(watched));
        }
        return false;
    }
};

}  // namespace

void skip_taskbar(QWidget& window) {
#ifdef TVL_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        set_x11_skip_taskbar(window);
    }
#else
    (void)window;
#endif
}

void skip_taskbar_on_show(QWidget& window) {
    window.installEventFilter(new TSkipTaskbarOnShow(&window));
}

}  // namespace tvl
