// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/RegionalSettings.h"

namespace tvl::report {

// How the sessions of the log are grouped: by the day, ISO week, month, year or billing cycle of
// their Datum (a session counts wholly for the day it began, as the panels count it), or by their
// comment.
enum class TGrouping { day, week, month, year, connection, cycle };

// Which sessions count: Datum from `from` to `to`, both included, and a comment holding
// `connection` (Windows-1252), letter case aside.
struct TFilter {
    std::optional<TDateTime> from;
    std::optional<TDateTime> to;
    std::string connection;
};

struct TGroup {
    // "2026-12-16", "2026-W51", "2026-12", "2026", "2026-12-15..2027-01-14"; or the comment,
    // Windows-1252
    std::string key;
    int64_t sessions = 0;
    int64_t seconds = 0;  // online time
    int64_t longest = 0;  // the longest session, in seconds

    // As the log viewer counts them: the whole minutes of the total and one for every session.
    int64_t begun_minutes() const { return seconds / 60 + sessions; }

    // A period's sessions by comment, in the order of the comments; only when the report was
    // asked to split its periods.
    std::vector<TGroup> connections = {};
};

// A line that holds no readable session: its number (from 1), why, and its text and the field
// that does not read, both valid while the call that hands them on lasts.
struct TSkippedLine {
    int64_t number = 0;
    TLineFault fault = TLineFault::date;
    std::string_view line;
    std::string_view field;
    // What a person is told (line_error_text, Windows-1252). Made on asking: of a million lines
    // that do not read, a caller tells a few.
    std::string message() const { return line_error_text(number, line, fault, field); }
};

struct TReport {
    TGrouping grouping = TGrouping::month;
    TFilter filter;              // the filter the sessions were chosen by
    int cycle_start = 1;         // the day of the month a billing cycle begins on, 1 to 28
    std::vector<TGroup> groups;  // in the order of their keys
    TGroup sum{"Summe"};         // over all groups
    int64_t lines = 0;           // the lines that hold anything but blanks and tabs
    int64_t skipped = 0;         // of these, the ones that hold no readable session
};

// Reads the log at path with the program's line rule and the log's reading rule (TLogReading,
// today completing two-digit years). Lines of blanks and tabs hold no session (holds_no_session)
// and are passed over; a line whose Datum or Dauer does not read, or that is longer than
// kMaxLine, is skipped and handed to `skipped` as it is met, so that nothing grows with their
// number. Raises EInOutError when the log cannot be read; a missing log is the caller's to tell
// (an empty report).
// With split, each period's group also holds its sessions by comment (a chart stacks them).
// cycle_start (1 to 28) is the day billing cycles begin on, for every line alike, whenever
// it was written.
TReport make_report(const std::string& path, TGrouping grouping, const TFilter& filter,
                    const TRegionalSettings& settings, TDateTime today,
                    const std::function<void(const TSkippedLine&)>& skipped = {},
                    bool split = false, int cycle_start = 1);

// The key of the period a Datum falls in: "2026-12-16", "2026-W51", "2026-12", "2026", or the
// billing cycle's label "2026-12-15..2027-01-14" with cycles that begin on cycle_start.
std::string period_key(TDateTime date, TGrouping grouping, int cycle_start = 1);

// "2026-W51": the ISO week (Monday first; week 1 holds the year's first Thursday) of a date.
std::string iso_week(TDateTime date);

// The three forms, UTF-8. Durations are the log's duration text (full hours, never AM/PM). A
// control character of a comment shows as a blank in the table, so that it cannot break a row.
std::string format_table(const TReport& report, const TRegionalSettings& settings);
std::string format_csv(const TReport& report, const TRegionalSettings& settings);
std::string format_json(const TReport& report, const TRegionalSettings& settings);

}  // namespace tvl::report
