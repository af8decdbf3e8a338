#pragma once

#include <string>

#include "log/DateTime.h"
#include "log/TextFile.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl::test {

enum class TPeriod { today, month, total };

// The period totals the plain way, the yardstick for TPeriodTotals: every call opens the log,
// works on every line from the first to the last through TTextFile, cutting the fields with
// the first ";" of the rest, and closes it. Nothing is remembered and nothing is clever.
namespace full_read {

// The rest becomes the text after the first ";"; without one it stays.
inline void drop_field(std::string& rest) {
    const size_t semicolon = rest.find(';');
    if (semicolon != std::string::npos) {
        rest.erase(0, semicolon + 1);
    }
}

// The text before the first ";"; without one the empty text.
inline std::string take_field(const std::string& rest) {
    const size_t semicolon = rest.find(';');
    return semicolon == std::string::npos ? std::string() : rest.substr(0, semicolon);
}

inline TDateTime sum(TPeriod period, const std::string& log_file, const TRegionalSettings& settings,
                     const TClock& clock) {
    if (!file_exists(log_file)) {
        return 0;
    }
    TTextFile file;
    file.reset(log_file);
    TDateTime sum = 0;
    std::string line;
    do {
        file.read_line(line);
        if (line.empty()) {
            continue;  // a blank line holds no session
        }
        std::string rest = line;
        if (period == TPeriod::total) {
            for (int i = 0; i < 4; ++i) {
                drop_field(rest);
            }
        } else {
            drop_field(rest);
            const std::string datum = take_field(rest);
            drop_field(rest);
            if (period == TPeriod::today) {
                if (datum != format_date(now(clock), settings)) {
                    continue;
                }
            } else {
                const TDateParts current = decode_date(now(clock));
                const TDateParts date = decode_date(parse_date(datum, settings, current.year));
                if (date.month != current.month || date.year != current.year) {
                    continue;
                }
            }
            drop_field(rest);
            drop_field(rest);
        }
        sum += parse_duration(take_field(rest), settings);
    } while (!file.eof());
    file.close();
    return sum;
}

}  // namespace full_read
}  // namespace tvl::test
