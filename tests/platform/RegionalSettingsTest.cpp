// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "log/DateTime.h"

#ifdef __linux__
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "NetNamespace.h"
#include "RealLocales.h"
#include "TempDir.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace tvl {
namespace {

struct TPatternCase {
    const char* posix;
    const char* pattern;  // nullptr: cannot be translated
    char separator;
};

void expect_translation(const TPatternCase& c,
                        const std::optional<TTranslatedPattern>& translated) {
    if (c.pattern == nullptr) {
        EXPECT_FALSE(translated.has_value()) << c.posix << " -> " << translated->pattern;
        return;
    }
    ASSERT_TRUE(translated.has_value()) << c.posix;
    EXPECT_EQ(translated->pattern, c.pattern) << c.posix;
    EXPECT_EQ(translated->separator, c.separator) << c.posix;
}

TEST(RegionalSettings, TranslatesDateFormats) {
    const TPatternCase cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy", '.'},  // de_DE
        {"%m/%d/%Y", "MM/dd/yyyy", '/'},  // en_US
        {"%m/%d/%y", "MM/dd/yy", '/'},    // C
        {"%D", "MM/dd/yy", '/'},
        {"%F", "yyyy-MM-dd", '-'},
        {"%Y-%m-%d", "yyyy-MM-dd", '-'},
        {"%Y. %m. %d.", "yyyy. MM. dd.", '.'},  // hu_HU: blanks and a closing separator
        {"%e/%m/%Y", "d/MM/yyyy", '/'},
        {"%-d.%-m.%Y", "d.M.yyyy", '.'},
        {"%Od.%Om.%EY", "dd.MM.yyyy", '.'},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", nullptr, 0},  // ja_JP: words between
        {"%d.%m", nullptr, 0},                                       // no year
        {"%d.%m-%Y", nullptr, 0},                                    // two separators
        {"%d%m%Y", nullptr, 0},                                      // none
        {"%a %d %b %Y", nullptr, 0},                                 // names
        {"%d.%m.%Y.%d", nullptr, 0},                                 // day twice
        {"x%d.%m.%Y", nullptr, 0},                                   // leading text
        {"%d'%m'%Y", nullptr, 0},  // a quote would start a quoted literal
    };
    for (const TPatternCase& c : cases) {
        expect_translation(c, translate_posix_date_format(c.posix));
    }
}

TEST(RegionalSettings, TranslatesTimeFormats) {
    const char* const ampm = "%I:%M:%S %p";
    const TPatternCase cases[] = {
        {"%H:%M:%S", "HH:mm:ss", ':'},
        {"%T", "HH:mm:ss", ':'},
        {"%r", "hh:mm:ss tt", ':'},     // en_US: T_FMT is %r
        {"%H.%M.%S", "HH.mm.ss", '.'},  // fi_FI
        {"%p %I:%M:%S", "tt hh:mm:ss", ':'},
        {"%k:%M:%S", "H:mm:ss", ':'},
        {"%-H:%M:%S", "H:mm:ss", ':'},
        {"%l:%M:%S %P", "h:mm:ss tt", ':'},
        {"%H:%M", nullptr, 0},        // no seconds: durations would lose them
        {"%I:%M:%S", nullptr, 0},     // 12-hour clock without its marker
        {"%H:%M:%S %p", nullptr, 0},  // marker on a 24-hour clock
        {"%H:%M:%S %Z", nullptr, 0},
        {"%H:%M.%S", nullptr, 0},
        {"%Hh%Mm%Ss", nullptr, 0},
    };
    for (const TPatternCase& c : cases) {
        expect_translation(c, translate_posix_time_format(c.posix, ampm, true));
    }
    // Without AM/PM texts a 12-hour time would not read back.
    EXPECT_FALSE(translate_posix_time_format("%r", ampm, false).has_value());
}

TEST(RegionalSettings, EachHalfFallsBackOnItsOwn) {
    const TRegionalSettings japanese = regional_settings_from_posix(
        "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H:%M:%S", "", "", "");
    EXPECT_EQ(japanese.short_date_format, "dd.MM.yyyy");
    EXPECT_EQ(japanese.date_separator, '.');
    EXPECT_EQ(japanese.long_time_format, "HH:mm:ss");

    const TRegionalSettings us =
        regional_settings_from_posix("%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM");
    EXPECT_EQ(us.short_date_format, "MM/dd/yyyy");
    EXPECT_EQ(us.long_time_format, "hh:mm:ss tt");
    EXPECT_EQ(us.time_am_string, "AM");

    const TRegionalSettings odd = regional_settings_from_posix("%d.%m.%Y", "%I:%M", "", "", "");
    EXPECT_EQ(odd.short_date_format, "dd.MM.yyyy");
    EXPECT_EQ(odd.long_time_format, "HH:mm:ss");
    EXPECT_EQ(odd.time_separator, ':');
}

