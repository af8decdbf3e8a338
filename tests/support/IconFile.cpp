// SPDX-License-Identifier: GPL-3.0-or-later
#include "IconFile.h"

namespace tvl::test {

std::string icons_dir() {
    return TVL_ICONS_DIR;
}

}  // namespace tvl::test
