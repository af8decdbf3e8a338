// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tvl {
namespace {

// Pins down how message_text finds and fills a text, with the German wording itself as the key. A
// text given to set_message_text wins over the table given to use_message_table, and a key found
// in neither is shown as written. The arguments then replace %1, %2 and so on in whichever text
// was chosen. Both sources outlive a single call, so the fixture empties them after each test to
// keep one test's texts out of the next.
class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        clear_message_texts();
        use_message_table({});
    }
};

TEST_F(MessagesTest, AnUnknownTextIsShownAsItIsWritten) {
    EXPECT_EQ(message_text("Datei nicht gefunden"), "Datei nicht gefunden");
    EXPECT_EQ(message_text("I/O-Fehler %1", {"77"}), "I/O-Fehler 77");
}

TEST_F(MessagesTest, ATranslationTakesTheTextsPlaceUntilItIsCleared) {
    set_message_text("Datei nicht gefunden", "File not found");
    set_message_text("'%1' ist keine g\xFCltige Zeit", "'%1' is not a valid time");
    EXPECT_EQ(message_text("Datei nicht gefunden"), "File not found");
    EXPECT_EQ(message_text("'%1' ist keine g\xFCltige Zeit", {"25:99"}),
              "'25:99' is not a valid time");
    // An empty translation removes the entry instead of showing an empty message.
    set_message_text("Datei nicht gefunden", "");
    EXPECT_EQ(message_text("Datei nicht gefunden"), "Datei nicht gefunden");
    clear_message_texts();
    EXPECT_EQ(message_text("'%1' ist keine g\xFCltige Zeit", {"x"}),
              "'x' ist keine g\xFCltige Zeit");
}

// The build's table answers every text it holds, first, last or between; a text set on top of it
// wins until it is taken back.
TEST_F(MessagesTest, ATableAnswersWhatNothingSetOnTopOfItDoes) {
    static constexpr TMessageText kTable[] = {
        {"Andere", "Others"},
        {"Summe", "Total"},
        {"Zeile %1: %2", "Line %1: %2"},
    };
    use_message_table(kTable);
    // The misses sort before, between and after the table's keys; "Sum" and "Summen" show that
    // neither a prefix nor a longer word matches "Summe".
    const std::pair<const char*, const char*> cases[] = {
        {"Andere", "Others"}, {"Summe", "Total"}, {"Zeile %1: %2", "Line %1: %2"},
        {"Aaa", "Aaa"},       {"Sum", "Sum"},     {"Summen", "Summen"},
        {"Zz", "Zz"},         {"", ""},
    };
    for (const auto& [german, shown] : cases) {
        EXPECT_EQ(message_text(german), shown) << german;
    }
    EXPECT_EQ(message_text("Zeile %1: %2", {"3", "x"}), "Line 3: x");
    set_message_text("Summe", "Sum");
    EXPECT_EQ(message_text("Summe"), "Sum");
    set_message_text("Summe", "");
    EXPECT_EQ(message_text("Summe"), "Total");
    // This drops only the texts set on top; the table stays until it is replaced by an empty one.
    clear_message_texts();
    EXPECT_EQ(message_text("Andere"), "Others");
    use_message_table({});
    EXPECT_EQ(message_text("Andere"), "Andere");
}

TEST_F(MessagesTest, PlaceholdersAreFilledInOnePass) {
    struct TCase {
        const char* pattern;
        std::string expected;
    };
    // A translation may put the places in another order; an argument is never read again.
    set_message_text("A %1 B %2", "%2 before %1");
    // In the first case %1 brings in "first %2", whose own %2 must stay; a second pass would give
    // "second before first second". A number without an argument and a bare % also stay.
    const TCase cases[] = {
        {"A %1 B %2", "second before first %2"},
        {"%1%1", "first %2first %2"},
        {"%3 stays, 100% too", "%3 stays, 100% too"},
        {"ends in %", "ends in %"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(message_text(c.pattern, {"first %2", "second"}), c.expected) << c.pattern;
    }
}

}  // namespace
}  // namespace tvl