// With one of the two texts missing, a 12-hour time would write "01:00:00 " for 13:00 and read
// it back as one in the morning: the time half falls back, the date half is not concerned.
TEST(RegionalSettings, ATwelveHourClockWithOnlyOneMarkerTextFallsBack) {
    const struct {
        const char* am;
        const char* pm;
    } halves[] = {{"AM", ""}, {"", "PM"}, {"", ""}};
    for (const auto& texts : halves) {
        const TRegionalSettings settings =
            regional_settings_from_posix("%m/%d/%Y", "%r", "%I:%M:%S %p", texts.am, texts.pm);
        EXPECT_EQ(settings.long_time_format, "HH:mm:ss") << texts.am << "/" << texts.pm;
        EXPECT_EQ(settings.time_separator, ':');
        EXPECT_EQ(settings.short_date_format, "MM/dd/yyyy");
    }
}

TEST(RegionalSettings, TakesAWindowsLocalesTextsAsWindows1252) {
    struct TCase {
        const char* what;
        const char* texts[6];  // short date, its separator, long time, its separator, AM, PM
        TRegionalSettings expected;
    };
    const TRegionalSettings fallback = default_regional_settings();
    const TCase cases[] = {
        {"US English",
         {"M/d/yyyy", "/", "h:mm:ss tt", ":", "AM", "PM"},
         {"M/d/yyyy", '/', "h:mm:ss tt", ':', "AM", "PM"}},
        {"German", {"dd.MM.yyyy", ".", "HH:mm:ss", ":", "", ""}, fallback},
        {"texts beyond ASCII become their Windows-1252 bytes",
         {"d.M.yyyy", ".", "h:mm:ss tt", ":", "fr\xC3\xBCh", "sp\xC3\xA4t"},
         {"d.M.yyyy", '.', "h:mm:ss tt", ':', "fr\xFCh", "sp\xE4t"}},
        {"Japanese: AM/PM texts outside Windows-1252 are dropped, not made \"??\"",
         {"yyyy/M/d", "/", "H:mm:ss", ":", "\xE5\x8D\x88\xE5\x89\x8D", "\xE5\x8D\x88\xE5\xBE\x8C"},
         {"yyyy/M/d", '/', "H:mm:ss", ':', "", ""}},
        {"Korean: a 12-hour clock without usable texts takes the default time",
         {"yyyy-MM-dd", "-", "tt h:mm:ss", ":", "\xEC\x98\xA4\xEC\xA0\x84",
          "\xEC\x98\xA4\xED\x9B\x84"},
         {"yyyy-MM-dd", '-', "HH:mm:ss", ':', "", ""}},
        {"an h inside quotes is no clock",
         {"dd.MM.yyyy", ".", "HH:mm:ss' h'", ":", "", ""},
         {"dd.MM.yyyy", '.', "HH:mm:ss' h'", ':', "", ""}},
        {"a separator of two characters takes the default date",
         {"yyyy. M. d.", ". ", "HH:mm:ss", ":", "", ""},
         fallback},
        {"a pattern outside Windows-1252 takes the default",
         {"yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
          "d\xE6\x97\xA5",
          "/", "H\xE6\x99\x82mm:ss", ":", "", ""},
         fallback},
        {"nothing given", {"", "", "", "", "", ""}, fallback},
    };
    for (const TCase& c : cases) {
        const auto& t = c.texts;
        EXPECT_EQ(regional_settings_from_windows(t[0], t[1], t[2], t[3], t[4], t[5]), c.expected)
            << c.what;
    }
}

#ifdef _WIN32

// The check runs under Wine with US English; Wine's German short date is not Windows', so no
// German values are held against it.
TEST(RegionalSettings, ReadsTheUsersLocale) {
    ASSERT_EQ(GetUserDefaultLCID(), 0x0409u) << "these values are US English";
    const TRegionalSettings settings = read_system_regional_settings();
    EXPECT_EQ(settings.short_date_format, "M/d/yyyy");
    EXPECT_EQ(settings.date_separator, '/');
    EXPECT_EQ(settings.long_time_format, "h:mm:ss tt");
    EXPECT_EQ(settings.time_separator, ':');
    EXPECT_EQ(settings.time_am_string, "AM");
    EXPECT_EQ(settings.time_pm_string, "PM");
}

// Japanese AM/PM texts exist only in code page 932; read as Windows-1252 bytes they would be
// "\x8C\xDF\x91O" and "\x8C\xDF\x8C\xE3".
TEST(RegionalSettings, ReadsALocaleOfAnotherCodePage) {
    const TRegionalSettings japanese = read_locale_regional_settings(0x0411);
    EXPECT_EQ(japanese.time_am_string, "");
    EXPECT_EQ(japanese.time_pm_string, "");
    EXPECT_EQ(japanese.long_time_format, "H:mm:ss");
    EXPECT_EQ(japanese.date_separator, '/');
}

#else
// The time locale comes from the POSIX environment; Windows builds ask the system instead.

using test::TScopedEnv;

