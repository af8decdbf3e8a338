// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tvl {

// The picture a desktop notice carries beside its icon's theme name: the active icon's 32 x 32
// pixels, so that a daemon that finds no icon by that name (a portable copy installs none, dunst
// looks in few places) shows it all the same. Rows top down, each pixel R, G, B, A, the colours
// not premultiplied, as the notification protocol's image-data has them. Read from the icon file at
// build time by tools/icon_pixels, since the service has no Qt to read a picture; Linux builds
// only.
inline constexpr int kNoticeIconSize = 32;
inline constexpr int kNoticeIconRowstride = kNoticeIconSize * 4;
extern const unsigned char kNoticeIconRgba[kNoticeIconSize * kNoticeIconRowstride];

}  // namespace tvl
