// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Eventually.h"
#include "log/Errors.h"

namespace tvl {
namespace {

// Pins the conversion between TDateTime day numbers and text: encoding and decoding, the formats
// of several locales, the strict parsers and the more tolerant TLogReading. The helper functions
// build the settings, and the tables pair a value with its text. date_of supplies expected values
// through the encoder under test, so the day numbers written out in the first test are what anchor
// the others. Date readers are handed today's date, which keeps results independent of the day the
// tests run. TLogReading carries its slash order from one date to the next, so a table case starts
// with a new one.
TDateTime date_of(int year, int month, int day) {
    TDateTime value = 0;
    EXPECT_TRUE(try_encode_date(year, month, day, value)) << year << "-" << month << "-" << day;
    return value;
}

// The default settings serve as the German ones: the tables below expect 25.12.2000 and 20:15:03
// from them, so a changed default shows up as failures here.
TRegionalSettings german() {
    return default_regional_settings();
}

// The hour as h together with tt gives the 12-hour clock: 20:15:03 is written as 8:15:03 PM, and
// five past midnight as 12:05:09 AM, never with hour 0.
TRegionalSettings american() {
    TRegionalSettings s;
    s.short_date_format = "M/d/yyyy";
    s.date_separator = '/';
    s.long_time_format = "h:mm:ss tt";
    s.time_separator = ':';
    s.time_am_string = "AM";
    s.time_pm_string = "PM";
    return s;
}

// The date pattern has blanks inside and a dot at its end, so reading a written date back needs a
// parser that takes both. The time separator stays at the struct's default, which the tests expect
// to be a colon.
TRegionalSettings hungarian() {
    TRegionalSettings s;
    s.short_date_format = "yyyy. MM. dd.";
    s.date_separator = '.';
    s.long_time_format = "H:mm:ss";
    return s;
}

// The dot separates times here as it does dates. This makes the strict parse_time refuse 00:00:01
// under these settings, while TLogReading still takes colon times.
TRegionalSettings finnish() {
    TRegionalSettings s;
    s.short_date_format = "d.M.yyyy";
    s.long_time_format = "H.mm.ss";
    s.time_separator = '.';
    return s;
}

TEST(DateTime, DayNumbersAndWeekdays) {
    struct Case {
        int year, month, day;
        double number;
        int weekday;
    };
    // Weekdays run from 1 for Sunday to 7 for Saturday. They follow from the day number modulo 7,
    // with remainder 0 counted as 7: 36884 leaves 1, a Sunday, and 61 leaves 5, a Thursday. The
    // last case holds the rule for negative numbers too.
    const Case cases[] = {
        {1899, 12, 30, 0, 7},  // day 0 is a Saturday
        {1899, 12, 31, 1, 1},     {1900, 3, 1, 61, 5},
        {2000, 2, 29, 36585, 3},  {2000, 12, 24, 36884, 1},  // Sunday
        {2000, 12, 25, 36885, 2},                            // Monday
        {2026, 12, 16, 46372, 4}, {1, 1, 1, -693593, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(date_of(c.year, c.month, c.day), c.number) << c.year << "-" << c.month;
        // Before day 0 the time of day counts away from zero, as the date format defines.
        const TDateTime evening = c.number < 0 ? c.number - 0.75 : c.number + 0.75;
        // For 1 January of year 1 the value is -693593.75, which is 18:00 on that day. The day is
        // the whole part cut toward zero; rounding down would give -693594, the day before.
        const TDateParts parts = decode_date(evening);
        EXPECT_EQ(parts.year, c.year);
        EXPECT_EQ(parts.month, c.month);
        EXPECT_EQ(parts.day, c.day);
        EXPECT_EQ(weekday_number(evening), c.weekday) << c.year << "-" << c.month;
    }
    TDateTime ignored = 0;
    // An impossible date is refused through the return value and not rolled over: 29 February 2001
    // must not turn into 1 March. A five-digit year is out of range.
    EXPECT_FALSE(try_encode_date(2001, 2, 29, ignored));
    EXPECT_FALSE(try_encode_date(2000, 13, 1, ignored));
    EXPECT_FALSE(try_encode_date(10000, 1, 1, ignored));
}

TEST(DateTime, NowComesFromTheClock) {
    struct TFixed final : TClock {
        TSystemTime local_now() const override { return {2000, 12, 25, 20, 15, 3, 500}; }
        std::chrono::milliseconds monotonic_now() const override { return {}; }
    } clock;
    // The clock's fields become the day number plus the fraction of the day, milliseconds
    // included, while today gives the bare day number. That one is whole and can be compared
    // exactly, as callers do when they match a log's date against today.
    EXPECT_DOUBLE_EQ(now(clock), 36885 + encode_time(20, 15, 3, 500));
    EXPECT_EQ(today(clock), 36885);
}

// Sessions are timed by the system's monotonic clock (CLOCK_MONOTONIC, on Windows the unbiased
// interrupt time): it is read, and it goes on and never back.
TEST(DateTime, TheSystemsMonotonicClockGoesOnAndNeverBack) {
    const TSystemClock clock;
    const std::chrono::milliseconds first = clock.monotonic_now();
    EXPECT_GT(first.count(), 0);
    std::chrono::milliseconds last = first;
    bool back = false;
    // The clock counts whole milliseconds, so two readings in a row may be equal. The test
    // therefore polls until one is greater than the first, for at most five seconds.
    EXPECT_TRUE(test::eventually(
        [&] {
            const std::chrono::milliseconds now = clock.monotonic_now();
            // Once set, the flag stays set: a step back between any two polls is kept even if
            // later readings rise again. As last starts out as the first reading, the first poll
            // is compared as well.
            back = back || now < last;
            last = now;
            return now > first;
        },
        std::chrono::seconds(5)));
    EXPECT_FALSE(back);
}

TEST(DateTime, FormatsDates) {
    // Half a day is added to make it noon, so the cases with this value also show that the time of
    // day does not reach the date's text.
    const TDateTime christmas = date_of(2000, 12, 25) + 0.5;
    const TDateTime early = date_of(2003, 4, 5);
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* text;
    };
    // A single y writes the year without padding, 3 for 2003, where yy writes 03. Text in single
    // quotes is copied without the quotes, so the d of 'de' must not be taken for a day.
    const Case cases[] = {
        {"dd.MM.yyyy", christmas, "25.12.2000"},
        {"dd.MM.yyyy", early, "05.04.2003"},
        {"d.M.yyyy", early, "5.4.2003"},
        {"MM/dd/yy", early, "04/05/03"},
        {"yyyy-MM-dd", early, "2003-04-05"},
        {"yyyy. MM. dd.", early, "2003. 04. 05."},
        {"y/M/d", early, "3/4/5"},
        {"dd 'de' MM", early, "05 de 04"},
    };
    for (const Case& c : cases) {
        TRegionalSettings s;
        s.short_date_format = c.pattern;
        EXPECT_EQ(format_date(c.value, s), c.text) << c.pattern;
    }
}

// Day and month without the year, as the short date has them: the year's separator goes with
// it, a dot that marks a number stays.
TEST(DateTime, FormatsDayAndMonthInTheShortDatesOrder) {
    const TDateTime early = date_of(2003, 4, 5);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // The separator rule shows best in d/y/M: the year leaves with one of its two slashes, giving
    // 5/4 and not 5//4. In dd.MM.yyyy the dot after the month belongs to the number and stays,
    // giving 05.04. with its final dot. A pattern without a year comes out complete.
    const Case cases[] = {
        {"dd.MM.yyyy", "05.04."}, {"d.M.yyyy", "5.4."},         {"dd/MM/yy", "05/04"},
        {"M/d/yyyy", "4/5"},      {"MM/dd/yy", "04/05"},        {"yyyy-MM-dd", "04-05"},
        {"yyyy/MM/dd", "04/05"},  {"yyyy. MM. dd.", "04. 05."}, {"d. M. yyyy", "5. 4."},
        {"dd-MM-yyyy", "05-04"},  {"dd 'de' MM", "05 de 04"},   {"d/y/M", "5/4"},
    };
    for (const Case& c : cases) {
        TRegionalSettings s;
        s.short_date_format = c.pattern;
        EXPECT_EQ(format_day_and_month(early, s), c.text) << c.pattern;
    }
}

TEST(DateTime, FormatsTimesOfDayOnly) {
    // 999 milliseconds are the hardest case for cutting: rounding to the nearest second would show
    // 20:15:04.
    const TDateTime evening = 36885 + encode_time(20, 15, 3, 999);
    const TDateTime morning = encode_time(0, 5, 9, 0);
    struct Case {
        TRegionalSettings settings;
        TDateTime value;
        const char* text;
    };
    const Case cases[] = {
        {german(), evening, "20:15:03"},  // milliseconds do not show
        {german(), morning, "00:05:09"},
        {german(), 25.0 / 24, "01:00:00"},  // whole days drop off
        {american(), evening, "8:15:03 PM"},
        {american(), morning, "12:05:09 AM"},
        {american(), 0.5, "12:00:00 PM"},
        {finnish(), evening, "20.15.03"},
        {hungarian(), morning, "0:05:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_time(c.value, c.settings), c.text) << c.settings.long_time_format;
    }
}

TEST(DateTime, CountedSecondsShowWhole) {
    // A day of seconds added one by one drifts in the last bits; the texts must not.
    TDateTime sum = 0;
    // 3661 seconds are 1:01:01. If the sum ends a hair below that, plain cutting would show
    // 01:01:00. Together with the 999 millisecond case above, this means the formatter has to
    // absorb tiny errors without rounding up real fractions of a second.
    for (int i = 0; i < 3661; ++i) {
        sum += encode_time(0, 0, 1, 0);
    }
    EXPECT_EQ(format_time(sum, german()), "01:01:01");
    // The count goes on to 90000 seconds, which is 25 hours. The same sum then has two right
    // texts: format_time drops the whole day and shows 01:00:00, format_duration keeps it and
    // shows 25:00:00.
    for (int i = 3661; i < 86400 + 3600; ++i) {
        sum += encode_time(0, 0, 1, 0);
    }
    EXPECT_EQ(format_time(sum, german()), "01:00:00");
    EXPECT_EQ(format_duration(sum, german()), "25:00:00");
}

// As a time of day this pattern would write one second as 0:0:1. It is here to show that a
// duration takes only the separator from the settings and not the padding.
TRegionalSettings unpadded() {
    TRegionalSettings s;
    s.long_time_format = "H:m:s";
    return s;
}

TEST(DateTime, DurationsKeepTheirFullHoursAndNeverAClockText) {
    struct Case {
        TRegionalSettings settings;
        TDateTime value;
        const char* text;
    };
    // Hours have at least two digits and grow as needed, so 100 days become 2400 hours. The
    // settings contribute the separator alone, hence no AM or PM for the American cases.
    const Case cases[] = {
        {german(), encode_time(0, 48, 10, 0), "00:48:10"},
        // A 12-hour clock, an unpadded one, a locale without leading zeros: the same shape.
        {american(), encode_time(0, 48, 10, 0), "00:48:10"},
        {american(), encode_time(0, 1, 1, 0), "00:01:01"},
        {american(), encode_time(13, 0, 0, 0), "13:00:00"},
        {unpadded(), encode_time(0, 0, 1, 0), "00:00:01"},
        {hungarian(), encode_time(0, 48, 10, 0), "00:48:10"},
        {german(), 0.0, "00:00:00"},
        {german(), 1.0, "24:00:00"},
        {german(), 25.0 / 24 + encode_time(0, 0, 7, 0), "25:00:07"},
        {american(), 1.5, "36:00:00"},
        {finnish(), encode_time(0, 48, 10, 0), "00.48.10"},
        {finnish(), 100.0, "2400.00.00"},
    };
    for (const Case& c : cases) {
        const std::string text = format_duration(c.value, c.settings);
        EXPECT_EQ(text, c.text);
        // Each text must also read back under the settings that wrote it. The tolerance of 1e-9
        // days is about 0.09 milliseconds, far below the one second the text can show.
        EXPECT_NEAR(parse_duration(text, c.settings), c.value, 1e-9) << text;
    }
    // A time of day ends before 24:00:00, so a duration must go through parse_duration. Reading it
    // with parse_time would fail for sessions of a day or more.
    EXPECT_THROW(parse_time("25:00:00", german()), EConvertError);
}

TEST(DateTime, DurationsWrittenByEarlierVersionsStillRead) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        TDateTime value;
    };
    // parse_duration also takes the form of a clock time. Hour 12 with AM counts as 0, so 12:48:10
    // AM is a duration of 48 minutes and 10 seconds, and 1:00:00 PM is one of 13 hours.
    const Case cases[] = {
        {american(), "12:48:10 AM", encode_time(0, 48, 10, 0)},
        {american(), "1:00:00 PM", encode_time(13, 0, 0, 0)},
        {unpadded(), "0:0:1", encode_time(0, 0, 1, 0)},
        {hungarian(), "0:48:10", encode_time(0, 48, 10, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(parse_duration(c.text, c.settings), c.value, 1e-9) << c.text;
    }
}

// Monday, 15 June 2026: the day the readers take as today below.
TDateTime reading_day() {
    return date_of(2026, 6, 15);
}

TEST(DateTime, ParsesDates) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        int year, month, day;
    };
    // The number of digits decides what a year means: 7 and 03 are completed to 2007 and 2003,
    // while 0099 is the year 99. Without a year, today's is taken, with or without the final
    // separator.
    const Case cases[] = {
        {german(), "25.12.2000", 2000, 12, 25},
        {german(), "  5.4.2003", 2003, 4, 5},    // leading blanks
        {german(), "5 . 4 . 2003", 2003, 4, 5},  // blanks before each piece
        {german(), "5.4.03", 2003, 4, 5},        // two digits: not after today
        {german(), "5.4.7", 2007, 4, 5},
        {german(), "5.4.0099", 99, 4, 5},  // four digits are taken as they stand
        {german(), "5.4.", 2026, 4, 5},    // no year: today's
        {german(), "5.4", 2026, 4, 5},
        {german(), "29.2.2000 ", 2000, 2, 29},  // trailing blanks
        {american(), "12/25/2000", 2000, 12, 25},
        {american(), "12/25", 2026, 12, 25},
        {hungarian(), "2003. 04. 05.", 2003, 4, 5},
        {hungarian(), "04. 05.", 2026, 4, 5},  // month and day without the year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_date(c.text, c.settings, reading_day()), date_of(c.year, c.month, c.day))
            << "'" << c.text << "'";
        // try_parse_date returns an optional, and an empty one never equals a date, so this line
        // checks both that the text was read and what it was read as.
        EXPECT_EQ(try_parse_date(c.text, c.settings, reading_day()),
                  date_of(c.year, c.month, c.day))
            << "'" << c.text << "'";
    }
}

// A session's date is never in the future: a year of one or two digits takes the century that
// puts the date not after today.
TEST(DateTime, TwoDigitYearsNeverLandInTheFuture) {
    struct Case {
        const char* text;
        int year;
    };
    // With 15 June 2026 as today, 15.06.26 may still be 2026. 16.06.26 would be one day ahead and
    // so falls back a century to 1926, as does 1.1.27 to 1927. The comparison is made on the full
    // date and not on the year alone.
    const Case cases[] = {
        {"31.12.99", 1999},  // not 2099
        {"01.01.00", 2000}, {"29.02.00", 2000},
        {"14.12.25", 2025}, {"15.06.26", 2026},  // today itself
        {"16.06.26", 1926},                      // tomorrow's date is a hundred years old
        {"31.12.26", 1926}, {"1.1.27", 1927},
    };
    for (const Case& c : cases) {
        const TDateParts date = decode_date(parse_date(c.text, german(), reading_day()));
        EXPECT_EQ(date.year, c.year) << c.text;
        // The log reader has to follow the same century rule as parse_date, or the same line would
        // count for different years depending on who reads it.
        TLogReading reading(german(), reading_day());
        EXPECT_EQ(decode_date(reading.date(c.text)).year, c.year) << c.text;
    }
}

TEST(DateTime, RejectsDatesWithTheirText) {
    // The strict parser wants the settings' separator, so 25-12-2000 fails here although
    // TLogReading reads dashed dates. One separator may follow the last number but not two, and no
    // piece may be empty. A four-digit year is never shifted to make the date valid, hence the
    // refusal of 29.02.2100.
    const char* const bad[] = {"", "25", "25.12.2000x", "25-12-2000", "31.4.2000", "29.2.2001",
                               "0.1.2000", "1.13.2000", "1.1.10000", ".1.2000", "1..2000",
                               "1.1.2000..", "a.1.2000", "1.1.2000 1", "1234567890.1.2000",
                               // Centuries are leap years only every fourth one.
                               "29.02.1900", "29.02.2100"};
    for (const char* text : bad) {
        // The readers' form says no without raising anything.
        EXPECT_EQ(try_parse_date(text, german(), reading_day()), std::nullopt) << text;
        try {
            parse_date(text, german(), reading_day());
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            // The message quotes the input unchanged, even when it is empty. The escape is the
            // single Windows-1252 byte for the umlaut, and it ends before the l because that is no
            // hex digit.
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' ist kein g\xFCltiges Datum");
        }
    }
}

TEST(DateTime, ParsesTimes) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        int hour, minute, second;
    };
    // Missing minutes and seconds count as zero. The AM or PM marker may stand before or after the
    // time and in either case, and 12 PM is noon.
    const Case cases[] = {
        {german(), "00:00:01", 0, 0, 1},
        {german(), "23:59:59", 23, 59, 59},
        {german(), "7", 7, 0, 0},
        {german(), "7:05", 7, 5, 0},
        {german(), " 07 : 05 : 09 ", 7, 5, 9},
        {american(), "8:15:03 PM", 20, 15, 3},
        {american(), "12:05:09 AM", 0, 5, 9},
        {american(), "12:00:00 pm", 12, 0, 0},
        {american(), "PM 1:00:00", 13, 0, 0},
        {american(), "13:00:00", 13, 0, 0},  // no marker: a 24-hour reading
        {finnish(), "20.15.03", 20, 15, 3},
    };
    for (const Case& c : cases) {
        // The comparison is exact, so parse_time must arrive at the very same floating-point value
        // as encode_time, not merely one close to it.
        EXPECT_EQ(parse_time(c.text, c.settings), encode_time(c.hour, c.minute, c.second, 0))
            << "'" << c.text << "'";
        EXPECT_EQ(try_parse_time(c.text, c.settings), encode_time(c.hour, c.minute, c.second, 0))
            << "'" << c.text << "'";
    }
}

