// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// The system's regional settings that shape every date and time text, read once at start-up.
// Patterns use the Windows notation, so a Windows build takes its locale's strings as they are:
//   date: d dd (day), M MM (month), yy yyyy (year), anything else literal ('quoted' too);
//   time: H HH (0-23), h hh (1-12), m mm, s ss, t tt (first letter / whole AM or PM text).
// All texts are Windows-1252.
struct TRegionalSettings {
    std::string short_date_format = "dd.MM.yyyy";
    char date_separator = '.';
    std::string long_time_format = "HH:mm:ss";
    char time_separator = ':';
    std::string time_am_string;
    std::string time_pm_string;

    bool operator==(const TRegionalSettings&) const = default;
};

// The documented default, used where the system's formats cannot be expressed in the patterns
// above: dd.MM.yyyy with ".", HH:mm:ss with ":", no AM/PM texts.
TRegionalSettings default_regional_settings();

struct TTranslatedPattern {
    std::string pattern;
    char separator;
};

// POSIX strftime formats (nl_langinfo D_FMT, T_FMT, T_FMT_AMPM) as Windows patterns.
// Empty where the format holds something the patterns cannot say: a field missing or twice,
// a literal word, two different separators, a 12-hour clock without its AM/PM texts.
std::optional<TTranslatedPattern> translate_posix_date_format(std::string_view d_fmt);
std::optional<TTranslatedPattern> translate_posix_time_format(std::string_view t_fmt,
                                                              std::string_view t_fmt_ampm,
                                                              bool have_am_pm_texts);

// The record from a locale's POSIX formats; each half falls back to the default on its own.
// am and pm are already Windows-1252.
TRegionalSettings regional_settings_from_posix(std::string_view d_fmt, std::string_view t_fmt,
                                               std::string_view t_fmt_ampm, std::string am,
                                               std::string pm);

// The record from a Windows locale's texts, given in UTF-8 (the system gives them in UTF-16; its
// ANSI calls would give them in the locale's own code page, 932 for Japanese). Each half falls
// back to the default on its own when its pattern or separator is not one Windows-1252
// character string, or when its clock counts to 12 without both AM/PM texts. AM/PM texts that
// Windows-1252 cannot hold are left empty rather than turned into "?".
TRegionalSettings regional_settings_from_windows(std::string_view short_date,
                                                 std::string_view date_separator,
                                                 std::string_view long_time,
                                                 std::string_view time_separator,
                                                 std::string_view am, std::string_view pm);

// Linux: the user's time locale (LC_ALL / LC_TIME / LANG), without touching the process
// locale. Windows: the user's locale settings.
TRegionalSettings read_system_regional_settings();

#ifdef _WIN32
// The settings of any Windows locale, by its number (LCID).
TRegionalSettings read_locale_regional_settings(unsigned long locale);
#endif

}  // namespace tvl
