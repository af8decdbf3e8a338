// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Ansi.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

TEST(Ansi, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(ansi_from_utf8(utf8_from_ansi(all)), all);
}

TEST(Ansi, MapsKnownCharacters) {
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    const Case cases[] = {
        {"DF\xC3\x9C: ", "DF\xDC: "},  // Ü
        {"\xE2\x82\xAC", "\x80"},      // euro sign
        {"\xE2\x80\x9E"
         "a",
         "\x84"
         "a"},                        // low double quote
        {"\xC5\xBD", "\x8E"},         // Ž
        {"\xE6\x97\xA5", "?"},        // CJK: not in the code page
        {"\xF0\x9F\x98\x80x", "?x"},  // emoji, four bytes
        {"\xC3", "?"},                // cut short
        {"\xC0\xBB", "??"},           // overlong ";" must not become ";"
        {"\x80"
         "a",
         "?a"},  // stray continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansi_from_utf8(c.utf8), c.ansi) << c.utf8;
    }
    EXPECT_EQ(utf8_from_ansi("l\xF6schen"), "l\xC3\xB6schen");
}

}  // namespace
}  // namespace tvl
