// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogEintrag.h"

#include <algorithm>
#include <array>

namespace tvl {

std::string_view weekday_abbreviation(int weekday_number) {
    static constexpr std::array<std::string_view, 7> kTag = {"So.", "Mo.", "Di.", "Mi.",
                                                             "Do.", "Fr.", "Sa."};
    return kTag.at(static_cast<size_t>(weekday_number - 1));
}

TLogEintrag make_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                           const std::string& comment, const TRegionalSettings& settings) {
    return {std::string(weekday_abbreviation(weekday_number(start_time))),
            format_date(start_time, settings),
            format_time(start_time, settings),
            format_time(stop_time, settings),
            format_duration(elapsed, settings),
            comment};
}

std::string log_line(const TLogEintrag& entry) {
    std::string line;
    line.reserve(entry.Tag.size() + entry.Datum.size() + entry.Startzeit.size() +
                 entry.Stoppzeit.size() + entry.Dauer.size() + entry.Kommentar.size() + 5);
    for (const std::string* field :
         {&entry.Tag, &entry.Datum, &entry.Startzeit, &entry.Stoppzeit, &entry.Dauer}) {
        line += *field;
        line += ';';
    }
    // The comment is free text (a connection's name, whatever its source): a CR or LF in it would
    // add a line of its own making, a NUL or a Ctrl+Z end the file for every reader.
    const size_t comment = line.size();
    line += entry.Kommentar;
    std::replace_if(
        line.begin() + static_cast<std::ptrdiff_t>(comment), line.end(),
        [](char c) { return c == '\r' || c == '\n' || c == '\0' || c == '\x1A'; }, ' ');
    return line;
}

}  // namespace tvl
