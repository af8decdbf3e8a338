// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SessionControl.h"
#include "SessionState.h"
#include "log/Budget.h"
#include "log/PeriodTotals.h"
#include "platform/Clock.h"

namespace tvl {

// The hour budget as the program follows it, once a tick: the cycle's use with the running
// session in, and the notice due, if any. The totals are the panels' own, so the cycle's sessions
// come from their cached read and a tick costs one more look at the file.
class TBudgetWatch {
public:
    // Sets the totals' billing cycle; nothing happens while the budget's seconds are 0. The
    // settings give the dates of the line and the notices.
    TBudgetWatch(const TBudgetSettings& budget, std::string record_file, TPeriodTotals& totals,
                 const TRegionalSettings& settings, const TClock& clock);

    struct TLook {
        std::optional<TBudgetUse> use;        // none without a budget or a log that reads
        std::string line;                     // budget_line of use, or empty
        std::optional<TBudgetNotice> notice;  // due now
        std::string record_error;             // a record write that failed, said once
        std::string error;  // why there is no use: the log's line or read error, at every look
    };
    // Raises nothing: a log line the totals cannot read leaves the use out, with its error.
    // fresh: the totals as read in this same tick, which saves a second look at the file.
    TLook look(const TSessionControl& session, const TPeriodTotals::TSnapshot* fresh = nullptr);

    bool active() const { return budget_.seconds > 0; }
    // Seconds from the last look until the running session makes the cycle's use reach the next
    // warn level; none while no running session counts, or no level is left above the use.
    std::optional<int64_t> seconds_to_next_level() const { return next_level_in_; }
    // Another budget from now on (the same record of notices: a level given stays given).
    void set_budget(const TBudgetSettings& budget);

private:
    TBudgetSettings budget_;
    std::vector<std::string> patterns_;  // Windows-1252, as the log's comments
    TPeriodTotals& totals_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    TBudgetNotices notices_;
    bool saw_running_ = false;    // a session ran at the last look
    TDateTime session_ = 0;       // the start of the session it saw
    std::string record_error_;    // the last one said
    TDateTime looked_cycle_ = 0;  // the cycle and used seconds the notices last saw
    int64_t looked_used_ = -1;
    // The last line and what it was made of: it changes once a minute, the look once a second.
    std::string line_;
    int64_t line_used_ = -1;
    int64_t line_budget_ = -1;
    TDateTime line_cycle_ = 0;
    std::optional<int64_t> next_level_in_;
};

// The budget's use with a state as the log's holder answers it (or an idle one): the log's
// sessions of today's cycle (totals, set to the budget's cycle and connections) and the state's
// running session, whose start is taken as its elapsed seconds before now; the cycle's bounds are
// whole days. Raises what the totals raise.
TBudgetUse budget_use_of(const TBudgetSettings& budget, const TSessionState& state,
                         TPeriodTotals& totals, const TClock& clock);

}  // namespace tvl
