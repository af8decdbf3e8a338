#include "log/DateTime.h"

#include <gtest/gtest.h>

#include <string>

#include "log/Errors.h"

namespace tvl {
namespace {

TDateTime date_of(int year, int month, int day) {
    TDateTime value = 0;
    EXPECT_TRUE(try_encode_date(year, month, day, value)) << year << "-" << month << "-" << day;
    return value;
}

TRegionalSettings german() {
    return default_regional_settings();
}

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

TRegionalSettings hungarian() {
    TRegionalSettings s;
    s.short_date_format = "yyyy. MM. dd.";
    s.date_separator = '.';
    s.long_time_format = "H:mm:ss";
    return s;
}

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
        const TDateParts parts = decode_date(evening);
        EXPECT_EQ(parts.year, c.year);
        EXPECT_EQ(parts.month, c.month);
        EXPECT_EQ(parts.day, c.day);
        EXPECT_EQ(weekday_number(evening), c.weekday) << c.year << "-" << c.month;
    }
    TDateTime ignored = 0;
    EXPECT_FALSE(try_encode_date(2001, 2, 29, ignored));
    EXPECT_FALSE(try_encode_date(2000, 13, 1, ignored));
    EXPECT_FALSE(try_encode_date(10000, 1, 1, ignored));
}

TEST(DateTime, NowComesFromTheClock) {
    struct TFixed final : TClock {
        TSystemTime local_now() const override { return {2000, 12, 25, 20, 15, 3, 500}; }
    } clock;
    EXPECT_DOUBLE_EQ(now(clock), 36885 + encode_time(20, 15, 3, 500));
    EXPECT_EQ(today(clock), 36885);
}

TEST(DateTime, FormatsDates) {
    const TDateTime christmas = date_of(2000, 12, 25) + 0.5;
    const TDateTime early = date_of(2003, 4, 5);
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* text;
    };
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

TEST(DateTime, FormatsTimesOfDayOnly) {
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
    for (int i = 0; i < 3661; ++i) {
        sum += encode_time(0, 0, 1, 0);
    }
    EXPECT_EQ(format_time(sum, german()), "01:01:01");
    for (int i = 3661; i < 86400 + 3600; ++i) {
        sum += encode_time(0, 0, 1, 0);
    }
    EXPECT_EQ(format_time(sum, german()), "01:00:00");
    EXPECT_EQ(format_duration(sum, german()), "25:00:00");
}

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
        EXPECT_NEAR(parse_duration(text, c.settings), c.value, 1e-9) << text;
    }
    EXPECT_THROW(parse_time("25:00:00", german()), EConvertError);
}

TEST(DateTime, DurationsWrittenByEarlierVersionsStillRead) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        TDateTime value;
    };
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

TEST(DateTime, ParsesDates) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
        int year, month, day;
    };
    const Case cases[] = {
        {german(), "25.12.2000", 2000, 12, 25},
        {german(), "  5.4.2003", 2003, 4, 5},    // leading blanks
        {german(), "5 . 4 . 2003", 2003, 4, 5},  // blanks before each piece
        {german(), "5.4.03", 2003, 4, 5},        // two digits: this century
        {german(), "5.4.99", 2099, 4, 5},
        {german(), "5.4.7", 2007, 4, 5},
        {german(), "5.4.0099", 99, 4, 5},  // four digits are taken as they stand
        {german(), "5.4.", 2026, 4, 5},    // no year: the current one
        {german(), "5.4", 2026, 4, 5},
        {german(), "29.2.2000 ", 2000, 2, 29},  // trailing blanks
        {american(), "12/25/2000", 2000, 12, 25},
        {american(), "12/25", 2026, 12, 25},
        {hungarian(), "2003. 04. 05.", 2003, 4, 5},
        {hungarian(), "04. 05.", 2026, 4, 5},  // month and day without the year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_date(c.text, c.settings, 2026), date_of(c.year, c.month, c.day))
            << "'" << c.text << "'";
    }
}

TEST(DateTime, RejectsDatesWithTheirText) {
    const char* const bad[] = {"", "25", "25.12.2000x", "25-12-2000", "31.4.2000", "29.2.2001",
                               "0.1.2000", "1.13.2000", "1.1.10000", ".1.2000", "1..2000",
                               "1.1.2000..", "a.1.2000", "1.1.2000 1", "1234567890.1.2000",
                               // Centuries are leap years only every fourth one.
                               "29.02.1900", "29.02.2100"};
    for (const char* text : bad) {
        try {
            parse_date(text, german(), 2026);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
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
        EXPECT_EQ(parse_time(c.text, c.settings), encode_time(c.hour, c.minute, c.second, 0))
            << "'" << c.text << "'";
    }
}

TEST(DateTime, RejectsTimesWithTheirText) {
    struct Case {
        TRegionalSettings settings;
        const char* text;
    };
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
                const TDateTime day = date_of(year, month, month * 2);
                EXPECT_EQ(parse_date(format_date(day, s), s, 2026), day);
            }
        }
        for (int seconds = 0; seconds < 86400; seconds += 599) {
            const TDateTime time = encode_time(seconds / 3600, seconds / 60 % 60, seconds % 60, 0);
            EXPECT_EQ(parse_time(format_time(time, s), s), time) << format_time(time, s);
        }
    }
}

}  // namespace
}  // namespace tvl
