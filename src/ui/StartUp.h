// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// The platform to ask Qt for, given QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY; empty leaves
// Qt's own choice. Wayland lets a client neither place its windows nor keep them off the
// taskbar, XWayland does: with both displays it is "xcb". A platform the user chose is kept.
std::string platform_choice(std::string_view chosen, std::string_view wayland_display,
                            std::string_view x_display);

}  // namespace tvl
