// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "MemoryLimit.h"
#include "TempDir.h"
#include "log/LogEintrag.h"
#include "report/Chart.h"

namespace tvl::report {
namespace {

using test::write_bytes;

// A point in time as days, with the time of day as the fraction. The result of try_encode_date is
// not looked at, so callers must pass dates that exist. Without a time it is 10:00, which leaves
// short sessions well inside their day.
TDateTime at(int year, int month, int day, int hour = 10, int minute = 0) {
    TDateTime date = 0;
    try_encode_date(year, month, day, date);
    return date + encode_time(hour, minute, 0, 0);
}

// Midnight of the day, the form in which ranges are given and period_start answers.
TDateTime day(int year, int month, int d) {
    return at(year, month, d, 0, 0);
}

// One log line as the program itself would write it. The duration becomes a fraction of a day,
// 3600 seconds being 1/24, and the end is start plus duration, so it may lie on a later day. The
// line end is added here.
std::string line(TDateTime start, int seconds, const std::string& comment) {
    const TDateTime elapsed = seconds / 86400.0;
    return log_line(make_log_entry(start, start + elapsed, elapsed, comment,
                                   default_regional_settings())) +
           "\r\n";
}

// What one log line is made from. The comment holds the bytes as they stand in the log, in
// Windows-1252.
struct TSession {
    TDateTime start;
    int seconds;
    std::string comment;
};

// A bar as "key: series=seconds ..." (series without time in that bar left out) "| total".
std::vector<std::string> bars(const TChartData& chart) {
    std::vector<std::string> out;
    for (size_t bar = 0; bar < chart.bars.size(); ++bar) {
        std::string text = chart.bars[bar] + ":";
        // Every test that prints its bars through this helper also checks that the segments of
        // each bar add up to the bar's own total.
        int64_t stacked = 0;
        for (const TChartSeries& series : chart.series) {
            if (series.seconds[bar] != 0) {
                text += " " + series.name + "=" + std::to_string(series.seconds[bar]);
            }
            stacked += series.seconds[bar];
        }
        EXPECT_EQ(stacked, chart.bar_seconds[bar]) << chart.bars[bar];
        out.push_back(text + " | " + std::to_string(chart.bar_seconds[bar]));
    }
    return out;
}

// The series keep the chart's order, bottom up, so comparing the names checks the stacking order
// too.
std::vector<std::string> names(const TChartData& chart) {
    std::vector<std::string> out;
    for (const TChartSeries& series : chart.series) {
        out.push_back(series.name);
    }
    return out;
}

struct TChartCase {
    const char* name;
    std::vector<TSession> sessions;
    TGrouping grouping;
    std::vector<std::string> series;  // bottom up
    std::vector<std::string> bars;
    // The first day of a billing cycle; 1 makes the cycles calendar months. It comes last with a
    // default, so only cases that need another day have to give it.
    int cycle_start = 1;
};

class ChartData : public testing::TestWithParam<TChartCase> {
protected:
    test::TTempDir dir;
    // Built from dir, which therefore has to be declared first: members are initialised in the
    // order of their declaration.
    std::string path = dir.file("tvl.log");
};

// Goes the whole way for each case: sessions are written as log bytes, the log is read and grouped
// into a report, and the chart is made from the report.
TEST_P(ChartData, BarsAndTheirSegments) {
    const TChartCase& c = GetParam();
    std::string bytes;
    for (const TSession& s : c.sessions) {
        bytes += line(s.start, s.seconds, s.comment);
    }
    write_bytes(path, bytes);
    const TReport report = make_report(path, c.grouping, {}, default_regional_settings(),
                                       at(2027, 12, 31), {}, true, c.cycle_start);
    const TChartData chart = make_chart_data(report);
    EXPECT_EQ(names(chart), c.series);
    EXPECT_EQ(bars(chart), c.bars);
}

// The expected texts spell the same letter \xC3\x9C, since chart names are UTF-8.
const std::string kA = "DF\xDC: A";  // Windows-1252, as the log holds it

// Some of the numbers: 2026 has an ISO week 53, so two empty weeks lie between W52 and 2027-W02.
// In the stacked case kA has 50 + 300 = 350 seconds against 125 for "b" and lies lowest, though
// "b" leads on the first day. Of seven connections "b" and "a" are the least, and their 20 + 10 go
// to "Andere", which stays on top. 90061 seconds are 25:01:01. By connection, "b" adds up 30 + 1,
// and an empty comment gets a name of its own. The case names become test names, so they must be
// unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartData,
    testing::Values(
        TChartCase{"EmptyDaysBetweenAreZeroBars",
                   {{at(2026, 12, 1), 3600, "manuell"}, {at(2026, 12, 4), 60, "manuell"}},
                   TGrouping::day,
                   {"manuell"},
                   {"2026-12-01: manuell=3600 | 3600", "2026-12-02: | 0", "2026-12-03: | 0",
                    "2026-12-04: manuell=60 | 60"}},
        TChartCase{"EmptyMonthsAcrossTheYearsEnd",
                   {{at(2026, 11, 30), 10, "x"}, {at(2027, 2, 1), 20, "x"}},
                   TGrouping::month,
                   {"x"},
                   {"2026-11: x=10 | 10", "2026-12: | 0", "2027-01: | 0", "2027-02: x=20 | 20"}},
        TChartCase{"EmptyWeeksAcrossAWeek53",
                   {{at(2026, 12, 21), 5, "x"}, {at(2027, 1, 11), 7, "x"}},
                   TGrouping::week,
                   {"x"},
                   {"2026-W52: x=5 | 5", "2026-W53: | 0", "2027-W01: | 0", "2027-W02: x=7 | 7"}},
        TChartCase{"EmptyCyclesAcrossTheYearsEnd",
                   {{at(2026, 11, 28), 10, "x"}, {at(2027, 1, 28), 20, "x"}},
                   TGrouping::cycle,
                   {"x"},
                   {"2026-11-28..2026-12-27: x=10 | 10", "2026-12-28..2027-01-27: | 0",
                    "2027-01-28..2027-02-27: x=20 | 20"},
                   28},
        TChartCase{"EmptyYears",
                   {{at(2024, 5, 1), 1, "x"}, {at(2026, 5, 1), 2, "x"}},
                   TGrouping::year,
                   {"x"},
                   {"2024: x=1 | 1", "2025: | 0", "2026: x=2 | 2"}},
        // Most time over the whole chart lowest; a comment read from Windows-1252.
        TChartCase{
            "StackedByTimeOverAllBars",
            {{at(2026, 12, 1), 100, "b"},
             {at(2026, 12, 1), 50, kA},
             {at(2026, 12, 1, 12), 25, "b"},
             {at(2026, 12, 2), 300, kA}},
            TGrouping::day,
            {"DF\xC3\x9C: A", "b"},
            {"2026-12-01: DF\xC3\x9C: A=50 b=125 | 175", "2026-12-02: DF\xC3\x9C: A=300 | 300"}},
        // Seven connections: the five with the most time by name, the two least as "Andere";
        // equal times keep the order of the comments.
        TChartCase{
            "BeyondFiveConnectionsIsAndere",
            {{at(2026, 12, 1), 70, "g"},
             {at(2026, 12, 1), 60, "f"},
             {at(2026, 12, 1), 50, "e"},
             {at(2026, 12, 1), 40, "d"},
             {at(2026, 12, 1), 40, "c"},
             {at(2026, 12, 1), 20, "b"},
             {at(2026, 12, 2), 10, "a"}},
            TGrouping::day,
            {"g", "f", "e", "c", "d", "Andere"},
            {"2026-12-01: g=70 f=60 e=50 c=40 d=40 Andere=20 | 280", "2026-12-02: Andere=10 | 10"}},
        // Counted wholly for the day it began, as the log's Datum says; a duration of
        // 25 hours counts to the second.
        TChartCase{"ASessionOverMidnightCountsForItsDatum",
                   {{at(2026, 12, 1, 23, 30), 3600, "x"}, {at(2026, 12, 2, 1), 90061, "x"}},
                   TGrouping::day,
                   {"x"},
                   {"2026-12-01: x=3600 | 3600", "2026-12-02: x=90061 | 90061"}},
        TChartCase{"ByConnectionOneBarEach",
                   {{at(2026, 12, 1), 30, "b"},
                    {at(2026, 12, 3), 20, kA},
                    {at(2026, 12, 9), 1, "b"},
                    {at(2026, 12, 9), 2, ""}},
                   TGrouping::connection,
                   {"Online"},
                   {"(ohne Kommentar): Online=2 | 2", "DF\xC3\x9C: A: Online=20 | 20",
                    "b: Online=31 | 31"}}),
    [](const testing::TestParamInfo<TChartCase>& param) { return param.param.name; });

// A report without groups, for charts whose bars come from the range alone.
TReport empty_report(TGrouping grouping) {
    TReport report;
    report.grouping = grouping;
    return report;
}

TEST(ChartDataRange, FirstAndLastDaysGiveTheBarsAroundTheLog) {
    TReport report;
    report.grouping = TGrouping::day;
    TGroup only{"2026-12-03", 1, 61, 61};
    // The segments come from the connections, the bar's total from the group itself, so a report
    // made by hand has to fill both with matching seconds.
    only.connections.push_back(TGroup{"x", 1, 61, 61});
    report.groups.push_back(only);
    // The range is wider than the log by a day on either side, and each of these days gets a zero
    // bar.
    const TChartData chart = make_chart_data(report, day(2026, 12, 2), day(2026, 12, 4));
    EXPECT_EQ(bars(chart), (std::vector<std::string>{"2026-12-02: | 0", "2026-12-03: x=61 | 61",
                                                     "2026-12-04: | 0"}));
    // A range without a session still has its bars, all empty.
    const TChartData empty =
        make_chart_data(empty_report(TGrouping::month), day(2026, 11, 30), day(2027, 1, 1));
    // The range only touches November and January with one day each, yet both months get their
    // bar.
    EXPECT_EQ(bars(empty),
              (std::vector<std::string>{"2026-11: | 0", "2026-12: | 0", "2027-01: | 0"}));
    // Days in the cycles that begin on the 15th: the cycles that hold them.
    TReport cycles = empty_report(TGrouping::cycle);
    cycles.cycle_start = 15;
    // Two neighbouring days, but 14 December is the last day of one cycle and 15 December the
    // first of the next, so there are two bars.
    EXPECT_EQ(
        bars(make_chart_data(cycles, day(2026, 12, 14), day(2026, 12, 15))),
        (std::vector<std::string>{"2026-11-15..2026-12-14: | 0", "2026-12-15..2027-01-14: | 0"}));
    // With neither groups nor a range nothing says where the bars should begin, so there are none.
    EXPECT_TRUE(make_chart_data(empty_report(TGrouping::day)).bars.empty());
}

#ifdef __linux__
// The number of bars with the first and the last key is enough to pin down a run without gaps,
// without listing 33 days.
struct TLastDayCase {
    TGrouping grouping;
    int cycle_start;
    size_t bars;
    std::string first;
    std::string last;
};

// No date follows 31 December 9999: the run of periods ends with the one that holds it, and a
// billing cycle that would reach into the next year ends on it. Under a memory limit, as a run
// that went on would fill the memory before any timeout.
TEST(ChartDataLastDay, PeriodsStopAtTheLastDayThereIsWithinAMemoryLimit) {
    test::TTempDir dir;
    const std::string path = dir.file("tvl.log");
    // The second session starts at 23:00 and lasts 3599 seconds, so it ends at 23:59:59. One
    // second more and its end would fall on a day that does not exist.
    write_bytes(path, line(at(9999, 11, 29), 60, "x") + line(at(9999, 12, 31, 23), 3599, "x"));
    // By day it is 2 days of November and 31 of December, 33 bars. The cycle that begins on 15
    // December would normally run to 14 January and is cut off at the 31st.
    const TLastDayCase cases[] = {
        {TGrouping::day, 1, 33, "9999-11-29", "9999-12-31"},
        {TGrouping::week, 1, 5, "9999-W48", "9999-W52"},
        {TGrouping::month, 1, 2, "9999-11", "9999-12"},
        {TGrouping::year, 1, 1, "9999", "9999"},
        {TGrouping::cycle, 1, 2, "9999-11-01..9999-11-30", "9999-12-01..9999-12-31"},
        {TGrouping::cycle, 15, 2, "9999-11-15..9999-12-14", "9999-12-15..9999-12-31"},
    };
    for (const TLastDayCase& c : cases) {
        // The limit is 64 MiB. The function returns its finding as text, empty when all is well,
        // and that text is judged outside, where the case can be named.
        const std::string error = test::run_within_memory(64 << 20, [&]() -> std::string {
            const TReport report = make_report(path, c.grouping, {}, default_regional_settings(),
                                               at(2027, 12, 31), {}, true, c.cycle_start);
            const TChartData chart = make_chart_data(report);
            // The days asked for, to the last one there is, as the window asks for them.
            const TChartData asked = make_chart_data(report, day(9999, 11, 29), day(9999, 12, 31));
            for (const TChartData* got : {&chart, &asked}) {
                // The count is compared first: as each case expects at least one bar, front and
                // back are not reached on an empty list. The total is 60 + 3599 = 3659 seconds, so
                // no session may be dropped at the end of the calendar.
                if (got->bars.size() != c.bars || got->bars.front() != c.first ||
                    got->bars.back() != c.last ||
                    std::accumulate(got->bar_seconds.begin(), got->bar_seconds.end(), int64_t{0}) !=
                        3659) {
                    return testing::PrintToString(got->bars) + " " +
                           testing::PrintToString(got->bar_seconds);
                }
            }
            return {};
        });
        EXPECT_EQ(error, "") << static_cast<int>(c.grouping) << " from day " << c.cycle_start;
    }
}
#endif

TEST(ChartDataHours, ExactToTheSecond) {
    EXPECT_DOUBLE_EQ(hours(3600), 1.0);
    // 90061 seconds are 25 hours, one minute and one second: a chart value goes past 24 and is not
    // rounded to minutes.
    EXPECT_DOUBLE_EQ(hours(90061), 25.0 + 1.0 / 60 + 1.0 / 3600);
    EXPECT_DOUBLE_EQ(hours(1) * 3600, 1.0);
}

// One reading by day serves the window's charts by month and by connection.
TEST(ChartDataRegroup, DaysIntoMonthsAndConnections) {
    test::TTempDir dir;
    const std::string path = dir.file("tvl.log");
    // The sessions lie on both sides of the month ends and of the 28th, so a wrong limit in any of
    // the regroupings below changes a sum.
    write_bytes(path, line(at(2026, 10, 31), 10, "a") + line(at(2026, 11, 1), 20, "a") +
                          line(at(2026, 11, 30), 40, "b") + line(at(2026, 12, 1), 80, "a"));
    const TReport days = make_report(path, TGrouping::day, {}, default_regional_settings(),
                                     at(2027, 1, 1), {}, true);
    // "a" has the more time over both months: it lies lowest.
    const TReport months =
        regroup_days(days, TGrouping::month, day(2026, 11, 1), day(2026, 12, 31));
    EXPECT_EQ(bars(make_chart_data(months)),
              (std::vector<std::string>{"2026-11: a=20 b=40 | 60", "2026-12: a=80 | 80"}));
    // The 10 seconds of 31 October lie before the range: 20 + 40 + 80 = 140.
    EXPECT_EQ(months.sum.seconds, 140);
    // Cycles from the 28th: 31 October and 1 November lie in the one from 28 October.
    TReport days_28 = days;
    // The cycle day is set on a copy of the daily report; regroup_days takes it from there, and
    // the log is not read again.
    days_28.cycle_start = 28;
    const TReport cycles =
        regroup_days(days_28, TGrouping::cycle, day(2026, 10, 1), day(2026, 12, 31));
    // The first cycle gets 10 + 20 seconds of "a". The second gets 40 of "b" from 30 November and
    // 80 of "a" from 1 December, 120 together.
    EXPECT_EQ(bars(make_chart_data(cycles)),
              (std::vector<std::string>{"2026-10-28..2026-11-27: a=30 | 30",
                                        "2026-11-28..2026-12-27: a=80 b=40 | 120"}));
    // The title names the days the bars cover, from the first cycle's start to the last one's end,
    // and not the range asked for, 1 October to 31 December.
    EXPECT_EQ(chart_title(make_chart_data(cycles), {}),
              "Online-Zeit nach Abrechnungszyklus, 2026-10-28 bis 2026-12-27");
    const TReport one_cycle =
        regroup_days(days_28, TGrouping::cycle, day(2026, 11, 1), day(2026, 11, 27));
    // A single bar gives its own key as the title, so the cycle is named in full although the
    // range began only on 1 November.
    EXPECT_EQ(chart_title(make_chart_data(one_cycle), {}),
              "Online-Zeit nach Abrechnungszyklus, 2026-10-28..2026-11-27");
    const TReport november =
        regroup_days(days, TGrouping::connection, day(2026, 11, 1), day(2026, 11, 30));
    // The 80 seconds of "a" in December are outside the range, which leaves 20. By connection
    // there is one bar each, with the single series "Online".
    EXPECT_EQ(bars(make_chart_data(november)),
              (std::vector<std::string>{"a: Online=20 | 20", "b: Online=40 | 40"}));
}

TEST(ChartDataKeys, PeriodStartsReadTheirKeys) {
    EXPECT_EQ(period_start("2026-12-16", TGrouping::day), day(2026, 12, 16));
    EXPECT_EQ(period_start("2026-W51", TGrouping::week), day(2026, 12, 14));
    // ISO week 1 is the one that holds the year's first Thursday. In 2026 that is 1 January, so
    // the week begins on Monday, 29 December 2025, in the year before its key.
    EXPECT_EQ(period_start("2026-W01", TGrouping::week), day(2025, 12, 29));
    EXPECT_EQ(period_start("2026-12", TGrouping::month), day(2026, 12, 1));
    EXPECT_EQ(period_start("2026", TGrouping::year), day(2026, 1, 1));
    EXPECT_EQ(period_start("2026-12-15..2027-01-14", TGrouping::cycle), day(2026, 12, 15));
    // A cycle's key needs both its days. The whole text has to fit the grouping, so a month 13 or
    // a letter after the date gives nullopt too, not a start guessed from the readable part.
    EXPECT_EQ(period_start("2026-12-15", TGrouping::cycle), std::nullopt);
    EXPECT_EQ(period_start("2026-13", TGrouping::month), std::nullopt);
    EXPECT_EQ(period_start("2026-12-16x", TGrouping::day), std::nullopt);
}

}  // namespace
}  // namespace tvl::report