TEST(RegionalSettings, ReadsTheUsersTimeLocale) {
    {
        const TScopedEnv c("LC_ALL", "C");
        const TRegionalSettings settings = read_system_regional_settings();
        EXPECT_EQ(settings.short_date_format, "MM/dd/yy");
        EXPECT_EQ(settings.date_separator, '/');
        EXPECT_EQ(settings.long_time_format, "HH:mm:ss");
        EXPECT_EQ(settings.time_am_string, "AM");
        EXPECT_EQ(settings.time_pm_string, "PM");
    }
    {
        // A locale that is not installed is no reason to fail.
        const TScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(read_system_regional_settings(), default_regional_settings());
    }
}

#endif

#ifdef __linux__

// --- Real glibc locales, compiled from the locales package's sources into a temp folder ---

struct TRealLocale {
    const char* name;     // source under /usr/share/i18n/locales
    const char* charmap;  // one UTF-8 and Latin-1 ones, so both ways of the AM/PM texts are taken
    TRegionalSettings expected;
    const char* date_text;  // 25 December 2000 ...
    const char* time_text;  // ... 20:15:03
};

std::ostream& operator<<(std::ostream& out, const TRealLocale& locale) {
    return out << locale.name << "." << locale.charmap;
}

const TRealLocale kRealLocales[] = {
    {"de_DE", "ISO-8859-1", {"dd.MM.yyyy", '.', "HH:mm:ss", ':', "", ""}, "25.12.2000", "20:15:03"},
    {"en_US",
     "UTF-8",
     {"MM/dd/yyyy", '/', "hh:mm:ss tt", ':', "AM", "PM"},
     "12/25/2000",
     "08:15:03 PM"},
    {"fi_FI", "ISO-8859-1", {"dd.MM.yyyy", '.', "HH.mm.ss", '.', "", ""}, "25.12.2000", "20.15.03"},
    // An ISO date, year first.
    {"sv_SE", "ISO-8859-1", {"yyyy-MM-dd", '-', "HH:mm:ss", ':', "", ""}, "2000-12-25", "20:15:03"},
};

class RealLocale : public testing::TestWithParam<TRealLocale> {
protected:
    // Compiles the locale into the temp folder; why it could not, or empty.
    std::string generate() {
        return test::compile_locale(dir_.path(), GetParam().name, GetParam().charmap);
    }
    std::string locale_name() const {
        return std::string(GetParam().name) + "." + GetParam().charmap;
    }

    test::TTempDir dir_;
};

TEST_P(RealLocale, GivesItsPatternsAndEveryTextReadsBack) {
    const std::string reason = generate();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI installs what this needs, so it must run there: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const TRealLocale& locale = GetParam();
    // newlocale("") reads both at every call.
    const TScopedEnv path("LOCPATH", dir_.path().c_str());
    const TScopedEnv all("LC_ALL", locale_name().c_str());
    // de_DE's patterns are the fallback's too: make sure the locale itself was found.
    const locale_t loaded =
        newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    ASSERT_NE(loaded, static_cast<locale_t>(nullptr));
    EXPECT_STREQ(nl_langinfo_l(CODESET, loaded), locale.charmap);
    freelocale(loaded);

    const TRegionalSettings settings = read_system_regional_settings();
    EXPECT_EQ(settings, locale.expected);

    TDateTime christmas = 0;
    ASSERT_TRUE(try_encode_date(2000, 12, 25, christmas));
    const TDateTime evening = encode_time(20, 15, 3, 0);
    EXPECT_EQ(format_date(christmas, settings), locale.date_text);
    EXPECT_EQ(format_time(christmas + evening, settings), locale.time_text);

    const int dates[][3] = {{1, 1, 1},     {1899, 12, 30}, {2000, 2, 29},
                            {2026, 1, 31}, {2099, 12, 31}, {9999, 12, 31}};
    for (const auto& d : dates) {
        TDateTime date = 0;
        ASSERT_TRUE(try_encode_date(d[0], d[1], d[2], date));
        const std::string text = format_date(date, settings);
        EXPECT_EQ(parse_date(text, settings, christmas), date) << text;
    }
    const int times[][3] = {{0, 0, 0},  {0, 0, 1},   {9, 5, 7},  {11, 59, 59},
                            {12, 0, 0}, {12, 30, 0}, {13, 0, 0}, {23, 59, 59}};
    for (const auto& t : times) {
        const TDateTime time = encode_time(t[0], t[1], t[2], 0);
        const std::string text = format_time(christmas + time, settings);
        EXPECT_EQ(decode_time(parse_time(text, settings)).hour, t[0]) << text;
        EXPECT_EQ(parse_time(text, settings), time) << text;
    }
    // Durations from one second to beyond a day, as the log keeps them.
    const int seconds[] = {0, 1, 59, 2890, 43200, 46800, 86399, 86400, 90000, 360000};
    for (const int s : seconds) {
        const TDateTime duration = s / 86400.0;
        const std::string text = format_duration(duration, settings);
        EXPECT_EQ(std::llround(parse_duration(text, settings) * 86400), s) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Glibc, RealLocale, testing::ValuesIn(kRealLocales),
                         [](const testing::TestParamInfo<TRealLocale>& locale) {
                             return std::string(locale.param.name);
                         });

#endif

}  // namespace
}  // namespace tvl
