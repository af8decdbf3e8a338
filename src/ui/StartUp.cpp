// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartUp.h"

namespace tvl {

std::string platform_choice(std::string_view chosen, std::string_view wayland_display,
                            std::string_view x_display) {
    // One empty display is enough to leave the choice to Qt: ("", "wayland-0", "") gives "", ("",
    // "wayland-0", ":0") gives "xcb".
    if (!chosen.empty() || wayland_display.empty() || x_display.empty()) {
        return {};
    }
    return "xcb";
}

}  // namespace tvl
