// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace tvl {
namespace {

using namespace std::string_literals;

TEST(Errors, VisibleTextShowsControlCharactersAsEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"'31.13.2026' ist kein g\xFCltiges Datum", "'31.13.2026' ist kein g\xFCltiges Datum"},
        {"'3\0.12.2026'"s, "'3\\0.12.2026'"},
        {"\0\0"s, "\\0\\0"},
        // A terminal's escape sequence, a lone LF, a CR and DEL cannot act on the terminal.
        {"a\x1B[2Jb\nc\rd\x7F", "a\\x1B[2Jb\\x0Ac\\x0Dd\\x7F"},
        {"a\tb", "a\tb"},
        // Windows-1252 letters and a backslash of the text itself stay.
        {"DF\xDC: C:\\x\x80", "DF\xDC: C:\\x\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visible_text(c.text), c.shown) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace tvl
