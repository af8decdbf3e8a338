// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Report.h"

namespace tvl::report {

// The connections a period's bar shows each on its own; the others share one segment.
inline constexpr size_t kChartConnections = 5;
// The segment of the connections beyond those.
inline constexpr const char* kOtherConnections = "Andere";
// The one series of a chart by connection.
inline constexpr const char* kOneSeries = "Online";

// One segment of every bar: a connection's time in each period, or the time of each connection
// when every bar is a connection of its own.
struct TChartSeries {
    std::string name;               // UTF-8: the comment, or "Andere"
    std::vector<int64_t> seconds;   // one for each bar
    std::vector<int64_t> sessions;  // one for each bar
};

// What a chart of the report draws: the bars from left to right, each stacked bottom up in the
// order of the series.
struct TChartData {
    TGrouping grouping = TGrouping::month;
    std::vector<std::string> bars;     // UTF-8: the period keys, or the comments
    std::vector<TChartSeries> series;  // the connections with the most time first, "Andere" last
    std::vector<int64_t> bar_seconds;  // each bar's whole time
    std::vector<int64_t> bar_sessions;
};

// A report's groups as bars. A report by period, made with split, gives one bar for every
// period from the first to the last, an empty period as a bar of nothing; `first` and `last`,
// when given, widen or narrow that run to the periods of these days. Each bar is stacked by
// connection: the kChartConnections with the most time over the whole chart on their own
// (equal times in the order of the comments), the others together as "Andere". A report by
// connection gives one bar for each connection, in one series.
TChartData make_chart_data(const TReport& report, std::optional<TDateTime> first = std::nullopt,
                           std::optional<TDateTime> last = std::nullopt);

// A report split by day, summed up into the periods of another grouping (or by connection):
// one reading of the log serves several charts. Only the days from `from` to `to` count; billing
// cycles begin on the day report's cycle_start says.
TReport regroup_days(const TReport& days, TGrouping grouping, TDateTime from, TDateTime to);

// The first day of the period a key names ("2026-12-16", "2026-W51", "2026-12", "2026",
// "2026-12-15..2027-01-14").
std::optional<TDateTime> period_start(const std::string& key, TGrouping grouping);

// What a bar's segment holds, UTF-8, one line each: the bar, the segment's connection with its
// time and sessions, and, in a stacked bar, the bar's whole time and sessions. Times are the
// log's duration text (full hours).
std::string bar_tip(const TChartData& chart, size_t series, size_t bar,
                    const TRegionalSettings& settings);

// The chart's title: what the bars are and the days they cover, "Online-Zeit nach Monat,
// 2026-01 bis 2026-12". For a chart by connection the filter's days, if any.
std::string chart_title(const TChartData& chart, const TFilter& filter);

// A series' name as a legend or a tip shows it: "Andere" and "Online" in the user's language, a
// connection's comment as it stands (UTF-8).
std::string series_title(const std::string& name);

// Hours for the chart's axis; exact to the second as far as a double goes.
inline double hours(int64_t seconds) {
    return static_cast<double>(seconds) / 3600.0;
}

}  // namespace tvl::report
