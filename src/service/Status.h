// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "log/PeriodTotals.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"
#include "session/BudgetWatch.h"
#include "session/SessionState.h"

namespace tvl {

// Asks the program that holds the log's lock for its state on the socket it recorded in the lock
// file. Nothing when no program holds the log, or the holder does not answer within a second.
std::optional<TSessionState> ask_holder(const std::string& log_file);
// Tells the log's holder that [budget] of the settings changed; whether it took it (false too
// when nobody holds the log).
bool tell_holder_budget_changed(const std::string& log_file);

// "tvl-service status": the state of the log's holder, or with none the log's own totals (no
// session running), as one line (json: one JSON object) on out. follow keeps asking once a second
// and prints a line only when it differs from the last; it ends when out can take no more, or at
// once when the reader of out_fd (out's descriptor; -1 none) goes.
// The JSON object also holds "budget": the hour budget of [budget] in config_file as budget_json
// gives it, or null when none is set, the section does not read, or the log does not. An error
// is one line on stderr that begins with program, the name the call was made by.
int run_status(const std::string& log_file, const std::string& config_file, bool json, bool follow,
               const TRegionalSettings& settings, const TClock& clock, std::ostream& out,
               int out_fd = -1, std::string_view program = "tvl-service");

}  // namespace tvl
