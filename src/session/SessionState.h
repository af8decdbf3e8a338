// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SessionControl.h"
#include "log/PeriodTotals.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// What a status bar asks of the program that holds the log: whether a session runs, its comment
// and seconds, and the panels' today, this month and total, each with the running session in.
// Idle, comment and elapsed are empty and 0. Seconds are whole; a total that cannot be read (a line
// of the log that does not) is -1.
struct TSessionState {
    bool running = false;
    std::string comment;  // UTF-8
    int64_t elapsed = 0;
    int64_t today = 0;
    int64_t month = 0;
    int64_t total = 0;
    bool operator==(const TSessionState&) const = default;
};

// The state as the panels show it, at this moment: each total with the running session added.
TSessionState session_state(const TSessionControl& session, TPeriodTotals& totals);
// The state of a log that nobody holds: no session runs.
TSessionState idle_state(TPeriodTotals& totals);

// The request on the holder's socket and its answer, one line each:
// "state <running 0|1> <elapsed> <today> <month> <total> <comment>\n".
inline constexpr std::string_view kStateRequest = "state\n";
// "tvl budget" changed [budget] of the settings: the holder reads it again and answers "ok\n".
inline constexpr std::string_view kBudgetRequest = "budget\n";
inline constexpr std::string_view kBudgetAnswer = "ok\n";
std::string state_answer(const TSessionState& state);
std::optional<TSessionState> read_state_answer(std::string_view line);

// One line for a status bar: "● 01:23:45 DFÜ: Firma VPN" while a session runs, else
// "○ heute 02:10:00"; durations as the panels show them.
std::string status_text(const TSessionState& state, const TRegionalSettings& settings);
// The same as one JSON object: running, comment, elapsed, today, month, total (seconds).
std::string status_json(const TSessionState& state);

}  // namespace tvl
