// SPDX-License-Identifier: GPL-3.0-or-later
// The English table as the build makes it, here from a fixture translation and source
// (texts/fixture.ts, texts/good.cpp) through the same script: entities and escapes decoded, the
// libraries' context in Windows-1252, the others in UTF-8, each German text once, sorted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Texts.h"

namespace tvl {
namespace {

TEST(EnglishTexts, TheTableIsTheFixturesTranslationDecoded) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"<Datei> \"%1\" 'x'", "<file> \"%1\" 'x' \xE2\x98\xBA"},
        {"Gr\xF6\xDF"
         "e & Gewicht",
         "Size & weight \x80"},
        {"Online", "Online probe"},
        {"Zeile %1 \x84%2\x93: %3", "Line %1 \x93%2\x94: %3"},
        {"Zwei\nZeilen; [eckig", "Two\nlines; [square"},
    };
    std::vector<std::pair<std::string, std::string>> made;
    for (const TMessageText& text : english_texts()) {
        made.emplace_back(text.german, text.shown);
    }
    EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace tvl
