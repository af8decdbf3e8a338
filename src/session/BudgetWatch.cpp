// SPDX-License-Identifier: GPL-3.0-or-later
#include "BudgetWatch.h"

#include <exception>

namespace tvl {

TBudgetWatch::TBudgetWatch(const TBudgetSettings& budget, std::string record_file,
                           TPeriodTotals& totals, const TClock& clock)
    : budget_(budget),
      patterns_(comment_patterns(budget.connections)),
      totals_(totals),
      clock_(clock),
      notices_(std::move(record_file)) {
    if (active()) {
        totals_.set_billing_cycle(budget_.cycle_start, patterns_);
    }
}

TBudgetWatch::TLook TBudgetWatch::look(const TSessionControl& session) {
    TLook look;
    if (!active()) {
        return look;
    }
    // A new session: none ran at the last look, or another one (a switch within one tick).
    const bool started = session.running() && (!saw_running_ || session.start_time() != session_);
    saw_running_ = session.running();
    session_ = session.start_time();
    try {
        const TDateTime day = today(clock_);
        const int64_t used = cycle_used(
            totals_.sum_cycle(), billing_cycle(day, budget_.cycle_start), patterns_,
            session.running(), session.start_time(), session.elapsed(), session.comment());
        look.use = budget_use(budget_, day, used);
    } catch (const std::exception&) {
        return look;
    }
    look.notice = notices_.due(*look.use, budget_.warn, started);
    if (notices_.record_error() != record_error_) {
        record_error_ = notices_.record_error();
        look.record_error = record_error_;
    }
    return look;
}

}  // namespace tvl
