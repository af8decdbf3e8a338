// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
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
// Day and month alone, in the short date format's order, widths and separator: the year goes with
// the separator that joins it to them, but a dot after a number stays, since it marks that number
// ("31.12." of dd.MM.yyyy, "31/12" of dd/MM/yy, "12/31" of MM/dd/yyyy, "12-31" of yyyy-MM-dd).
std::string format_day_and_month(TDateTime value, const TRegionalSettings& settings);
// The time of day in the long time format: whole days and milliseconds do not show.
std::string format_time(TDateTime value, const TRegionalSettings& settings);
// A duration as the log and the panels show it: the whole hours in at least two digits, then
// minutes and seconds in two, joined by the time separator, never an AM/PM text ("00:48:10",
// "25:00:00"), whatever the long time format.
std::string format_duration(TDateTime value, const TRegionalSettings& settings);

// Numbers joined by the date separator in the order of the short date format, blanks before
// each; a year of one or two digits takes the century that puts the date not after today (99
// read in 2026 is 1999, 26 is 2026 up to today and 1926 after it), a missing one is today's
// year. Nothing for a text that does not read.
std::optional<TDateTime> try_parse_date(std::string_view text, const TRegionalSettings& settings,
                                        TDateTime today);
// A year alone says nothing of the century rule: today is a date.
std::optional<TDateTime> try_parse_date(std::string_view text, const TRegionalSettings& settings,
                                        int) = delete;
// Hours, optionally minutes and seconds, joined by the time separator, with an optional AM/PM
// text before or after; hours below 24, minutes and seconds below 60. Nothing for a text that
// does not read.
std::optional<TDateTime> try_parse_time(std::string_view text, const TRegionalSettings& settings);
// What try_parse_time reads, and hours of 24 and more where no AM/PM text is given: reads back
// every text format_duration writes, and the time-of-day texts that logs of earlier versions
// hold ("12:48:10 AM", "0:0:1").
std::optional<TDateTime> try_parse_duration(std::string_view text,
                                            const TRegionalSettings& settings);

// The same, raising EConvertError "'<text>' ist kein gültiges Datum" (invalid_date_text) or
// "'<text>' ist keine gültige Zeit" (invalid_time_text) where a person gave the text. The readers
// of a log use the forms above: a log may hold a million lines that do not read, and an
// exception for each would cost fifty times what the lines that read cost.
TDateTime parse_date(std::string_view text, const TRegionalSettings& settings, TDateTime today);
TDateTime parse_date(std::string_view text, const TRegionalSettings& settings, int) = delete;
TDateTime parse_time(std::string_view text, const TRegionalSettings& settings);
TDateTime parse_duration(std::string_view text, const TRegionalSettings& settings);

// The order of the day and the month in a date like 02/01/2026.
enum class TSlashOrder : uint8_t { month_first, day_first };

// The one rule by which every reader takes a log's Datum, Startzeit, Stoppzeit and Dauer. A text
// is read in the current regional settings' form first (so a log of this system costs what it
// always did), then in the other forms a log of this program can hold: dd.MM.yyyy and
// dd-MM-yyyy (day first), yyyy-MM-dd, yyyy.MM.dd and yyyy/MM/dd (a year of three or four digits
// first), slash dates in either order; years of two or four digits; times and durations with
// ":" or "." and the settings' or English AM/PM texts, on a 12- or a 24-hour clock. A year of one
// or two digits takes the century that puts the date not after today, as parse_date does.
//
// A slash date of two numbers up to 12 is ambiguous (02/01/2026). One object reads one file from
// its first line: its slash dates take the current settings' order (month first where they have
// no slash dates) unless a slash date of the file reads only in the other order (a first number
// above 12): then the other order holds for the whole file, and a date that reads only in the
// first order still reads in it. When that turn comes after an ambiguous date was read the old
// way, read_again() says so: the file must be read once more by an object that starts in the
// new order.
class TLogReading {
public:
    TLogReading(const TRegionalSettings& settings, TDateTime today);
    TLogReading(const TRegionalSettings& settings, TDateTime today, TSlashOrder start);

    // The order a file's slash dates take until one of them says otherwise.
    static TSlashOrder default_order(const TRegionalSettings& settings);

    bool try_date(std::string_view text, TDateTime& date);
    bool try_time(std::string_view text, TDateTime& time) const;
    bool try_duration(std::string_view text, TDateTime& duration) const;
    // The same, raising parse_date's or parse_time's EConvertError for a text that reads in no
    // form.
    TDateTime date(std::string_view text);
    TDateTime time(std::string_view text) const;
    TDateTime duration(std::string_view text) const;

    TSlashOrder slash_order() const { return order_; }
    bool read_again() const { return read_again_; }
    TDateTime today() const { return today_; }

private:
    bool slash_date(const long long* n, const int* digits, TDateTime& date);

    TRegionalSettings settings_;  // a copy: a reading may outlive the record it was given
    TDateTime today_;
    TSlashOrder order_;
    bool turned_;  // the order is no longer the first one: it turns no more
    bool ambiguous_read_ = false;
    bool read_again_ = false;
    // The current settings' date form: where day, month and year stand among three numbers.
    int day_at_ = 0;
    int month_at_ = 1;
    int year_at_ = 2;
    bool slash_form_ = false;  // the settings' own dates are slash dates, the year last
    int today_year_ = 0;
};

}  // namespace tvl
