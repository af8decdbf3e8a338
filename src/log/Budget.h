// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "platform/SettingsFile.h"

namespace tvl {

// A billing cycle: from first, a day of the month, up to the day before that day a month on.
struct TBillingCycle {
    TDateTime first = 0;
    TDateTime next = 0;  // the first day of the next cycle
    TDateTime last() const { return next - 1; }
    bool operator==(const TBillingCycle&) const = default;
};

// The cycle that holds day; start_day 1 to 28.
TBillingCycle billing_cycle(TDateTime day, int start_day);
// "2026-12-15..2027-01-14"
std::string cycle_label(const TBillingCycle& cycle);
// "2026-12-15"
std::string iso_date(TDateTime day);

// Shell-style matching, as fnmatch(3) without flags: "*", "?", "[...]" with "!" or "^" and
// ranges, "\" quoting the next character. Bytes, so patterns and texts of one encoding.
bool shell_pattern_matches(std::string_view pattern, std::string_view text);
// The budget's patterns for the log's comments: Windows-1252.
std::vector<std::string> comment_patterns(const std::vector<std::string>& utf8_patterns);

// Whether the budget counts a session of this comment: patterns of comment_patterns, matched
// against the connection's name in it ("DFÜ: <name>") or the whole comment; none for every
// session.
bool budget_counts(const std::vector<std::string>& patterns, std::string_view comment);

// The cycle's used seconds: logged, its sessions in the log (TPeriodTotals::sum_cycle), and a
// running session's elapsed time when it began within the cycle and its comment counts.
// Whether a running session of that start and comment counts in the cycle.
bool cycle_counts(const TBillingCycle& cycle, const std::vector<std::string>& patterns,
                  TDateTime start_time, std::string_view comment);
int64_t cycle_used(TDateTime logged, const TBillingCycle& cycle,
                   const std::vector<std::string>& patterns, bool running, TDateTime start_time,
                   TDateTime elapsed, std::string_view comment);

// Where the cycle's hours stand.
struct TBudgetUse {
    TBillingCycle cycle;
    int64_t budget = 0;  // seconds
    int64_t used = 0;    // seconds, a running session of the cycle in
    enum class TProjection {
        none,      // the cycle's first day: no pace yet
        lasts,     // at the pace so far the budget lasts to the cycle's end
        runs_out,  // at that pace it is used up on runs_out
        used_up,   // it is used up
    } projection = TProjection::none;
    TDateTime runs_out = 0;
    // Whole minutes, as shown, so that used and left add up to the budget.
    int64_t used_minutes() const { return used / 60; }
    int64_t left_minutes() const;
    // Whole percent of the budget used.
    int percent() const;
};

// The use of budget on today, with used seconds in the cycle of today (as the totals give it).
TBudgetUse budget_use(const TBudgetSettings& budget, TDateTime today, int64_t used);

// The tooltip's second line: "31:20 von 40:00 h, noch 08:40 h bis 14.01.", the day and month as
// the settings' short date has them. Windows-1252.
std::string budget_line(const TBudgetUse& use, const TRegionalSettings& settings);
// What "tvl budget" shows: cycle, used, left, projection, one per line. Windows-1252.
std::string budget_lines(const TBudgetUse& use, const TRegionalSettings& settings);
// The same as a JSON object: budget, used, left (seconds), percent, cycle_start, cycle_end,
// runs_out (dates "2026-12-15"; runs_out null unless projected) and projection ("none",
// "lasts", "runs_out", "used_up").
std::string budget_json(const TBudgetUse& use);

// A desktop notification of the budget. Windows-1252.
struct TBudgetNotice {
    int level = 0;  // the warn level it tells of
    std::string summary;
    std::string body;
};

// The last notice given, kept across restarts: the cycle it was given in and its level.
struct TNoticeRecord {
    std::string cycle;  // cycle_label of its cycle
    int level = 0;
    bool operator==(const TNoticeRecord&) const = default;
};

// Tells when a warn level is crossed: once per level and cycle, remembered in record_file
// (beside the settings) so that a restart does not tell again; a level crossed together with
// a higher one is told only as the higher. Once the budget is used up, every new session's start
// tells it again.
class TBudgetNotices {
public:
    // settings: the dates of the notices' text, held by reference.
    TBudgetNotices(std::string record_file, const TRegionalSettings& settings);

    // The notice due now, if any, the record updated. session_started: a session began since
    // the last call.
    std::optional<TBudgetNotice> due(const TBudgetUse& use, const std::vector<int>& warn,
                                     bool session_started);
    // An error of the last record write (Windows-1252), cleared by the next one that works.
    const std::string& record_error() const { return record_error_; }

    static TNoticeRecord read_record(const std::string& record_file);

private:
    std::string record_file_;
    const TRegionalSettings& settings_;
    std::optional<TNoticeRecord> record_;  // read at the first call
    std::string record_error_;
    TBillingCycle cycle_;  // the cycle of the last call, and its name
    std::string cycle_name_;
};

// The notice of a level.
TBudgetNotice budget_notice(const TBudgetUse& use, int level, const TRegionalSettings& settings);

}  // namespace tvl
