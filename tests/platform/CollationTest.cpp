// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Collation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"

namespace tvl {
namespace {

std::vector<std::string> sorted_by_key(const TCollation& collation,
                                       std::vector<std::string> texts) {
    std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
        return collation.sort_key(a) < collation.sort_key(b);
    });
    return texts;
}

#ifdef __linux__
int sign(int value) {
    return (value > 0) - (value < 0);
}

// A German collation built from the system's locale sources into a private folder, so the test
// does not depend on which locales the machine has generated.
class GermanCollation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TTempDir();
        const std::string target = folder_->file("de_DE.UTF-8");
        const int status =
            std::system(("localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1").c_str());
        built_ = status == 0 || std::system(("test -d '" + target + "'").c_str()) == 0;
        setenv("LOCPATH", folder_->path().c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        delete folder_;
    }
    static inline test::TTempDir* folder_ = nullptr;
    static inline bool built_ = false;
};
#endif

TEST(CollationTest, WeekdaysComeInTheListsOrderUnderAnyCollation) {
    for (const char* name : {"C", "C.UTF-8", "no_such_locale"}) {
        SCOPED_TRACE(name);
        const TSystemCollation collation(name);
        EXPECT_THAT(sorted_by_key(collation, {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa.", ""}),
                    ::testing::ElementsAre("", "Di.", "Do.", "Fr.", "Mi.", "Mo.", "Sa.", "So."));
    }
#ifdef __linux__
    // Windows compares in the user's locale, whatever the name.
    EXPECT_FALSE(TSystemCollation("no_such_locale").locale_loaded());
#endif
}

#ifdef __linux__

TEST_F(GermanCollation, UmlautsSortWithTheirLettersNotAfterZ) {
    ASSERT_TRUE(built_) << "localedef could not build de_DE.UTF-8 (package locales)";
    const TSystemCollation german("de_DE.UTF-8");
    ASSERT_TRUE(german.locale_loaded());
    const TSystemCollation code_points("C.UTF-8");
    // Windows-1252 bytes of "Ärger" and "über".
    const std::string aerger = "\xC4rger";
    const std::string ueber = std::string("\xFC") + "ber";
    const std::vector<std::string> texts = {"Zorn", aerger, "Abend", ueber, "uns"};
    EXPECT_THAT(sorted_by_key(german, texts),
                ::testing::ElementsAre("Abend", aerger, ueber, "uns", "Zorn"));
    EXPECT_THAT(sorted_by_key(code_points, texts),
                ::testing::ElementsAre("Abend", "Zorn", "uns", aerger, ueber));
}

// The key is a shortcut for the comparison, so both must agree on every pair.
TEST_F(GermanCollation, SortKeysOrderAsTheComparisonDoes) {
    ASSERT_TRUE(built_);
    const TSystemCollation german("de_DE.UTF-8");
    const std::vector<std::string> texts = {
        "",      "a",    "A",    "\xE4",      "b",
        "Mo.",   "Mo",   "mo.",  "DF\xDC: x", "DFU: x",
        "10:00", "9:00", "\x80", "a;b",       std::string("a\0z", 3)};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(a + " / " + b);
            const std::string ka = german.sort_key(a);
            const std::string kb = german.sort_key(b);
            EXPECT_EQ(sign(german.compare(a, b)), sign(ka.compare(kb)));
        }
    }
    // A NUL ends the text, as it does for the system's comparison.
    EXPECT_EQ(german.compare(std::string("a\0z", 3), "a"), 0);
}

#endif

}  // namespace
}  // namespace tvl
