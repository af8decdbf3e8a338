# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUT, a C++ source defining tvl::kNoticeIconRgba from RGBA, the raw pixels of a SIZE x SIZE
# picture (4 bytes each), as ImageMagick's "rgba:" output has them.
file(READ ${RGBA} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR expected "${SIZE} * ${SIZE} * 4 * 2")
if(NOT digits EQUAL expected)
    message(FATAL_ERROR "${RGBA}: ${digits} hex digits, not the ${expected} of ${SIZE}x${SIZE} RGBA")
endif()
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT}
"// Made by cmake/PixelArray.cmake from the icon's PNG; not to be edited.
#include \"platform/NoticeIcon.h\"

namespace tvl {

const unsigned char kNoticeIconRgba[kNoticeIconSize * kNoticeIconRowstride] = {
    ${bytes}
};

}  // namespace tvl
")
