// SPDX-License-Identifier: GPL-3.0-or-later
// A log written under one locale reads the same under every other: the totals, the viewer and
// the report find the same sessions on the same dates. The locales are glibc's own, compiled
// from the locales package's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Fakes.h"
#include "NetNamespace.h"
#include "RealLocales.h"
#include "TempDir.h"
#include "log/DateTime.h"
#include "log/LogEintrag.h"
#include "log/PeriodTotals.h"
#include "platform/Collation.h"
#include "platform/ListModel.h"
#include "report/Report.h"
#include "viewer/LogViewLogic.h"

namespace tvl {
namespace {

// One row of the table. The name is also the key under which the fixture stores the locale's
// settings, so it must be unique in kLocales.
struct TLocale {
    const char* name;    // as LC_ALL names it
    const char* source;  // under /usr/share/i18n/locales; nullptr: glibc's own
    const char* charmap;
};

// Each entry serves as writer and as reader, so a new row adds pairs in both directions: six rows
// make 36 pairs. A row without a source is not compiled, only looked up.
const TLocale kLocales[] = {
    {"de_DE.UTF-8", "de_DE", "UTF-8"}, {"en_US.UTF-8", "en_US", "UTF-8"},
    {"en_GB.UTF-8", "en_GB", "UTF-8"}, {"fr_FR.UTF-8", "fr_FR", "UTF-8"},
    {"sv_SE.UTF-8", "sv_SE", "UTF-8"}, {"C.UTF-8", nullptr, nullptr},
};

// A day number plus the time as a fraction of a day. The result of try_encode_date is not looked
// at, so pass only dates that exist.
TDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    TDateTime date = 0;
    try_encode_date(year, month, day, date);
    return date + encode_time(hour, minute, second, 0);
}

struct TSession {
    TDateTime start;
    int seconds;
};

// Sunday, 20 December 2026, noon. The slash dates of the first two sessions read either way
// (2 January or 1 February; 5 December or 12 May), the third's only one way: it settles the
// file's order after the others were read. A year of the last century, and one of today.
const TSession kSessions[] = {
    {at(2026, 1, 2, 10, 0), 1800}, {at(2026, 12, 5, 20, 15, 3), 3600},
    {at(2026, 12, 14, 8, 0), 600}, {at(1999, 12, 31, 23, 30), 5400},
    {at(2026, 12, 20, 9, 0), 120},
};

// Stands still at the noon the expected sums are worked out for. With another date, the sums of
// today and of the month would no longer fit kSessions.
class TFixedClock final : public TClock {
public:
    TSystemTime local_now() const override { return {2026, 12, 20, 12, 0, 0, 0}; }
    std::chrono::milliseconds monotonic_now() const override { return {}; }
};

// Keeps the last mark text the viewer hands over, so a test can read it straight after a button's
// handler.
class TPanels final : public TLogViewPanels {
public:
    std::string pMark;
    void show_summary(const std::string& mark, const std::string&) override { pMark = mark; }
};

// The settings are made once for the suite and shared through static members, while the folder and
// log path are new for each test. A failed compilation is only noted in missing_ at suite level;
// SetUp then skips or fails each test before it can ask for settings that were not stored.
class LocaleTable : public testing::Test {
protected:
    // The settings of every locale of the table, compiled once for all its rows.
    static void SetUpTestSuite() {
        folder_ = new test::TTempDir;
        for (const TLocale& locale : kLocales) {
            if (locale.source != nullptr) {
                const std::string reason =
                    test::compile_locale(folder_->path(), locale.source, locale.charmap);
                // The first failure ends the loop, leaving settings_ filled only up to that row.
                if (!reason.empty()) {
                    missing_ = reason;
                    return;
                }
            }
            settings_[locale.name] = test::regional_settings_of(folder_->path(), locale.name);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.empty()) {
            // Under CI a missing locale is a failure, elsewhere a skip, so the test cannot drop
            // out of a CI run unnoticed.
            if (test::running_under_ci()) {
                FAIL() << "CI installs what this needs, so it must run there: " << missing_;
            }
            GTEST_SKIP() << missing_;
        }
    }

