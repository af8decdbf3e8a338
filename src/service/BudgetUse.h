// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/Budget.h"
#include "log/DateTime.h"
#include "platform/SettingsFile.h"

namespace tvl {

// A session that runs while the budget is looked at.
struct TRunningPart {
    TDateTime start_day = 0;  // the date it began
    std::string comment;      // Windows-1252, as the log will hold it
    int64_t elapsed = 0;      // seconds
};

// The budget's use today: logged, the seconds the log holds for today's cycle (matching
// connections only), and the running session when it began in that cycle and its comment is
// one the budget counts (patterns: comment_patterns of the settings; none counts every one).
TBudgetUse budget_use_with_running(const TBudgetSettings& budget,
                                   const std::vector<std::string>& patterns, TDateTime today,
                                   int64_t logged, const std::optional<TRunningPart>& running);

}  // namespace tvl
