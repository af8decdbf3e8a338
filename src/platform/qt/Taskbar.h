// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace tvl {

// Keeps the program's windows out of the taskbar while a notification area carries its icon;
// without one their buttons stay, so the program is never unreachable. On X11 a window carries
// _NET_WM_STATE_SKIP_TASKBAR. Elsewhere (offscreen, Wayland, Windows) nothing is done.

// Whether a notification area carries the icon; nobody's until the tray says so. The windows
// shown right now follow at once: the window manager hears it from _NET_WM_STATE client
// messages, as it keeps the state of a mapped window to itself.
void set_tray_present(bool present);
bool tray_present();

// The state for a window about to be shown. The window manager drops the state when a window is
// hidden and reads it when the window is mapped, so call this each time the window is shown,
// from its showEvent: the property is then set before the mapping.
void skip_taskbar(QWidget& window);

// The same at every showing of window, for windows without a showEvent of their own.
void skip_taskbar_on_show(QWidget& window);

}  // namespace tvl
