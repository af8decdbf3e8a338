// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// The picture of one size from the bytes of an ICO file of palette pictures (4 or 8 bits a
// pixel, with the transparency mask), as the icons in resources/icons are: rows top down, each
// pixel R, G, B, A, the colours not premultiplied, transparent ones all 0. Read by our own code,
// so that neither the build nor its tests need a picture library. Raises std::runtime_error,
// naming the file as name, for anything else.
std::string ico_rgba(std::string_view data, int size, const std::string& name);

// The same from the file at path.
std::string ico_file_rgba(const std::string& path, int size);

}  // namespace tvl
