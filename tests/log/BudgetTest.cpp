// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/Budget.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <fnmatch.h>
#endif

#include <cmath>
#include <string>
#include <vector>

#include "Fakes.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/PeriodTotals.h"
#include "platform/Messages.h"
#include "platform/SettingsFile.h"

namespace tvl::test {
namespace {

// Checks the hour budget with tables of cases, from a date and start day to a billing cycle, from
// log lines and connection patterns to the time used in it, and from there to projection, texts
// and notices. Later tests build on pieces checked earlier, such as billing_cycle() and
// budget_use(). The files they write lie in temporary folders of their own. The message texts are
// shared by the whole program, so the test that replaces them has to clear them again. Dates come
// from day(), which fails the running test on an impossible date but still returns a value.
TDateTime day(int year, int month, int d) {
    TDateTime value = 0;
    EXPECT_TRUE(try_encode_date(year, month, d, value));
    return value;
}

// A day before the start day belongs to the cycle begun a month earlier: 14 December with start
// day 15 gives 2026-11-15..2026-12-14, while 15 December already opens 2026-12-15..2027-01-14.
TEST(BillingCycle, RunsFromItsDayToTheDayBeforeItAMonthOn) {
    struct TCase {
        int year, month, day, start_day;
        const char* label;
    };
    const TCase cases[] = {
        {2026, 12, 16, 1, "2026-12-01..2026-12-31"},
        {2026, 12, 1, 1, "2026-12-01..2026-12-31"},
        {2026, 12, 15, 15, "2026-12-15..2027-01-14"},
        {2026, 12, 14, 15, "2026-11-15..2026-12-14"},
        {2027, 1, 14, 15, "2026-12-15..2027-01-14"},  // over the year's end
        {2026, 1, 10, 15, "2025-12-15..2026-01-14"},
        {2026, 2, 28, 28, "2026-02-28..2026-03-27"},
        {2026, 3, 1, 28, "2026-02-28..2026-03-27"},  // a February of 28 days
        {2026, 2, 27, 28, "2026-01-28..2026-02-27"},
        {2024, 2, 29, 28, "2024-02-28..2024-03-27"},  // a leap day
        {2024, 2, 29, 1, "2024-02-01..2024-02-29"},
        {2026, 4, 30, 28, "2026-04-28..2026-05-27"},  // a month of 30 days
        {2026, 1, 31, 1, "2026-01-01..2026-01-31"},   // of 31
        {2026, 1, 27, 28, "2025-12-28..2026-01-27"},
    };
    for (const TCase& c : cases) {
        const TBillingCycle cycle = billing_cycle(day(c.year, c.month, c.day), c.start_day);
        EXPECT_EQ(cycle_label(cycle), c.label)
            << c.year << "-" << c.month << "-" << c.day << " from day " << c.start_day;
        // The cycle is half open: first may be the day itself, next has to lie after it. The label
        // ends on the day before next, so the day on which cycles change belongs to the new one
        // only.
        EXPECT_LE(cycle.first, day(c.year, c.month, c.day));
        EXPECT_GT(cycle.next, day(c.year, c.month, c.day));
    }
}

// A pattern has to cover the whole text and upper and lower case differ, which is why "Firma*"
// does not find "DFÜ: Firma" and "manuell" does not match "Manuell".
TEST(ShellPattern, MatchesAsTheShellDoes) {
    struct TCase {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // The "*a*b*c" pair needs a star that can stretch over a second "b" and still reach the final
    // "c". In "[\\]", which is [\] once C++ has read it, the backslash takes the closing bracket's
    // meaning away, so the class stays open and the pattern matches the two characters "[]".
    const TCase cases[] = {
        {"Firma*", "Firma VPN", true},
        {"Firma*", "DFÜ: Firma", false},
        {"*VPN", "Firma VPN", true},
        {"*VPN*", "VPN", true},
        {"ppp?", "ppp0", true},
        {"ppp?", "ppp10", false},
        {"ppp[0-3]", "ppp2", true},
        {"ppp[0-3]", "ppp7", false},
        {"ppp[!0-3]", "ppp7", true},
        {"ppp[^0-3]", "ppp1", false},
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"*a*b*c", "xxaxxbxxbxc", true},
        {"*a*b*c", "xxaxxbxxbx", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"[]]", "]", true},
        {"[a-]", "-", true},
        {"manuell", "Manuell", false},
        // A "[" whose class does not close is an ordinary character; a "]" first in a class
        // belongs to it, after a "!" too.
        {"[]", "[]", true},
        {"[]", "]", false},
        {"[", "[", true},
        {"a[", "a[", true},
        {"[!]", "[!]", true},
        {"[!]", "x", false},
        {"[!]]", "x", true},
        {"[!]]", "]", false},
        {"[\\]", "[]", true},
        {"[\\]", "]", false},
        {"[\\]]", "]", true},
    };
    // On Linux a row is checked twice, against our matcher and against fnmatch(), which returns 0
    // for a match. A new row therefore has to state what the shell really does, not just what our
    // code returns.
    for (const TCase& c : cases) {
        EXPECT_EQ(shell_pattern_matches(c.pattern, c.text), c.matches)
            << "'" << c.pattern << "' on '" << c.text << "'";
#ifdef __linux__
        // The table itself against the C library's own matcher.
        EXPECT_EQ(::fnmatch(c.pattern, c.text, 0) == 0, c.matches)
            << "fnmatch: '" << c.pattern << "' on '" << c.text << "'";
#endif
    }
}

TEST(BudgetSettings, HoursReadInEveryFormTheyAreGiven) {
    struct TCase {
        const char* text;
        int64_t seconds;  // 0: refused
    };
    // Comma and point both mark a fraction: 40,5 hours are 40 * 3600 + 1800 = 145800 seconds, the
    // same as 40:30. Minutes take two digits below 60, so "40:3" and "40:60" are refused. 9999
    // hours is the largest whole number taken here, and "4O" ends in a letter.
    const TCase cases[] = {
        {"40", 40 * 3600},  {"40h", 40 * 3600}, {"40H", 40 * 3600},
        {"40:30", 145800},  {"40,5h", 145800},  {"40.5", 145800},
        {"0:45", 45 * 60},  {"1:00:30", 3630},  {"0,25", 900},
        {"9999", 35996400}, {"10000", 0},       {"0", 0},
        {"0h", 0},          {"-5", 0},          {"40:3", 0},
        {"40:60", 0},       {"abc", 0},         {"", 0},
        {"40 h", 0},        {"4O", 0},          {"40,", 0},
    };
    for (const TCase& c : cases) {
        // A refused text yields no value, which value_or(0) turns into the table's 0. The reading
        // back below runs just for accepted texts; "1:00:30" shows that the written form must keep
        // seconds too, or 3630 would come back as 3600.
        const auto seconds = read_budget_hours(c.text);
        EXPECT_EQ(seconds.value_or(0), c.seconds) << "'" << c.text << "'";
        if (seconds) {
            // What the file keeps reads back the same.
            EXPECT_EQ(read_budget_hours(budget_hours_text(*seconds)), seconds) << c.text;
        }
    }
    EXPECT_EQ(budget_hours_text(145800), "40:30");
    EXPECT_EQ(budget_hours_text(40 * 3600), "40");
    // The levels come back in rising order whatever order they were typed in, and blanks around
    // them do no harm. A repeated level, 0 and anything above 100 refuse the whole list.
    EXPECT_EQ(read_warn_levels("90, 80,100"), (std::vector<int>{80, 90, 100}));
    EXPECT_FALSE(read_warn_levels("80,80"));
    EXPECT_FALSE(read_warn_levels("0,50"));
    EXPECT_FALSE(read_warn_levels("101"));
    EXPECT_FALSE(read_warn_levels(""));
    // 28 is the last day that is found in all months, so a start day up to 28 needs no special
    // rule for February.
    EXPECT_EQ(read_cycle_start("28"), 28);
    EXPECT_FALSE(read_cycle_start("29"));
    EXPECT_FALSE(read_cycle_start("0"));
}

TEST(BudgetSettings, AFileWithABadValueIsRejectedWhole) {
    const TTempDir dir;
    const std::string file = dir.file("tarvelo.conf");
    // The keys around the section are bait: hours=7 under [other] must not replace 40:30, and
    // ignore= stands before any section. The quotes keep the comma inside "Firma, VPN", so the
    // list has two patterns, not three.
    write_bytes(file,
                "ignore=wg*\n[budget]\nhours=40:30\ncycle_start=15\n"
                "connections=\"Firma, VPN\", ppp*\nwarn=50,100\n[other]\nhours=7\n");
    const TBudgetReading good = configured_budget(file);
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.settings, (TBudgetSettings{145800, 15, {"Firma, VPN", "ppp*"}, {50, 100}}));

