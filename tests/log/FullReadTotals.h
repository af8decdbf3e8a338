// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/TextFile.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl::test {

enum class TPeriod { today, month, total };

// The period totals the plain way, the yardstick for TPeriodTotals: every call reads the log
// twice through TTextFile, once for the order of its slash dates and once for the sum, cutting
// the fields with the first ";" of the rest. Nothing is remembered and nothing is clever.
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

// The Datum of a line, as the totals cut it: the second field, empty with fewer separators.
inline std::string datum_of(const std::string& line) {
    std::string rest = line;
    drop_field(rest);
    return take_field(rest);
}

// A field of a line that does not read, for for_each_line to name with its line.
struct TUnread {
    TLineFault fault;
    std::string field;
};

// Every line of the file as the totals see it, one after the other, with its number: a line of
// blanks and tabs alone (an empty one too) and one longer than any session are none. A line that
// does not read fails with its number before the error.
template <typename Work>
void for_each_line(const std::string& log_file, Work work) {
    TTextFile file;
    file.reset(log_file);
    std::string line;
    int64_t number = 0;
    do {
        file.read_line(line);
        ++number;
        if (line.find_first_not_of(" \t") != std::string::npos) {
            try {
                work(line);
            } catch (const TUnread& unread) {
                throw EConvertError(line_error_text(number, line, unread.fault, unread.field));
            }
        }
    } while (!file.eof());
    file.close();
}

inline TDateTime sum(TPeriod period, const std::string& log_file, const TRegionalSettings& settings,
                     const TClock& clock) {
    if (!file_exists(log_file)) {
        return 0;
    }
    // First the order of the file's slash dates, from all of them; then the sum in that order.
    TLogReading order(settings, today(clock));
    for_each_line(log_file, [&](const std::string& line) {
        TDateTime ignored = 0;
        order.try_date(datum_of(line), ignored);
    });
    TLogReading reading(settings, today(clock), order.slash_order());
    TDateTime sum = 0;
    for_each_line(log_file, [&](const std::string& line) {
        std::string rest = line;
        if (period == TPeriod::total) {
            for (int i = 0; i < 4; ++i) {
                drop_field(rest);
            }
        } else {
            drop_field(rest);
            const std::string datum = take_field(rest);
            drop_field(rest);
            TDateTime date = 0;
            if (period == TPeriod::today) {
                if (!reading.try_date(datum, date) || date != today(clock)) {
                    return;
                }
            } else {
                const TDateParts current = decode_date(now(clock));
                if (!reading.try_date(datum, date)) {
                    throw TUnread{TLineFault::date, datum};
                }
                const TDateParts parts = decode_date(date);
                if (parts.month != current.month || parts.year != current.year) {
                    return;
                }
            }
            drop_field(rest);
            drop_field(rest);
        }
        const std::string dauer = take_field(rest);
        TDateTime value = 0;
        if (!reading.try_duration(dauer, value)) {
            throw TUnread{TLineFault::time, dauer};
        }
        sum += value;
    });
    return sum;
}

}  // namespace full_read
}  // namespace tvl::test
