// SPDX-License-Identifier: GPL-3.0-or-later
#include "BudgetWatch.h"

#include <exception>

#include "log/Errors.h"
#include "platform/Ansi.h"

namespace tvl {

// Follows an hour budget across a billing cycle, adding the running session to the logged ones.
// set_budget fixes the cycle and the comment patterns in the shared totals, so it has to run
// before a look reads them. Each look then computes the use, the seconds to the next warn level,
// the status line and a notice that is due, and keeps what it saw so that an unchanged tick does
// little. budget_use_of makes the same sum once from a state, without that memory.
TBudgetWatch::TBudgetWatch(const TBudgetSettings& budget, std::string record_file,
                           TPeriodTotals& totals, const TRegionalSettings& settings,
                           const TClock& clock)
    : totals_(totals),
      settings_(settings),
      clock_(clock),
      notices_(std::move(record_file), settings) {
    set_budget(budget);
}

void TBudgetWatch::set_budget(const TBudgetSettings& budget) {
    budget_ = budget;
    patterns_ = comment_patterns(budget.connections);
    // Without a budget the totals sum no cycle.
    totals_.set_billing_cycle(active() ? budget_.cycle_start : 0, patterns_);
    // Minus one marks both memories as empty, so the next look rebuilds the line and asks for a
    // notice even if the use has not moved.
    line_used_ = -1;
    looked_used_ = -1;
    next_level_in_.reset();
}

TBudgetWatch::TLook TBudgetWatch::look(const TSessionControl& session,
                                       const TPeriodTotals::TSnapshot* fresh) {
    TLook look;
    // Cleared before the early returns, so a failed read leaves no countdown from an older look.
    next_level_in_.reset();
    if (!active()) {
        return look;
    }
    // A new session: none ran at the last look, or another one (a switch within one tick).
    const bool started = session.running() && (!saw_running_ || session.start_time() != session_);
    saw_running_ = session.running();
    session_ = session.start_time();
    try {
        const TDateTime day = today(clock_);
        const int64_t used =
            cycle_used(fresh != nullptr ? fresh->cycle() : totals_.sum_cycle(),
                       billing_cycle(day, budget_.cycle_start), patterns_, session.running(),
                       session.start_time(), session.elapsed(), session.comment());
        look.use = budget_use(budget_, day, used);
    } catch (const Exception& error) {
        look.error = error.message();
        return look;
    } catch (const std::exception& error) {
        look.error = error.what();
        return look;
    }
    const TBudgetUse& use = *look.use;
    if (session.running() && use.budget > 0 &&
        cycle_counts(use.cycle, patterns_, session.start_time(), session.comment())) {
        // The level is reached at the first whole second whose percent, rounded down, is it.
        for (const int level : budget_.warn) {
            // Rounds up: 80 percent of 3601 seconds gives 288179 / 100 = 2881, while 2880 seconds
            // would still be 79 percent.
            const int64_t reached_at = (static_cast<int64_t>(level) * use.budget + 99) / 100;
            // The first level above the use ends the search, so it is the nearest one only if the
            // levels ascend.
            if (reached_at > use.used) {
                next_level_in_ = reached_at - use.used;
                break;
            }
        }
    }
    if (use.used_minutes() != line_used_ || use.budget != line_budget_ ||
        use.cycle.first != line_cycle_) {
        line_ = budget_line(use, settings_);
        line_used_ = use.used_minutes();
        line_budget_ = use.budget;
        line_cycle_ = use.cycle.first;
    }
    look.line = line_;
    // The same day and seconds as at the last look tell nothing new (the idle ticks).
    if (started || use.cycle.first != looked_cycle_ || use.used != looked_used_) {
        looked_cycle_ = use.cycle.first;
        looked_used_ = use.used;
        look.notice = notices_.due(use, budget_.warn, started);
    }
    // Compared with the last one said, so a lasting failure is not repeated at every tick.
    if (notices_.record_error() != record_error_) {
        record_error_ = notices_.record_error();
        look.record_error = record_error_;
    }
    return look;
}

TBudgetUse budget_use_of(const TBudgetSettings& budget, const TSessionState& state,
                         TPeriodTotals& totals, const TClock& clock) {
    const TDateTime day = today(clock);
    // TDateTime counts days, so 43200 seconds become 0.5; the cast keeps the fraction.
    const TDateTime elapsed = static_cast<double>(state.elapsed) / 86400;
    const int64_t used = cycle_used(totals.sum_cycle(), billing_cycle(day, budget.cycle_start),
                                    comment_patterns(budget.connections), state.running,
                                    now(clock) - elapsed, elapsed, ansi_from_utf8(state.comment));
    return budget_use(budget, day, used);
}

}  // namespace tvl
