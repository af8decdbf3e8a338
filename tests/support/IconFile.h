// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "IcoFile.h"

namespace tvl::test {

// The folder of the program's icon sources (resources/icons).
std::string icons_dir();

// The picture of one size from an ICO file, read by the decoder the build makes the notices'
// picture with (tools/icon_pixels): rows top down, each pixel R, G, B, A.
inline std::string ico_rgba(const std::string& path, int size) {
    return ico_file_rgba(path, size);
}

}  // namespace tvl::test