    struct TCase {
        const char* bad_line;
        const char* named;
    };
    const TCase cases[] = {
        {"hours=forty", "'forty'"},
        {"cycle_start=31", "'31'"},
        {"warn=80,x", "'80,x'"},
    };
    for (const TCase& c : cases) {
        // The bad line comes after good values, and in the first two cases it repeats a key that
        // was already set. The later value has to be the one noticed, since the error must quote
        // it.
        write_bytes(file, std::string("[budget]\nhours=40\ncycle_start=15\n") + c.bad_line + "\n");
        const TBudgetReading bad = configured_budget(file);
        // The good hours=40 and cycle_start=15 must not survive beside the bad value: the settings
        // equal freshly made ones, and the error names both the file and the value that spoiled
        // it.
        EXPECT_EQ(bad.settings, TBudgetSettings{}) << c.bad_line;
        EXPECT_NE(bad.error.find(file), std::string::npos) << bad.error;
        EXPECT_NE(bad.error.find(c.named), std::string::npos) << bad.error;
    }

    EXPECT_EQ(configured_budget(dir.file("missing.conf")).settings, TBudgetSettings{});
    // An hours key with nothing after it is no bad value: it reads as 0 seconds and the start day
    // beside it is still taken. A rejected file would have lost the 15 as well.
    write_bytes(file, "[budget]\nhours=\ncycle_start=15\n");
    EXPECT_EQ(configured_budget(file).settings.seconds, 0);
    EXPECT_EQ(configured_budget(file).settings.cycle_start, 15);
}

TEST(BudgetUse, ProjectsThePaceOfTheCycleSoFar) {
    struct TCase {
        const char* name;
        TDateTime today;
        int64_t used;
        TBudgetUse::TProjection projection;
        const char* runs_out;
    };
    using P = TBudgetUse::TProjection;
    // With start day 15 the cases lie in the cycle 2026-12-15..2027-01-14, which has 31 days. The
    // pace is the time used divided by the whole days gone before today, so the first day has
    // nothing to divide by.
    const TBudgetSettings budget{40 * 3600, 15, {}, {80, 90, 100}};
    const TCase cases[] = {
        {"the first day has no pace", day(2026, 12, 15), 10 * 3600, P::none, ""},
        // 10 h in 5 whole days: 2 h a day, the 40th hour on the 20th day.
        {"2 h a day", day(2026, 12, 20), 10 * 3600, P::runs_out, "2027-01-03"},
        // 1 h a day over 10 days: 40 days would be needed, the cycle has 31.
        {"slow enough", day(2026, 12, 25), 10 * 3600, P::lasts, ""},
        {"nothing used yet", day(2026, 12, 25), 0, P::lasts, ""},
        {"used up", day(2026, 12, 25), 40 * 3600, P::used_up, ""},
        // 20 h in 10 days, exactly: the last second goes at the end of the 20th day.
        {"to the day", day(2026, 12, 25), 20 * 3600, P::runs_out, "2027-01-03"},
        // On the cycle's last day, 30 whole days gone: 39 h go at 1.3 h a day, the 40th hour
        // within the 31st day; 38 h at 1.27 h a day, only in a 32nd.
        {"runs out on the last day", day(2027, 1, 14), 39 * 3600, P::runs_out, "2027-01-14"},
        {"lasts to the last day", day(2027, 1, 14), 38 * 3600, P::lasts, ""},
        // The README's: 31:20 in 23 whole days.
        {"the README's", day(2027, 1, 7), 31 * 3600 + 20 * 60, P::runs_out, "2027-01-13"},
    };
    // Traced for 31:20 on 7 January: 112800 seconds in 23 days are about 4904 a day, and 144000 /
    // 4904 is about 29.4. The budget thus ends within the 30th day, and 15 December plus 29 days
    // is 13 January.
    for (const TCase& c : cases) {
        const TBudgetUse use = budget_use(budget, c.today, c.used);
        EXPECT_EQ(use.projection, c.projection) << c.name;
        // The date means something only for runs_out; the other rows leave their text empty, so it
        // is not compared there.
        if (c.projection == P::runs_out) {
            EXPECT_EQ(iso_date(use.runs_out), c.runs_out) << c.name;
        }
    }
}

TEST(BudgetUse, TheTooltipLineAndTheJsonObject) {
    const TBudgetSettings budget{40 * 3600, 15, {}, {80, 90, 100}};
    const TRegionalSettings settings = default_regional_settings();
    // 31:20:59 used: shown as 31:20, and left what adds up to the budget.
    const TBudgetUse use = budget_use(budget, day(2026, 12, 20), 31 * 3600 + 20 * 60 + 59);
    // Exactly 8:39:01 are left, but the line says 08:40 so that the two times shown add up to
    // 40:00. Cutting both to minutes separately would show 31:20 and 08:39, a minute short.
    EXPECT_EQ(budget_line(use, settings), "31:20 von 40:00 h, noch 08:40 h bis 14.01.");
    EXPECT_EQ(use.percent(), 78);
    // The object keeps exact seconds, 144000 - 112859 = 31141, where the tooltip line works in
    // minutes. cycle_end is the last day of the cycle, not the first of the next. The comparison
    // is of plain text, so the order of the keys and the missing blanks count too.
    EXPECT_EQ(budget_json(use),
              "{\"budget\":144000,\"used\":112859,\"left\":31141,\"percent\":78,"
              "\"cycle_start\":\"2026-12-15\",\"cycle_end\":\"2027-01-14\","
              "\"runs_out\":\"2026-12-21\",\"projection\":\"runs_out\"}");
    // Beyond the budget the time left stops at zero instead of going negative, while the
    // percentage runs on past 100: 41 of 40 hours are 102.5, cut to 102.
    const TBudgetUse over = budget_use(budget, day(2026, 12, 20), 41 * 3600);
    EXPECT_EQ(budget_line(over, settings), "41:00 von 40:00 h, noch 00:00 h bis 14.01.");
    EXPECT_NE(budget_json(over).find("\"left\":0,\"percent\":102"), std::string::npos);
}

// The line's day and month come in the order of the user's dates, whatever language its words
// are in: the English words under British dates say 14/01, under American ones 1/14.
TEST(BudgetUse, TheLinesDayAndMonthFollowTheRegionalSettingsNotTheLanguage) {
    // The German text is the key under which the translation is found, so it has to agree with the
    // program's wording to the letter, placeholders included.
    set_message_text("%1 von %2 h, noch %3 h bis %4", "%1 of %2 h, %3 h left until %4");
    set_message_text("Stundenbudget aufgebraucht", "Hour budget used up");
    const TBudgetSettings budget{40 * 3600, 15, {}, {80, 90, 100}};
    const TBudgetUse use = budget_use(budget, day(2026, 12, 20), 41 * 3600);
    struct TCase {
        const char* pattern;
        char separator;
        const char* line;
    };
    // The year is dropped from the pattern together with its separator, except that the form with
    // points keeps the one after the month: "14.01." but "14/01". M and d without doubling give no
    // leading zero.
    const TCase cases[] = {
        {"dd/MM/yy", '/', "41:00 of 40:00 h, 00:00 h left until 14/01"},
        {"M/d/yyyy", '/', "41:00 of 40:00 h, 00:00 h left until 1/14"},
        {"dd.MM.yyyy", '.', "41:00 of 40:00 h, 00:00 h left until 14.01."},
    };
    for (const TCase& c : cases) {
        TRegionalSettings settings = default_regional_settings();
        settings.short_date_format = c.pattern;
        settings.date_separator = c.separator;
        EXPECT_EQ(budget_line(use, settings), c.line) << c.pattern;
        const TBudgetNotice notice = budget_notice(use, 100, settings);
        EXPECT_EQ(notice.summary, "Hour budget used up");
        EXPECT_EQ(notice.body, c.line) << c.pattern;
    }
    // The replaced texts outlive this test. Left in place, they would give a later test English
    // words where it expects "Stundenbudget aufgebraucht".
    clear_message_texts();
}

TEST(BudgetUse, ARunningSessionCountsWhenItBeganInTheCycleForAConnectionItCounts) {
    struct TCase {
        const char* name;
        TDateTime start;
        const char* comment;
        int64_t used;  // seconds
    };
    // The cycle is 2026-12-15..2027-01-14. A session counts whole or not at all, by its start:
    // begun at 23:54 on 14 December it adds nothing although most of its half hour falls into the
    // cycle, and begun at 23:54 on 14 January it adds all 1800 seconds.
    const TBillingCycle cycle = billing_cycle(day(2026, 12, 16), 15);
    const std::vector<std::string> patterns = comment_patterns({"Firma*", "ppp?"});
    const TDateTime hour = 1.0 / 24;
    const TCase cases[] = {
        {"in the cycle", day(2026, 12, 16) + 9 * hour, "Firma VPN", 3600 + 1800},
        {"from the cycle's first minute", day(2026, 12, 15), "ppp0", 3600 + 1800},
        {"begun in the cycle before", day(2026, 12, 14) + 23.9 * hour, "Firma VPN", 3600},
        {"begun on the cycle's last day", day(2027, 1, 14) + 23.9 * hour, "ppp0", 3600 + 1800},
        {"begun on the next cycle's first day", day(2027, 1, 15), "Firma VPN", 3600},
        {"another connection", day(2026, 12, 16) + 9 * hour, "wg0", 3600},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(cycle_used(hour, cycle, patterns, true, c.start, hour / 2, c.comment), c.used)
            << c.name;
    }
    // With no session running, the start, duration and comment passed along are ignored and the
    // logged hour stands alone. Without patterns any connection counts, so "wg0" adds its hour:
    // 3600 + 3600 = 7200.
    EXPECT_EQ(cycle_used(hour, cycle, patterns, false, day(2026, 12, 16), hour, "Firma"), 3600);
    EXPECT_EQ(cycle_used(hour, cycle, {}, true, day(2026, 12, 16), hour, "wg0"), 7200);
}

// The log's lines of a fixture, with CR LF.
std::string log_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

TEST(CycleTotal, SumsTheCyclesSessionsOfTheConnectionsItCounts) {
    const TTempDir dir;
    const std::string log = dir.file("tvl.log");
    // The line with 70 times "x" runs from 09:00 to 10:00 but states 02:00:00; the sums below
    // count 120 minutes, so the duration field decides and not the two times. Another comment
    // holds a semicolon, the character that separates the fields.
    write_bytes(log, log_of({
                         "So.;14.12.2026;10:00:00;11:00:00;01:00:00;Firma VPN",  // cycle before
                         "Di.;15.12.2026;10:00:00;10:30:00;00:30:00;Firma VPN",
                         "Di.;15.12.2026;12:00:00;12:10:00;00:10:00;manuell",
                         "Mi.;16.12.2026;09:00:00;09:05:00;00:05:00;Firma; Büro",
                         "Mi.;16.12.2026;09:00:00;10:00:00;02:00:00;" + std::string(70, 'x'),
                         "Do.;14.01.2027;09:00:00;09:01:00;00:01:00;Firma VPN",  // a later day
                     }));
    TFakeClock clock;
    clock.set(2026, 12, 16, 12, 0, 0);
    const TRegionalSettings settings;
    TPeriodTotals totals([&] { return log; }, settings, clock);
    // Times are fractions of a day, whose sums are rarely exact in binary. They are rounded to
    // whole seconds before they are compared.
    const auto seconds = [](TDateTime value) { return std::llround(value * 86400); };

    totals.set_billing_cycle(15, {});
    // The cycle and the calendar month overlap but differ: 14 December is only in the month, 14
    // January only in the cycle. The cycle takes in the January line although the clock still
    // stands at 16 December.
    EXPECT_EQ(seconds(totals.sum_cycle()), (30 + 10 + 5 + 120 + 1) * 60);
    EXPECT_EQ(seconds(totals.sum_month()), (60 + 30 + 10 + 5 + 120) * 60);

    totals.set_billing_cycle(15, {"Firma*"});
    EXPECT_EQ(seconds(totals.sum_cycle()), (30 + 5 + 1) * 60);
    totals.set_billing_cycle(15, {"manuell", "x*"});
    EXPECT_EQ(seconds(totals.sum_cycle()), (10 + 120) * 60);
    totals.set_billing_cycle(1, {"Firma*"});
    EXPECT_EQ(seconds(totals.sum_cycle()), (60 + 30 + 5) * 60);

    // The next day of the same cycle reads the same sessions; a new cycle other ones.
    totals.set_billing_cycle(15, {"Firma VPN"});
    // The same object has to follow the clock without being told: 14 January still sees 30 + 1
    // minutes, and an hour later the cycle from 15 January has no session.
    clock.set(2027, 1, 14, 23, 0, 0);
    EXPECT_EQ(seconds(totals.sum_cycle()), (30 + 1) * 60);
    clock.set(2027, 1, 15, 0, 0, 0);
    EXPECT_EQ(seconds(totals.sum_cycle()), 0);
}

// Lines of one day and shape whose comments take turns: each line's own comment decides, also
// where the totals know a line's end from the comments of the lines before it.
TEST(CycleTotal, EachLinesOwnCommentDecidesAmongLinesOfOneShape) {
    const TTempDir dir;
    const std::string log = dir.file("tvl.log");
    write_bytes(log, log_of({
                         "Mi.;16.12.2026;09:00:00;09:10:00;00:10:00;Firma VPN",
                         "Mi.;16.12.2026;09:00:00;09:20:00;00:20:00;manuell",
                         "Mi.;16.12.2026;09:00:00;09:01:00;00:01:00;Firma VPN",
                         "Mi.;16.12.2026;09:00:00;09:02:00;00:02:00;manuell",
                         "Mi.;16.12.2026;09:00:00;09:04:00;00:04:00;Firma VPN",
                         "Mi.;16.12.2026;09:00:00;09:08:00;00:08:00;manuell",
                     }));
    TFakeClock clock;
    clock.set(2026, 12, 16, 12, 0, 0);
    const TRegionalSettings settings;
    TPeriodTotals totals([&] { return log; }, settings, clock);
    const auto minutes = [](TDateTime value) { return std::llround(value * 1440); };
    totals.set_billing_cycle(15, {"Firma VPN"});
    // The durations differ, so a line judged by its neighbour's comment would change the sum:
    // taking the second line for "Firma VPN" would give 35 instead of 15. sum_today() ignores the
    // patterns and gets all 45 minutes.
    EXPECT_EQ(minutes(totals.sum_cycle()), 10 + 1 + 4);
    totals.set_billing_cycle(15, {"manuell"});
    EXPECT_EQ(minutes(totals.sum_cycle()), 20 + 2 + 8);
    EXPECT_EQ(minutes(totals.sum_today()), 45);
}

TEST(CycleTotal, AppendsAreReadOnTopOfTheCycleAndABadLineFailsIt) {
    TLogSetup setup;
    setup.clock.set(2026, 12, 16, 12, 0, 0);
    const std::string log = setup.log_path();
    TPeriodTotals totals([&] { return log; }, setup.settings, setup.clock,
                         &setup.log_files.own_appends());
    totals.set_billing_cycle(15, {"ppp*"});
    write_bytes(log, log_of({"Di.;15.12.2026;10:00:00;10:30:00;00:30:00;ppp0"}));
    EXPECT_EQ(std::llround(totals.sum_cycle() * 86400), 30 * 60);
    const TDateTime eleven = day(2026, 12, 16) + 11.0 / 24;
    // These two entries go through log_files, whose own_appends() the totals were given. That lets
    // them read just the new end of the log: one full read and one appended read for both entries
    // together. ppp1 adds its 20 minutes to the 30, wg0 does not match.
    setup.log_files.write_log_entry(eleven, eleven + 20.0 / 1440, 20.0 / 1440, "ppp1");
    setup.log_files.write_log_entry(eleven, eleven + 10.0 / 1440, 10.0 / 1440, "wg0");
    EXPECT_EQ(std::llround(totals.sum_cycle() * 86400), 50 * 60);
    EXPECT_EQ(totals.read_stats().full_reads, 1);
    EXPECT_EQ(totals.read_stats().appended_reads, 1);

    // The log is now replaced rather than appended to. A duration that is no time, and below it a
    // month 13, must throw; leaving the line out would show a sum that is too small without a
    // word.
    write_bytes(log, log_of({"Di.;15.12.2026;10:00:00;10:30:00;00:30:00;ppp0",
                             "Mi.;16.12.2026;11:00:00;11:20:00;zwanzig;ppp1"}));
    EXPECT_THROW(totals.sum_cycle(), EConvertError);
    write_bytes(log, log_of({"Di.;15.12.2026;10:00:00;10:30:00;00:30:00;ppp0",
                             "Mi.;16.13.2026;11:00:00;11:20:00;00:20:00;ppp1"}));
    EXPECT_THROW(totals.sum_cycle(), EConvertError);
}

TEST(BudgetNotices, EachLevelOncePerCycleAlsoAfterARestart) {
    const TTempDir dir;
    const TRegionalSettings settings = default_regional_settings();
    // The folders above the record do not exist yet and the test does not make them, so the empty
    // record_error() further down also shows that writing the record creates them.
    const std::string record = dir.file("config/tarvelo/budget-notified");
    const TBudgetSettings budget{10 * 3600, 1, {}, {80, 90, 100}};
    const std::vector<int>& warn = budget.warn;
    // Ten hours are 600 minutes, so six minutes make one percent: 480 is 80 %, 510 is 85 % and 620
    // is 103 %. The last argument of due() says whether a session is just starting.
    const auto use = [&](int64_t minutes, TDateTime today) {
        return budget_use(budget, today, minutes * 60);
    };
    const TDateTime dec = day(2026, 12, 16);
    const TDateTime jan = day(2027, 1, 2);
    {
        // Each block makes its own TBudgetNotices and destroys it at its end, which stands for a
        // restart: the next one knows only what the record file holds.
        TBudgetNotices notices(record, settings);
        EXPECT_FALSE(notices.due(use(470, dec), warn, true));  // 78 %
        const auto at80 = notices.due(use(480, dec), warn, false);
        ASSERT_TRUE(at80);
        EXPECT_EQ(at80->level, 80);
        EXPECT_EQ(at80->summary, "80 % des Stundenbudgets verbraucht");
        EXPECT_EQ(at80->body, "08:00 von 10:00 h, noch 02:00 h bis 31.12.");
        EXPECT_FALSE(notices.due(use(500, dec), warn, false));
        EXPECT_FALSE(notices.due(use(500, dec), warn, true));  // a session start below 100 %
    }
    {
        // A restart remembers 80 %; 90 % and 100 % crossed by one recovered session tell once,
        // as the higher.
        TBudgetNotices notices(record, settings);
        EXPECT_FALSE(notices.due(use(510, dec), warn, false));
        const auto at100 = notices.due(use(620, dec), warn, false);
        ASSERT_TRUE(at100);
        EXPECT_EQ(at100->level, 100);
        EXPECT_EQ(at100->summary, "Stundenbudget aufgebraucht");
        EXPECT_FALSE(notices.due(use(630, dec), warn, false));
        // Used up, every new session is told so.
        EXPECT_TRUE(notices.due(use(630, dec), warn, true));
        EXPECT_TRUE(notices.due(use(640, dec), warn, true));
        EXPECT_EQ(notices.record_error(), "");
    }
    // The record holds the cycle's label and the highest level told. In January the label no
    // longer fits, so the 100 stored for December does not silence the 80 % notice.
    EXPECT_EQ(TBudgetNotices::read_record(record), (TNoticeRecord{"2026-12-01..2026-12-31", 100}));
    {
        // The next cycle starts over.
        TBudgetNotices notices(record, settings);
        EXPECT_FALSE(notices.due(use(60, jan), warn, true));
        const auto again = notices.due(use(490, jan), warn, false);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->level, 80);
    }
}

TEST(BudgetNotices, ARecordThatCannotBeWrittenIsSaid) {
    const TTempDir dir;
    const TRegionalSettings settings = default_regional_settings();
    // A plain file in the folder's place makes the write fail for any user; taking away write
    // permission would not stop root.
    write_bytes(dir.file("file"), "");
    TBudgetNotices notices(dir.file("file") + "/budget-notified",
                           settings);  // below a file: no folder
    const TBudgetSettings budget{3600, 1, {}, {80}};
    // 3000 of 3600 seconds are 83 %, so the notice is due and must be returned even though its
    // record cannot be written. The failure shows only in record_error(), which names the file.
    EXPECT_TRUE(notices.due(budget_use(budget, day(2026, 12, 16), 3000), budget.warn, false));
    EXPECT_NE(notices.record_error().find("budget-notified"), std::string::npos);
    // It is still remembered while the program runs.
    EXPECT_FALSE(notices.due(budget_use(budget, day(2026, 12, 16), 3100), budget.warn, false));
}

}  // namespace
}  // namespace tvl::test
