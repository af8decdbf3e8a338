#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// Days since 30 December 1899 0:00 (day 0, a Saturday); the fraction is the local time of
// day. Durations are held the same way: one second is 1/86400.
using TDateTime = double;

inline constexpr double kMSecsPerDay = 86400000.0;

struct TDateParts {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
};

struct TTimeParts {
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;
};

// 28 to 31; month 1 to 12.
int days_in_month(int year, int month);

// Years 1 to 9999; false for a day that does not exist.
bool try_encode_date(int year, int month, int day, TDateTime& result);
TDateTime encode_time(int hour, int minute, int second, int millisecond);

// Both round the value to the millisecond first, so a sum of many seconds shows whole ones.
TDateParts decode_date(TDateTime value);
TTimeParts decode_time(TDateTime value);

// 1 for Sunday to 7 for Saturday.
int weekday_number(TDateTime value);

TDateTime now(const TClock& clock);
TDateTime today(const TClock& clock);

// The date part in the short date format.
std::string format_date(TDateTime value, const TRegionalSettings& settings);
// The time of day in the long time format: whole days and milliseconds do not show.
std::string format_time(TDateTime value, const TRegionalSettings& settings);
// A duration as the log and the panels show it: the whole hours in at least two digits, then
// minutes and seconds in two, joined by the time separator, never an AM/PM text ("00:48:10",
// "25:00:00"), whatever the long time format.
std::string format_duration(TDateTime value, const TRegionalSettings& settings);

// Numbers joined by the date separator in the order of the short date format, blanks before
// each; a year of one or two digits lies in current_year's century, a missing one is
// current_year. Raises EConvertError "'<text>' ist kein gültiges Datum".
TDateTime parse_date(std::string_view text, const TRegionalSettings& settings, int current_year);
// Hours, optionally minutes and seconds, joined by the time separator, with an optional AM/PM
// text before or after; hours below 24, minutes and seconds below 60. Raises EConvertError
// "'<text>' ist keine gültige Zeit".
TDateTime parse_time(std::string_view text, const TRegionalSettings& settings);
// What parse_time reads, and hours of 24 and more where no AM/PM text is given: reads back
// every text format_duration writes, and the time-of-day texts that logs of earlier versions
// hold ("12:48:10 AM", "0:0:1"). Same error as parse_time.
TDateTime parse_duration(std::string_view text, const TRegionalSettings& settings);

}  // namespace tvl
