#pragma once

class QWidget;

namespace tvl {

// Keeps a window's button out of the taskbar while a notification area exists to reach the
// program from; without one the button stays, so the program is never unreachable. On X11 the
// window carries _NET_WM_STATE_SKIP_TASKBAR. The window manager drops that state when a window
// is hidden, so call this each time the window is shown, from its showEvent: the state is then
// set on the window before it is mapped, where the window manager reads it. Elsewhere
// (offscreen, Wayland, Windows) it does nothing.
void skip_taskbar(QWidget& window);

// The same at every showing of window, for windows without a showEvent of their own.
void skip_taskbar_on_show(QWidget& window);

}  // namespace tvl
