// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tvl::test {

// The folder of the program's icon sources (resources/icons).
std::string icons_dir();

// The picture of one size from an ICO file of palette pictures (4 or 8 bits a pixel, with the
// transparency mask), read here on its own rather than by the program's tools: rows top down,
// each pixel R, G, B, A, transparent ones all 0. Raises std::runtime_error for anything else.
std::string ico_rgba(const std::string& path, int size);

}  // namespace tvl::test
