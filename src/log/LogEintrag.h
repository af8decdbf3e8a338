// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "DateTime.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// One log entry: six texts, written as one line of the log file in this order, each followed
// by ";" but the last. Kommentar comes last because it may hold ";" itself.
struct TLogEintrag {
    std::string Tag;  // weekday of the start, always three characters ("Mo.")
    std::string Datum;
    std::string Startzeit;
    std::string Stoppzeit;
    std::string Dauer;
    std::string Kommentar;
};

// What a session started by a connection has before the connection's name in Kommentar: "DFÜ: "
// in Windows-1252.
inline constexpr std::string_view kDialUpPrefix = "DF\xDC: ";

// "So." for 1 (Sunday) to "Sa." for 7.
std::string_view weekday_abbreviation(int weekday_number);

// The entry of a session: Tag, Datum and Startzeit from its start, Stoppzeit from stop_time,
// Dauer from the counted elapsed time, Kommentar unchanged.
TLogEintrag make_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                           const std::string& comment, const TRegionalSettings& settings);

// The entry as its line, without the line end. CR, LF, NUL and Ctrl+Z in Kommentar become blanks,
// so that a comment can neither add a line nor end the file.
std::string log_line(const TLogEintrag& entry);

}  // namespace tvl
