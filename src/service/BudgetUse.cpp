// SPDX-License-Identifier: GPL-3.0-or-later
#include "BudgetUse.h"

#include <algorithm>

namespace tvl {

// Adds a session that is still running to the seconds already logged, then leaves the verdict to
// budget_use.
TBudgetUse budget_use_with_running(const TBudgetSettings& budget,
                                   const std::vector<std::string>& patterns, TDateTime today,
                                   int64_t logged, const std::optional<TRunningPart>& running) {
    int64_t used = logged;
    if (running) {
        const TBillingCycle cycle = billing_cycle(today, budget.cycle_start);
        // The end is exclusive: a start on cycle.first counts with its whole elapsed time, one on
        // cycle.next not at all, since that day opens the following cycle.
        const bool in_cycle = running->start_day >= cycle.first && running->start_day < cycle.next;
        const bool counted =
            patterns.empty() || std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) {
                return shell_pattern_matches(p, running->comment);
            });
        if (in_cycle && counted) {
            used += running->elapsed;
        }
    }
    return budget_use(budget, today, used);
}

}  // namespace tvl