    // Writes kSessions as a program running under these settings would, so only the form of dates
    // and times differs between writers. The comment is in Windows-1252, where \xDC is Ü.
    static std::string log_of(const TRegionalSettings& settings) {
        std::string bytes;
        for (const TSession& s : kSessions) {
            // The divisor is a floating-point number: in whole numbers every session shorter than
            // a day would come to 0.
            const TDateTime elapsed = s.seconds / 86400.0;
            bytes += log_line(make_log_entry(s.start, s.start + elapsed, elapsed,
                                             "DF\xDC: Mobilfunk", settings)) +
                     "\r\n";
        }
        return bytes;
    }

    // Throws std::out_of_range for a name that has no stored settings.
    static const TRegionalSettings& settings(const char* locale) { return settings_.at(locale); }

    test::TTempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string log_path = dir.file("tvl.log");
    const TFixedClock clock{};

private:
    static test::TTempDir* folder_;
    static std::map<std::string, TRegionalSettings> settings_;
    static std::string missing_;
};

test::TTempDir* LocaleTable::folder_ = nullptr;
std::map<std::string, TRegionalSettings> LocaleTable::settings_;
std::string LocaleTable::missing_;

// Durations are fractions of a day and their sums seldom exact, so they are rounded to the nearest
// second before they are compared.
long long whole_seconds(TDateTime value) {
    return std::llround(value * 86400);
}

TEST_F(LocaleTable, EveryLogReadsTheSameUnderEveryLocale) {
    // The locales write what they should: slash dates in both orders, two-digit years, a
    // 12-hour clock, a date year first.
    EXPECT_EQ(settings("en_US.UTF-8").short_date_format, "MM/dd/yyyy");
    EXPECT_EQ(settings("en_US.UTF-8").long_time_format, "hh:mm:ss tt");
    EXPECT_EQ(settings("en_GB.UTF-8").short_date_format, "dd/MM/yy");
    EXPECT_EQ(settings("fr_FR.UTF-8").short_date_format, "dd/MM/yyyy");
    EXPECT_EQ(settings("sv_SE.UTF-8").short_date_format, "yyyy-MM-dd");
    EXPECT_EQ(settings("C.UTF-8").short_date_format, "MM/dd/yy");
    EXPECT_EQ(settings("de_DE.UTF-8").short_date_format, "dd.MM.yyyy");

    for (const TLocale& writer : kLocales) {
        const std::string log = log_of(settings(writer.name));
        for (const TLocale& reader : kLocales) {
            SCOPED_TRACE(std::string("written under ") + writer.name + ", read under " +
                         reader.name + ":\n" + log);
            // Written anew for each reader, so every pair starts from the same bytes.
            test::write_bytes(log_path, log);
            const TRegionalSettings& read_with = settings(reader.name);

            TPeriodTotals totals([this] { return log_path; }, read_with, clock);
            EXPECT_EQ(whole_seconds(totals.sum_today()), 120);
            // The sessions of 5, 14 and 20 December. Were 12/5 taken for 12 May, its 3600 seconds
            // would be missing here.
            EXPECT_EQ(whole_seconds(totals.sum_month()), 3600 + 600 + 120);
            EXPECT_EQ(whole_seconds(totals.sum_total()), 1800 + 3600 + 600 + 5400 + 120);

            // The keys are year first under every reader, so one expected list serves all pairs.
            // It also shows a two-digit 99 read as 1999, and the session begun at 23:30 that year
            // counted whole on its first day.
            std::vector<std::string> days;
            const report::TReport by_day = report::make_report(
                log_path, report::TGrouping::day, {}, read_with, today(clock),
                [&](const report::TSkippedLine& line) { ADD_FAILURE() << line.message(); });
            for (const report::TGroup& group : by_day.groups) {
                days.push_back(group.key + " " + std::to_string(group.seconds));
            }
            EXPECT_EQ(days, (std::vector<std::string>{"1999-12-31 5400", "2026-01-02 1800",
                                                      "2026-12-05 3600", "2026-12-14 600",
                                                      "2026-12-20 120"}));

            TSystemCollation collation{"C.UTF-8"};
            TListModel list{collation};
            TPanels panels;
            test::TRecordingMessageBox boxes;
            TLogViewLogic viewer(
                list, panels, [this] { return log_path; }, read_with, clock, boxes, collation);
            viewer.load_log();
            viewer.btnTagClick();
            // Only the session of 20 December, 120 seconds.
            EXPECT_EQ(panels.pMark, "Markiert: 00:02:00, 1 Eintrag");
            viewer.btnMonatClick();
            // 3600 + 600 + 120 = 4320 seconds, which is 01:12:00; \xE4 is ä in Windows-1252.
            EXPECT_EQ(panels.pMark, "Markiert: 01:12:00, 3 Eintr\xE4ge");
            // The first sort of a run is descending: the latest date first.
            viewer.ListView1ColumnClick(1);
            // No two sessions last equally long, so the durations tell the row order without
            // depending on how the reader writes dates. Sorted as text, 31/12/1999 would come
            // before 20/12/2026; the expected order puts 1999 last.
            std::vector<std::string> durations;
            for (int i = 0; i < list.count(); ++i) {
                durations.push_back(list.item(i).sub_item(3));
            }
            const std::string sep(1, read_with.time_separator);
            const auto text = [&](const char* h, const char* m, const char* s) {
                return std::string(h) + sep + m + sep + s;
            };
            EXPECT_EQ(durations,
                      (std::vector<std::string>{text("00", "02", "00"), text("00", "10", "00"),
                                                text("01", "00", "00"), text("00", "30", "00"),
                                                text("01", "30", "00")}));
        }
    }
}

// Files a user may well have: US lines read under British settings, in either order, and dates
// of two forms in one file.
TEST_F(LocaleTable, SlashDatesTakeTheOrderTheirFileShows) {
    struct TCase {
        const char* locale;
        std::vector<const char*> dates;
        std::vector<std::string> days;
    };
    // 02/01/2026 is 1 February beside 12/31/2026, whichever comes first and despite British
    // settings, and 2 January beside 31/12/2026 despite US ones. In the last two rows a pair of
    // lines falls on one day, so there are fewer days than lines: 12/14/26 and 14/12/2026 are both
    // 14 December.
    const TCase cases[] = {
        {"en_GB.UTF-8", {"12/31/2026", "02/01/2026"}, {"2026-02-01", "2026-12-31"}},
        {"en_GB.UTF-8", {"02/01/2026", "12/31/2026"}, {"2026-02-01", "2026-12-31"}},
        {"en_US.UTF-8", {"02/01/2026", "31/12/2026"}, {"2026-01-02", "2026-12-31"}},
        {"de_DE.UTF-8",
         {"14.12.2026", "12/15/2026", "2026-12-16", "16.12.26"},
         {"2026-12-14", "2026-12-15", "2026-12-16"}},
        {"C.UTF-8", {"05.12.2026", "12/14/26", "14/12/2026"}, {"2026-12-05", "2026-12-14"}},
    };
    for (const TCase& c : cases) {
        std::string log;
        for (const char* date : c.dates) {
            // The weekday stays Mo. whatever the date, and no line may be skipped for it. Each
            // session lasts 60 seconds.
            log += std::string("Mo.;") + date + ";10:00:00;10:01:00;00:01:00;manuell\r\n";
        }
        SCOPED_TRACE(std::string(c.locale) + ":\n" + log);
        test::write_bytes(log_path, log);
        std::vector<std::string> days;
        const report::TReport by_day = report::make_report(
            log_path, report::TGrouping::day, {}, settings(c.locale), today(clock),
            [&](const report::TSkippedLine& line) { ADD_FAILURE() << line.message(); });
        for (const report::TGroup& group : by_day.groups) {
            days.push_back(group.key);
        }
        EXPECT_EQ(days, c.days);
        TPeriodTotals totals([this] { return log_path; }, settings(c.locale), clock);
        // Counts lines, not days: the four German lines give 240 seconds over three days.
        EXPECT_EQ(whole_seconds(totals.sum_total()), 60 * static_cast<long long>(c.dates.size()));
    }
}

}  // namespace
}  // namespace tvl
