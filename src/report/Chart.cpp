// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chart.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "log/Budget.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"

namespace tvl::report {
namespace {

void merge(TGroup& into, const TGroup& group) {
    into.sessions += group.sessions;
    into.seconds += group.seconds;
    into.longest = std::max(into.longest, group.longest);
}

// The program's own words in the language the user reads (the catalogue's texts are
// Windows-1252, the chart's UTF-8).
std::string shown(std::string_view german) {
    return utf8_from_ansi(message_text(german));
}

// The arguments are filled in before the conversion to UTF-8, so they must be Windows-1252 or
// plain ASCII, as the counts and date keys passed here are. A UTF-8 argument would be converted a
// second time.
std::string shown(std::string_view german, std::initializer_list<std::string_view> args) {
    return utf8_from_ansi(message_text(german, args));
}

// Takes the raw comment of a group key. Its result is for display and must not be used to look a
// group up again.
std::string bar_name(const std::string& comment) {
    return comment.empty() ? shown("(ohne Kommentar)") : utf8_from_ansi(comment);
}

std::optional<TDateTime> date_of(int year, int month, int day) {
    TDateTime date = 0;
    if (!try_encode_date(year, month, day, date)) {
        return std::nullopt;
    }
    return date;
}

// The first day of the period after the one from start; none after the last period there is,
// the one that holds 31 December 9999.
std::optional<TDateTime> next_period(TDateTime start, TGrouping grouping, int cycle_start) {
    // start must be the first day of a period: the week case merely adds 7, and the cycle case
    // asks for the cycle that holds start.
    const TDateParts parts = decode_date(start);
    std::optional<TDateTime> next;
    switch (grouping) {
        case TGrouping::cycle: next = billing_cycle(start, cycle_start).next; break;
        case TGrouping::day: next = start + 1; break;
        case TGrouping::week: next = start + 7; break;
        case TGrouping::month:
            // December rolls over into January of the next year, as there is no month 13 to
            // encode.
            next = parts.month == 12 ? date_of(parts.year + 1, 1, 1)
                                     : date_of(parts.year, parts.month + 1, 1);
            break;
        default: next = date_of(parts.year + 1, 1, 1); break;
    }
    // The test against start guarantees progress, which the loop in make_chart_data needs in order
    // to end.
    if (!next || *next <= start || *next > *date_of(9999, 12, 31)) {
        return std::nullopt;
    }
    return next;
}

}  // namespace

std::optional<TDateTime> period_start(const std::string& key, TGrouping grouping) {
    int year = 0;
    int number = 0;
    int day = 0;
    // Catches anything behind a complete key: each sscanf below must fill its numbers but not this
    // character. "2026-12x" read as a month fills three fields instead of two and is refused.
    char tail = 0;
    switch (grouping) {
        case TGrouping::day:
            if (std::sscanf(key.c_str(), "%4d-%2d-%2d%c", &year, &number, &day, &tail) != 3) {
                return std::nullopt;
            }
            return date_of(year, number, day);
        case TGrouping::week: {
            if (std::sscanf(key.c_str(), "%4d-W%2d%c", &year, &number, &tail) != 2 || number < 1 ||
                number > 53) {
                return std::nullopt;
            }
            // Week 1 holds 4 January; its Monday begins the week-based year.
            const std::optional<TDateTime> january4 = date_of(year, 1, 4);
            if (!january4) {
                return std::nullopt;
            }
            const int weekday = (weekday_number(*january4) + 5) % 7;  // Monday 0
            // For "2026-W51": 4 January 2026 is a Sunday, so weekday is 6 and week 1 begins on 29
            // December 2025; 50 weeks later is 14 December 2026.
            return *january4 - weekday + 7.0 * (number - 1);
        }
        case TGrouping::month:
            if (std::sscanf(key.c_str(), "%4d-%2d%c", &year, &number, &tail) != 2) {
                return std::nullopt;
            }
            return date_of(year, number, 1);
        case TGrouping::year:
            if (std::sscanf(key.c_str(), "%4d%c", &year, &tail) != 1) {
                return std::nullopt;
            }
            return date_of(year, 1, 1);
        case TGrouping::cycle: {
            // "2026-12-15..2027-01-14": the cycle begins on its first day.
            int last_year = 0;
            int last_month = 0;
            int last_day = 0;
            // All six numbers must be there for the key to count as a cycle, though only the first
            // three make the result.
            if (std::sscanf(key.c_str(), "%4d-%2d-%2d..%4d-%2d-%2d%c", &year, &number, &day,
                            &last_year, &last_month, &last_day, &tail) != 6) {
                return std::nullopt;
            }
            return date_of(year, number, day);
        }
        // A connection's key is its comment, which names no date.
        case TGrouping::connection: break;
    }
    return std::nullopt;
}

TChartData make_chart_data(const TReport& report, std::optional<TDateTime> first,
                           std::optional<TDateTime> last) {
    TChartData chart;
    chart.grouping = report.grouping;
    // Here the groups are the bars themselves, in the report's order. first and last have no
    // effect, and each bar's whole time equals its one segment.
    if (report.grouping == TGrouping::connection) {
        TChartSeries series{kOneSeries, {}, {}};
        for (const TGroup& group : report.groups) {
            chart.bars.push_back(bar_name(group.key));
            series.seconds.push_back(group.seconds);
            series.sessions.push_back(group.sessions);
            chart.bar_seconds.push_back(group.seconds);
            chart.bar_sessions.push_back(group.sessions);
        }
        chart.series.push_back(std::move(series));
        return chart;
    }

    // The run of periods, each one a bar, empty ones too.
    const auto start_of = [&](std::optional<TDateTime> day, const TGroup* group) {
        if (day) {
            return period_start(period_key(*day, report.grouping, report.cycle_start),
                                report.grouping);
        }
        return group != nullptr ? period_start(group->key, report.grouping) : std::nullopt;
    };
    // Taking the front and back groups as the ends of the run relies on the report's groups being
    // in order of time.
    const TGroup* first_group = report.groups.empty() ? nullptr : &report.groups.front();
    const TGroup* last_group = report.groups.empty() ? nullptr : &report.groups.back();
    const std::optional<TDateTime> begin = start_of(first, first_group);
    const std::optional<TDateTime> end = start_of(last, last_group);
    // Holds pointers into report.groups, which stay good because the report is not changed here.
    std::map<std::string, const TGroup*> by_key;
    for (const TGroup& group : report.groups) {
        by_key[group.key] = &group;
    }
    std::vector<const TGroup*> bar_groups;
    if (begin && end) {
        // Each step goes forward and none beyond the last day there is: the run ends.
        for (std::optional<TDateTime> at = begin; at && *at <= *end;
             at = next_period(*at, report.grouping, report.cycle_start)) {
            const std::string key = period_key(*at, report.grouping, report.cycle_start);
            const auto found = by_key.find(key);
            chart.bars.push_back(key);
            // A null pointer marks a period without sessions. It keeps bar_groups in step with
            // chart.bars, so one index serves both.
            bar_groups.push_back(found == by_key.end() ? nullptr : found->second);
        }
    }

    // The connections by their time over all bars shown.
    std::map<std::string, int64_t> totals;
    // Groups outside the run are not counted, so narrowing first and last can change which
    // connections get a segment of their own.
    for (const TGroup* group : bar_groups) {
        if (group != nullptr) {
            for (const TGroup& part : group->connections) {
                totals[part.key] += part.seconds;
            }
        }
    }
    std::vector<std::pair<std::string, int64_t>> ranked(totals.begin(), totals.end());
    // The map hands over the pairs sorted by comment, and the stable sort keeps that order among
    // equal times. A plain sort could let the colours and the choice of named connections vary.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t named = std::min(ranked.size(), kChartConnections);
    std::map<std::string, size_t> series_of;
    for (size_t k = 0; k < ranked.size(); ++k) {
        // Every rank from named on shares the index of the "Andere" series. With 7 connections,
        // named is 5: ranks 0 to 4 keep their own index, and 5 and 6 both get 5. With 5 or fewer,
        // no rank reaches named, so no index points past the series.
        series_of[ranked[k].first] = std::min(k, named);
    }
    for (size_t k = 0; k < named; ++k) {
        chart.series.push_back({bar_name(ranked[k].first), {}, {}});
    }
    if (ranked.size() > named) {
        // Stored untranslated, because series_title recognises this exact name when it is shown.
        chart.series.push_back({kOtherConnections, {}, {}});
    }
    for (TChartSeries& series : chart.series) {
        series.seconds.assign(chart.bars.size(), 0);
        series.sessions.assign(chart.bars.size(), 0);
    }
    // The whole times come from the group itself, not from its segments, so they are filled even
    // for a report made without split, which yields no series.
    chart.bar_seconds.assign(chart.bars.size(), 0);
    chart.bar_sessions.assign(chart.bars.size(), 0);
    for (size_t bar = 0; bar < bar_groups.size(); ++bar) {
        if (bar_groups[bar] == nullptr) {
            continue;
        }
        chart.bar_seconds[bar] = bar_groups[bar]->seconds;
        chart.bar_sessions[bar] = bar_groups[bar]->sessions;
        for (const TGroup& part : bar_groups[bar]->connections) {
            // The lookup finds every key, since totals was gathered from these same groups. The
            // sums use += because several connections can fall into the shared segment.
            TChartSeries& series = chart.series[series_of[part.key]];
            series.seconds[bar] += part.seconds;
            series.sessions[bar] += part.sessions;
        }
    }
    return chart;
}

// Needs a report grouped by day and split: the connections come from each day's parts, and a day
// without parts adds nothing to a chart by connection.
TReport regroup_days(const TReport& days, TGrouping grouping, TDateTime from, TDateTime to) {
    TReport report;
    report.grouping = grouping;
    report.cycle_start = days.cycle_start;
    report.filter = days.filter;
    report.filter.from = from;
    report.filter.to = to;
    // These two counts are taken over whole; they are not narrowed to the days from from to to.
    report.lines = days.lines;
    report.skipped = days.skipped;
    std::map<std::string, TGroup> groups;
    std::map<std::string, std::map<std::string, TGroup>> parts;
    for (const TGroup& day : days.groups) {
        const std::optional<TDateTime> date = period_start(day.key, TGrouping::day);
        // Both ends count. A group whose key does not read as a day is left out.
        if (!date || *date < from || *date > to) {
            continue;
        }
        if (grouping == TGrouping::connection) {
            for (const TGroup& part : day.connections) {
                TGroup& group = groups[part.key];
                group.key = part.key;
                merge(group, part);
            }
            continue;
        }
        // Each day falls into exactly one period: 31 January and 1 February 2026 both go to
        // "2026-W05" by week, but to "2026-01" and "2026-02" by month.
        const std::string key = period_key(*date, grouping, days.cycle_start);
        TGroup& group = groups[key];
        group.key = key;
        merge(group, day);
        for (const TGroup& part : day.connections) {
            TGroup& into = parts[key][part.key];
            into.key = part.key;
            merge(into, part);
        }
    }
    for (auto& [key, group] : groups) {
        // Must come before the group is moved into the report below. The sum is built from the
        // kept days alone, not copied from the day report.
        merge(report.sum, group);
        // The inner map yields the parts sorted by comment, the order make_report gives them too.
        // By connection, parts is empty and the loop does nothing.
        for (auto& [comment, part] : parts[key]) {
            group.connections.push_back(std::move(part));
        }
        report.groups.push_back(std::move(group));
    }
    return report;
}

namespace {

std::string sessions_text(int64_t sessions) {
    const std::string count = std::to_string(sessions);
    return sessions == 1 ? shown("%1 Sitzung", {count}) : shown("%1 Sitzungen", {count});
}

std::string duration_text(int64_t seconds, const TRegionalSettings& settings) {
    // format_duration takes a fraction of a day: 5400 seconds become 0.0625.
    return format_duration(static_cast<double>(seconds) / 86400.0, settings);
}

std::string iso_day(TDateTime date) {
    return period_key(date, TGrouping::day);
}

}  // namespace

std::string bar_tip(const TChartData& chart, size_t series, size_t bar,
                    const TRegionalSettings& settings) {
    // The at() calls throw std::out_of_range for a series or bar the chart does not have.
    const TChartSeries& part = chart.series.at(series);
    if (chart.grouping == TGrouping::connection) {
        return chart.bars.at(bar) + "\n" + duration_text(part.seconds.at(bar), settings) + " (" +
               sessions_text(part.sessions.at(bar)) + ")";
    }
    std::string tip = chart.bars.at(bar) + "\n" + series_title(part.name) + ": " +
                      duration_text(part.seconds.at(bar), settings) + " (" +
                      sessions_text(part.sessions.at(bar)) + ")";
    // With a single series the segment is the whole stack, so the second line would say the same
    // again.
    if (chart.series.size() > 1) {
        // Appended piece by piece: gcc 12 at -O3 takes "\n" + a temporary for an overlapping copy.
        tip += '\n';
        tip += shown("zusammen") + ": " + duration_text(chart.bar_seconds.at(bar), settings) +
               " (" + sessions_text(chart.bar_sessions.at(bar)) + ")";
    }
    return tip;
}

std::string chart_title(const TChartData& chart, const TFilter& filter) {
    // Indexed by the value of TGrouping, so the texts must stand in the enum's order: day, week,
    // month, year, connection, cycle. A new grouping needs its text here, as it does in
    // format_json.
    static const char* const kBy[] = {
        "Online-Zeit nach Tag",        "Online-Zeit nach Woche",
        "Online-Zeit nach Monat",      "Online-Zeit nach Jahr",
        "Online-Zeit nach Verbindung", "Online-Zeit nach Abrechnungszyklus"};
    const std::string title = shown(kBy[static_cast<int>(chart.grouping)]) + ", ";
    if (chart.grouping == TGrouping::cycle && chart.bars.size() > 1) {
        // From the first cycle's first day to the last one's last: two labels of two days each
        // would read as four dates.
        const std::string& first = chart.bars.front();
        const std::string& last = chart.bars.back();
        // Bars from "2026-11-15..2026-12-14" to "2026-12-15..2027-01-14" give "2026-11-15 bis
        // 2027-01-14". A single cycle goes on to the next case and shows its label unchanged.
        return title + shown("%1 bis %2",
                             {first.substr(0, first.find("..")), last.substr(last.find("..") + 2)});
    }
    if (chart.grouping != TGrouping::connection && !chart.bars.empty()) {
        return chart.bars.size() == 1
                   ? title + chart.bars.front()
                   : title + shown("%1 bis %2", {chart.bars.front(), chart.bars.back()});
    }
    // Reached by charts by connection and by period charts without bars, which have no labels to
    // take the days from.
    if (filter.from && filter.to) {
        return title + shown("%1 bis %2", {iso_day(*filter.from), iso_day(*filter.to)});
    }
    if (filter.from) {
        return title + shown("ab %1", {iso_day(*filter.from)});
    }
    if (filter.to) {
        return title + shown("bis %1", {iso_day(*filter.to)});
    }
    return title + shown("das ganze Log");
}

std::string series_title(const std::string& name) {
    // Other names are already UTF-8 from bar_name and must not pass through shown, which converts
    // from Windows-1252.
    return name == kOtherConnections || name == kOneSeries ? shown(name) : name;
}

}  // namespace tvl::report