namespace tvl::report {
namespace {

// The tip gives the log's full hours, past a day's 24, and the sessions of the segment and bar.
TEST(ChartDataTip, SegmentAndBarWithFullHours) {
    TReport report;
    report.grouping = TGrouping::day;
    TGroup day1{"2026-12-01", 3, 90061 + 60, 90061};
    // "b" is listed second but has more time, so the chart puts it lowest as series 0. That is why
    // the first tip below, for series 0 in bar 0, is about "b" and the second about "a".
    day1.connections = {TGroup{"a", 1, 60, 60}, TGroup{"b", 2, 90061, 90000}};
    report.groups.push_back(day1);
    const TChartData chart = make_chart_data(report);
    const TRegionalSettings settings = default_regional_settings();
    // The segment's 90061 seconds read 25:01:01 and the bar's 90121 read 25:02:01. One session
    // takes the singular "Sitzung".
    EXPECT_EQ(bar_tip(chart, 0, 0, settings),
              "2026-12-01\nb: 25:01:01 (2 Sitzungen)\nzusammen: 25:02:01 (3 Sitzungen)");
    EXPECT_EQ(bar_tip(chart, 1, 0, settings),
              "2026-12-01\na: 00:01:00 (1 Sitzung)\nzusammen: 25:02:01 (3 Sitzungen)");
    EXPECT_EQ(chart_title(chart, {}), "Online-Zeit nach Tag, 2026-12-01");

    report.grouping = TGrouping::connection;
    report.groups = {TGroup{"b", 2, 7200, 3600}};
    const TChartData by_connection = make_chart_data(report);
    // By connection a bar has only one segment, so the tip leaves out the series name and the line
    // with the sum, which would repeat the same time.
    EXPECT_EQ(bar_tip(by_connection, 0, 0, settings), "b\n02:00:00 (2 Sitzungen)");
    // The bars are connections here and carry no dates, so the title can take its range only from
    // the filter. Without one it speaks of the whole log.
    EXPECT_EQ(chart_title(by_connection, {}), "Online-Zeit nach Verbindung, das ganze Log");
    EXPECT_EQ(chart_title(by_connection, TFilter{day(2026, 12, 1), day(2026, 12, 31), ""}),
              "Online-Zeit nach Verbindung, 2026-12-01 bis 2026-12-31");
}

}  // namespace
}  // namespace tvl::report
