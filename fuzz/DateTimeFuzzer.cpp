// SPDX-License-Identifier: GPL-3.0-or-later
// The date, time and duration parsers under several regional settings: a text either reads
// or raises EConvertError with exactly the German text naming it; whatever the formatters
// write reads back to the value written.
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "log/DateTime.h"
#include "log/Errors.h"

namespace {

using namespace tvl;
using fuzz::broken;
using fuzz::shown;

enum class TKind { date, time, duration };

std::string error_text(TKind kind, const std::string& text) {
    return kind == TKind::date ? "'" + text + "' ist kein g\xFCltiges Datum"
                               : "'" + text + "' ist keine g\xFCltige Zeit";
}

// The value read, or false after checking the error's text.
template <class TParse>
bool reads(TKind kind, const std::string& text, TParse parse, TDateTime& value) {
    try {
        value = parse(text);
        return true;
    } catch (const EConvertError& error) {
        if (error.message() != error_text(kind, text)) {
            broken("error " + shown(error.message()) + " for " + shown(text));
        }
        return false;
    }
}

long long whole_seconds(TDateTime value) {
    return std::llround(value * 86400.0);
}

// The last day of a year: every date of its century up to then lies not after it, so a
// two-digit year of that century reads back as itself.
TDateTime last_day_of(int year) {
    TDateTime day = 0;
    if (!try_encode_date(year, 12, 31, day)) {
        broken("no last day of " + std::to_string(year));
    }
    return day;
}

// A date written under the settings reads back as itself, the reader's today lying at or after
// it within its century.
void date_reads_back(TDateTime date, const TRegionalSettings& settings, TDateTime today) {
    const std::string text = format_date(date, settings);
    TDateTime back = 0;
    if (!reads(
            TKind::date, text, [&](const std::string& t) { return parse_date(t, settings, today); },
            back)) {
        broken("written date " + shown(text) + " does not read under " +
               shown(settings.short_date_format));
    }
    const TDateParts want = decode_date(date);
    const TDateParts got = decode_date(back);
    // A pattern of two-digit years writes any year as one of the century up to today.
    const bool two_digits = settings.short_date_format.find("yyy") == std::string::npos;
    const bool same_year = two_digits ? got.year % 100 == want.year % 100 && back <= today &&
                                            got.year + 100 >= decode_date(today).year
                                      : got.year == want.year;
    if (!same_year || got.month != want.month || got.day != want.day) {
        broken("date " + shown(text) + " reads back as another");
    }
}

// A time of day written as part of a date-time reads back as that time of day. Before 30
// December 1899 the value is negative and its fraction counts the other way (date - time).
void time_reads_back(TDateTime date, TDateTime time, const TRegionalSettings& settings) {
    const std::string text = format_time(date < 0 ? date - time : date + time, settings);
    TDateTime back = 0;
    if (!reads(
            TKind::time, text, [&](const std::string& t) { return parse_time(t, settings); },
            back)) {
        broken("written time " + shown(text) + " does not read under " +
               shown(settings.long_time_format));
    }
    if (whole_seconds(back) != whole_seconds(time)) {
        broken("time " + shown(text) + " reads back as another");
    }
}

void duration_reads_back(long long seconds, const TRegionalSettings& settings) {
    const std::string text = format_duration(static_cast<double>(seconds) / 86400.0, settings);
    TDateTime back = 0;
    if (!reads(
            TKind::duration, text,
            [&](const std::string& t) { return parse_duration(t, settings); }, back)) {
        broken("written duration " + shown(text) + " does not read");
    }
    if (whole_seconds(back) != seconds) {
        broken("duration " + shown(text) + " of " + std::to_string(seconds) + " s reads back as " +
               std::to_string(whole_seconds(back)) + " s");
    }
}

// Whatever a text reads as, written again, reads back.
void parse_any_text(fuzz::TFuzzInput& input) {
    const TRegionalSettings& settings = fuzz::settings_for(input.byte());
    const TDateTime today = last_day_of(1900 + input.byte() * 2);
    const std::string text = input.rest();
    TDateTime value = 0;
    if (reads(
            TKind::date, text, [&](const std::string& t) { return parse_date(t, settings, today); },
            value)) {
        date_reads_back(value, settings, today);
    }
    if (reads(
            TKind::time, text, [&](const std::string& t) { return parse_time(t, settings); },
            value)) {
        if (value < 0 || value >= 1) {
            broken("time " + shown(text) + " is not a time of day");
        }
        time_reads_back(0, value, settings);
    }
    if (reads(
            TKind::duration, text,
            [&](const std::string& t) { return parse_duration(t, settings); }, value)) {
        // Beyond some thousand years there is nothing the program would write.
        if (value < 1.0e6) {
            duration_reads_back(whole_seconds(value), settings);
        }
    }
}

// A date-time and a duration from the bytes, written and read back.
void write_and_read(fuzz::TFuzzInput& input, const TRegionalSettings& settings) {
    const int year = static_cast<int>(input.number(2) % 9999) + 1;
    const int month = input.byte() % 12 + 1;
    const int day = input.byte() % days_in_month(year, month) + 1;
    const int hour = input.byte() % 24;
    const int minute = input.byte() % 60;
    const int second = input.byte() % 60;
    const long long duration = input.number(4) % (100000LL * 3600);  // up to 100000 hours
    TDateTime date = 0;
    if (!try_encode_date(year, month, day, date)) {
        broken("a real date does not encode");
    }
    date_reads_back(date, settings, last_day_of(year / 100 * 100 + 99));
    time_reads_back(date, encode_time(hour, minute, second, 0), settings);
    duration_reads_back(duration, settings);
}

// Settings translated from a locale's strftime formats: a translation that is given at all
// must write texts that read back.
void translated_formats(fuzz::TFuzzInput& input) {
    static const char* const kMarkers[][2] = {
        {"", ""}, {"AM", "PM"}, {"vorm.", "nachm."}, {"a.m.", "p.m."}, {"AM", ""}};
    const auto& markers = kMarkers[input.byte() % 5];
    const std::string d_fmt = input.text();
    const std::string t_fmt = input.text();
    const TRegionalSettings settings =
        regional_settings_from_posix(d_fmt, t_fmt, "%I:%M:%S %p", markers[0], markers[1]);
    write_and_read(input, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TFuzzInput input(data, size);
    switch (input.byte() % 3) {
        case 0: parse_any_text(input); break;
        case 1: write_and_read(input, fuzz::settings_for(input.byte())); break;
        default: translated_formats(input); break;
    }
    return 0;
}