TEST(DateTime, RejectsTimesWithTheirText) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
    };
    // With a marker the hour must lie between 1 and 12, so 0:30:00 AM and 13:00:00 PM are refused,
    // although 13:00:00 without a marker reads as a 24-hour time.
    const Case cases[] = {
        {german(), ""},
        {german(), "24:00:00"},
        {german(), "12:60:00"},
        {german(), "12:00:60"},
        {german(), "12:00:00x"},
        {german(), "12::00"},
        {german(), ":00:00"},
        {german(), "12:00:00:00"},
        {german(), "-1:00:00"},
        {american(), "0:30:00 AM"},
        {american(), "13:00:00 PM"},
        // The one-second text only reads where the separator is ":".
        {finnish(), "00:00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(try_parse_time(c.text, c.settings), std::nullopt) << c.text;
        try {
            parse_time(c.text, c.settings);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + std::string(c.text) + "' ist keine g\xFCltige Zeit");
        }
    }
}

TEST(DateTime, EverythingWrittenReadsBack) {
    const TRegionalSettings all[] = {german(), american(), hungarian(), finnish()};
    for (const TRegionalSettings& s : all) {
        for (int year : {1999, 2000, 2026}) {
            for (int month = 1; month <= 12; ++month) {
                // Twice the month is a valid day in every month, from 2 to 24, and never equals
                // the month. A reader that swaps the two is therefore caught: 2 January would come
                // back as 1 February.
                const TDateTime day = date_of(year, month, month * 2);
                EXPECT_EQ(parse_date(format_date(day, s), s, reading_day()), day);
            }
        }
        // 599 seconds are one short of ten minutes, so the seconds change at each step along with
        // the minutes: 0:00:00, 0:09:59, 0:19:58 and so on through the day.
        for (int seconds = 0; seconds < 86400; seconds += 599) {
            const TDateTime time = encode_time(seconds / 3600, seconds / 60 % 60, seconds % 60, 0);
            EXPECT_EQ(parse_time(format_time(time, s), s), time) << format_time(time, s);
        }
    }
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The two-digit year makes this the form in which both the order of day and month and the century
// have to be worked out.
TRegionalSettings british() {
    TRegionalSettings s;
    s.short_date_format = "dd/MM/yy";
    s.date_separator = '/';
    return s;
}

TRegionalSettings swedish() {
    TRegionalSettings s;
    s.short_date_format = "yyyy-MM-dd";
    s.date_separator = '-';
    return s;
}

// Every form a log of this program can hold reads under any settings, the settings' own first.
TEST(LogReading, ReadsEveryFormOfALogsDate) {
    const char* const texts[] = {
        "14.12.2026",     // dd.MM.yyyy
        "14.12.26",       // two digits
        "2026-12-14",     // yyyy-MM-dd
        "12/14/2026",     // month first, a second number above 12
        "14/12/2026",     // day first, a first number above 12
        "14/12/26",       // en_GB
        "2026. 12. 14.",  // hu_HU
        "14-12-2026",     // nl_NL: dashes, day first
        "2026/12/14",     // year first with slashes
        " 14.12.2026 ",
    };
    const TDateTime day = date_of(2026, 12, 14);
    for (const TRegionalSettings& settings :
         {german(), american(), british(), swedish(), hungarian(), finnish()}) {
        for (const char* text : texts) {
            if (std::string(text) == "14.12.26" && settings.short_date_format[0] == 'y') {
                continue;  // the settings' own form first: 2014-12-26 there
            }
            // Today is set after the logged day on purpose: with a day before 14 December 2026,
            // the two-digit texts would land in 1926. The reading is new for each text because a
            // slash date such as 14/12/2026 can turn the order for those after it.
            TLogReading reading(settings, date_of(2026, 12, 20));
            TDateTime date = 0;
            EXPECT_TRUE(reading.try_date(text, date))
                << text << " under " << settings.short_date_format;
            EXPECT_EQ(date, day) << text << " under " << settings.short_date_format;
        }
    }
    // Tolerance for other forms ends where a text is no date in any of them: mixed separators as
    // in 14.12-2026, a day the month lacks, 13 in both places, or slash dates without a year,
    // which are not the settings' own form here.
    const char* const bad[] = {"",           "14/12",      "31.02.2026", "14.13.2026",
                               "13/13/2026", "14;12;2026", "14.12-2026", "2026-12-14x",
                               "x",          "14/12/",     "123.12.14"};
    for (const char* text : bad) {
        TLogReading reading(german(), date_of(2026, 12, 20));
        try {
            reading.date(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' ist kein g\xFCltiges Datum");
        }
    }
}

// A date without its year, as a log of a short date form without one holds it, reads only in the
// settings' own form: day and month in their order, the year today's (even where that puts the
// date after today). Two numbers in another form are no date: which would be the day?
TEST(LogReading, ADateWithoutAYearTakesTheSettingsOrderAndTodaysYear) {
    struct TCase {
        TRegionalSettings settings;
        const char* text;
        int month_day;  // month*100+day in 2026; 0: no date
    };
    // Without a year nothing falls back to the other order: 24/12 is refused under American
    // settings even though 24 can be no month. With the year present, the same numbers would be
    // read day first.
    const TCase cases[] = {
        {german(), "24.12.", 1224}, {german(), "24.12", 1224},      {german(), "1.2.", 201},
        {german(), "12/24", 0},     {german(), "24.13.", 0},        {american(), "12/24", 1224},
        {american(), "2/1", 201},   {american(), "24/12", 0},       {american(), "24.12.", 0},
        {british(), "24/12", 1224}, {british(), "12/24", 0},        {swedish(), "12-24", 1224},
        {swedish(), "24-12", 0},    {hungarian(), "12. 24.", 1224}, {finnish(), "24.12.", 1224},
    };
    for (const TCase& c : cases) {
        TLogReading reading(c.settings, date_of(2026, 6, 15));
        TDateTime date = 0;
        const bool read = reading.try_date(c.text, date);
        EXPECT_EQ(read, c.month_day != 0) << c.text << " under " << c.settings.short_date_format;
        // The second condition keeps a text that was read by mistake from being compared with
        // month 0 and day 0, which date_of could not encode; the check above has already reported
        // it.
        if (read && c.month_day != 0) {
            EXPECT_EQ(date, date_of(2026, c.month_day / 100, c.month_day % 100))
                << c.text << " under " << c.settings.short_date_format;
        }
    }
}

// A slash date takes the settings' order, month first where they have none, until the file
// shows the other: a date that reads only that way turns the order for the whole file.
TEST(LogReading, TheFilesSlashDatesDecideTheirOrder) {
    struct Case {
        const char* what;
        TRegionalSettings settings;
        std::vector<const char*> dates;
        std::vector<int> days;  // the days of January or February 2026 they read as, month*100+day
        TSlashOrder order;
        bool read_again;
    };
    // In the turning case 02/01/2026 first reads as 1 February. 13/01/2026 has no valid month
    // first, so the order becomes day first, and read_again turns true because the earlier date
    // would now be 2 January. With the two dates swapped, the order is settled before the
    // ambiguous one arrives and nothing needs a second pass.
    const Case cases[] = {
        {"en_US, unambiguous",
         american(),
         {"02/01/2026", "12/31/2025"},
         {201, 0},
         TSlashOrder::month_first,
         false},
        {"en_GB reads day first", british(), {"02/01/26"}, {102}, TSlashOrder::day_first, false},
        {"no slash dates in the settings: month first",
         german(),
         {"02/01/2026"},
         {201},
         TSlashOrder::month_first,
         false},
        {"a later date turns the order: the first reads again",
         american(),
         {"02/01/2026", "13/01/2026"},
         {201, 113},
         TSlashOrder::day_first,
         true},
        {"a turn with nothing ambiguous before costs nothing",
         american(),
         {"13/01/2026", "02/01/2026"},
         {113, 102},
         TSlashOrder::day_first,
         false},
        {"the same day twice is no ambiguity",
         american(),
         {"01/01/2026", "13/01/2026"},
         {101, 113},
         TSlashOrder::day_first,
         false},
        {"en_GB turned by a US date",
         british(),
         {"02/01/26", "01/13/26"},
         {102, 113},
         TSlashOrder::month_first,
         true},
        {"turned once, a date of the first order still reads",
         american(),
         {"13/01/2026", "01/14/2026", "02/01/2026"},
         {113, 114, 102},
         TSlashOrder::day_first,
         false},
    };
    for (const Case& c : cases) {
        TLogReading reading(c.settings, date_of(2026, 6, 15));
        for (size_t k = 0; k < c.dates.size(); ++k) {
            // All dates of a case go through the one reading, in the file's order, since each may
            // depend on what those before it have shown.
            const TDateParts date = decode_date(reading.date(c.dates[k]));
            if (c.days[k] != 0) {
                EXPECT_EQ(date.month * 100 + date.day, c.days[k]) << c.what << ": " << c.dates[k];
            }
        }
        EXPECT_EQ(reading.slash_order(), c.order) << c.what;
        EXPECT_EQ(reading.read_again(), c.read_again) << c.what;
    }
    // Read again from the turned order, the first date of the file reads the file's way.
    TLogReading again(american(), date_of(2026, 6, 15), TSlashOrder::day_first);
    // The American order alone would give 1 February, so 2 January shows that the order passed to
    // the constructor outranks the settings. As it is already the file's order, no further pass is
    // asked for.
    EXPECT_EQ(again.date("02/01/2026"), date_of(2026, 1, 2));
    EXPECT_FALSE(again.read_again());
}

TEST(LogReading, ReadsTimesAndDurationsOfAnyClock) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        int seconds;
    };
    const Case times[] = {
        {german(), "20:15:03", 72903},     {german(), "08:15:03 PM", 72903},
        {german(), "20.15.03", 72903},     {american(), "20:15:03", 72903},
        {american(), "8:15:03 PM", 72903}, {finnish(), "20:15:03", 72903},
        {finnish(), "08:15:03 pm", 72903},
    };
    for (const Case& c : times) {
        const TLogReading reading(c.settings, reading_day());
        // The result is a fraction of a day. Multiplying by 86400 and rounding removes the
        // floating-point remainder, so 20:15:03 compares as 72000 + 900 + 3 = 72903 seconds.
        EXPECT_EQ(std::llround(reading.time(c.text) * 86400), c.seconds) << c.text;
    }
    // Durations read with a colon or a dot whatever the settings say, and their hours have no
    // limit at 24: 100.00.00 is 360000 seconds.
    const Case durations[] = {
        {german(), "00:48:10", 2890},   {german(), "00.48.10", 2890},
        {german(), "25:00:00", 90000},  {german(), "12:48:10 AM", 2890},
        {finnish(), "00:48:10", 2890},  {finnish(), "100.00.00", 360000},
        {american(), "00.48.10", 2890},
    };
    for (const Case& c : durations) {
        const TLogReading reading(c.settings, reading_day());
        EXPECT_EQ(std::llround(reading.duration(c.text) * 86400), c.seconds) << c.text;
    }
    const TLogReading reading(german(), reading_day());
    // Seconds and minutes must stay below 60 and a marker rules out hour 24, even in a duration.
    // For 00:48 the test takes either outcome, but a refusal must carry the same message as the
    // others.
    for (const char* text : {"", "00:60:00", "24:00:00 PM", "00:48", "00:48:10x", "0:0:0:0"}) {
        try {
            reading.duration(text);
            if (std::string(text) != "00:48") {
                ADD_FAILURE() << "accepted '" << text << "'";
            }
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' ist keine g\xFCltige Zeit");
        }
    }
    // The same reading takes 25:00:00 as a duration but not 24:00:00 as a time, so start and stop
    // fields must go through time and the length of a session through duration.
    EXPECT_THROW(reading.time("24:00:00"), EConvertError);
}

}  // namespace
}  // namespace tvl
