// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegionalSettings.h"

#include <algorithm>
#include <vector>

#include "Ansi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace tvl {

// Turns the system's date and time formats into one settings object with Windows-style patterns,
// one-byte separators and AM/PM texts. Elsewhere than on Windows, strftime formats are expanded
// into items and rebuilt token by token; on Windows the locale's own patterns are converted to
// Windows-1252 and taken over. Date and time are judged separately: a refused format keeps its
// default pattern and separator while the other is still used. A pattern and its separator are set
// together, so that they fit each other.
TRegionalSettings default_regional_settings() {
    return TRegionalSettings{};
}

namespace {

// One piece of a strftime format: a conversion (field != 0) or a literal byte.
struct TItem {
    char field = 0;
    // Set by the '-' flag: %-d becomes "d" where %d becomes "dd".
    bool unpadded = false;
    char literal = 0;
};

// Appends the items of fmt to out and replaces composite conversions by their parts through
// recursion: %D comes out as m, '/', d, '/', y. After false, out may hold the items read so far,
// so a caller must drop it.
bool expand(std::string_view fmt, std::string_view ampm, std::vector<TItem>& out, int depth) {
    // The text behind %r could itself contain %r; the limit ends that recursion. Two levels are
    // enough for a format "%r" whose text holds %T: the format is read at 0, the text at 1 and
    // "%H:%M:%S" at 2.
    if (depth > 2) {
        return false;
    }
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out.push_back({0, false, fmt[i]});
            continue;
        }
        bool unpadded = false;
        ++i;
        while (i < fmt.size() && std::string_view("-_0^#").find(fmt[i]) != std::string_view::npos) {
            unpadded = unpadded || fmt[i] == '-';
            ++i;
        }
        // Widths and the E and O modifiers are passed over, so %Od is read as %d.
        while (i < fmt.size() &&
               ((fmt[i] >= '0' && fmt[i] <= '9') || fmt[i] == 'E' || fmt[i] == 'O')) {
            ++i;
        }
        // A '%' with no conversion letter after it, as at the end of "%H:%", makes the whole
        // format unreadable.
        if (i >= fmt.size()) {
            return false;
        }
        bool ok = true;
        switch (fmt[i]) {
            case 'D': ok = expand("%m/%d/%y", ampm, out, depth + 1); break;
            case 'F': ok = expand("%Y-%m-%d", ampm, out, depth + 1); break;
            case 'T': ok = expand("%H:%M:%S", ampm, out, depth + 1); break;
            case 'R': ok = expand("%H:%M", ampm, out, depth + 1); break;
            // The locale's 12-hour format stands in for %r. If it is empty, a time format of "%r"
            // alone yields no items and is refused later for want of its fields.
            case 'r': ok = expand(ampm, ampm, out, depth + 1); break;
            case '%': out.push_back({0, false, '%'}); break;
            // Unknown letters pass through as fields; the token functions give nothing for them,
            // which makes the translation fail.
            default: out.push_back({fmt[i], unpadded, 0}); break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Only the plain space counts. A tab or a UTF-8 no-break space is a literal that no gap accepts.
bool is_blank(const TItem& item) {
    return item.field == 0 && item.literal == ' ';
}

// A separator must read as a literal in the patterns and must not be taken for a number.
bool usable_separator(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks, the control characters below them and bytes from 0x80 are out; so is the quote,
    // which opens a literal in a pattern.
    return u > ' ' && u < 0x80 && c != '\'' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

// Checks the literal run between fields: blanks and at most (or, if required, exactly) one
// separator, the same one throughout.
bool check_gap(const std::vector<TItem>& gap, bool separator_required, char& separator) {
    int separators = 0;
    for (const TItem& item : gap) {
        if (is_blank(item)) {
            continue;
        }
        // The caller keeps separator from gap to gap, 0 until the first is met. "%d/%m-%Y"
        // therefore fails at the '-'.
        if (!usable_separator(item.literal) || (separator != 0 && item.literal != separator)) {
            return false;
        }
        separator = item.literal;
        ++separators;
    }
    // Blanks are not counted, so ". " is one separator, while "//" is two and is refused even
    // though both are the same.
    return separators == 1 || (!separator_required && separators == 0);
}

// An empty token means that the pattern cannot hold the field, such as a weekday or a month's
// name.
std::string date_token(const TItem& item) {
    switch (item.field) {
        case 'd': return item.unpadded ? "d" : "dd";
        case 'e': return "d";
        case 'm': return item.unpadded ? "M" : "MM";
        case 'Y': return "yyyy";
        case 'y': return "yy";
        default: return {};
    }
}

// The first letter matters to the caller as well: 'H' and 'h' tell the 24-hour clock from the
// 12-hour one.
std::string time_token(const TItem& item) {
    switch (item.field) {
        case 'H': return item.unpadded ? "H" : "HH";
        case 'k': return "H";
        case 'I': return item.unpadded ? "h" : "hh";
        case 'l': return "h";
        case 'M': return item.unpadded ? "m" : "mm";
        case 'S': return item.unpadded ? "s" : "ss";
        case 'p':
        case 'P': return "tt";
        default: return {};
    }
}

}  // namespace

// Checks each gap when the field after it is met. "%d.%m.%Y" gives "dd.MM.yyyy" with '.', and
// "%-m/%-d/%y" gives "M/d/yy" with '/'. Day, month and year may come in any order, but each
// exactly once.
std::optional<TTranslatedPattern> translate_posix_date_format(std::string_view d_fmt) {
    std::vector<TItem> items;
    if (!expand(d_fmt, {}, items, 0)) {
        return std::nullopt;
    }
    std::string pattern;
    std::string kinds;  // 'd', 'm', 'y' in the order met
    std::vector<TItem> gap;
    char separator = 0;
    for (const TItem& item : items) {
        if (item.field == 0) {
            gap.push_back(item);
            pattern += item.literal;
            continue;
        }
        const std::string token = date_token(item);
        if (token.empty()) {
            return std::nullopt;
        }
        const bool leading = kinds.empty();
        // Nothing may stand before the first field, not even a blank; between two fields there
        // must be exactly one separator.
        if (leading ? !gap.empty() : !check_gap(gap, true, separator)) {
            return std::nullopt;
        }
        gap.clear();
        kinds += token[0] == 'M' ? 'm' : token[0];
        pattern += token;
    }
    // After the last field one more separator is allowed and stays in the pattern, as the closing
    // dot of "%d. %m. %Y." does.
    if (!check_gap(gap, false, separator)) {
        return std::nullopt;
    }
    // Three fields with each kind present leave no room for a repeat: "%d/%m/%d" gives "dmd" and
    // fails for want of 'y'.
    const bool one_of_each = kinds.size() == 3 && kinds.find('d') != std::string::npos &&
                             kinds.find('m') != std::string::npos &&
                             kinds.find('y') != std::string::npos;
    if (!one_of_each || separator == 0) {
        return std::nullopt;
    }
    return TTranslatedPattern{pattern, separator};
}

// "%H:%M:%S" gives "HH:mm:ss" with ':', and "%I:%M:%S %p" gives "hh:mm:ss tt" if both AM/PM texts
// exist. "%r" is judged by what t_fmt_ampm expands to.
std::optional<TTranslatedPattern> translate_posix_time_format(std::string_view t_fmt,
                                                              std::string_view t_fmt_ampm,
                                                              bool have_am_pm_texts) {
    std::vector<TItem> items;
    if (!expand(t_fmt, t_fmt_ampm, items, 0)) {
        return std::nullopt;
    }
    // Accepted shape: [tt] hour sep minute sep second [tt], blanks anywhere between.
    std::string pattern;
    std::string order;
    std::vector<TItem> gap;
    char separator = 0;
    bool twelve_hour = false;
    for (const TItem& item : items) {
        if (item.field == 0) {
            gap.push_back(item);
            pattern += item.literal;
            continue;
        }
        const std::string token = time_token(item);
        if (token.empty()) {
            return std::nullopt;
        }
        // Both clocks enter order as 'h', so one comparison covers them; twelve_hour remembers
        // which clock it was.
        const char kind = token[0] == 'H' ? 'h' : token[0];
        twelve_hour = twelve_hour || token[0] == 'h';
        // A separator is required only between two numbers. Next to the marker, and before the
        // first field, only blanks may stand.
        const bool between_numbers = !order.empty() && order.back() != 't' && kind != 't';
        const bool gap_ok = between_numbers ? check_gap(gap, true, separator)
                                            : std::all_of(gap.begin(), gap.end(), is_blank);
        if (!gap_ok) {
            return std::nullopt;
        }
        gap.clear();
        order += kind;
        pattern += token;
    }
    if (!std::all_of(gap.begin(), gap.end(), is_blank)) {
        return std::nullopt;
    }
    // The order must match as a whole, so "%H:%M" ends as "hm" and is refused for its missing
    // seconds.
    const bool with_marker = order == "thms" || order == "hmst";
    if (!(order == "hms" || with_marker) || separator == 0) {
        return std::nullopt;
    }
    // A 12-hour clock reads back only with its marker, and the marker only with a 12-hour clock.
    if (twelve_hour != with_marker || (with_marker && !have_am_pm_texts)) {
        return std::nullopt;
    }
    return TTranslatedPattern{pattern, separator};
}

TRegionalSettings regional_settings_from_posix(std::string_view d_fmt, std::string_view t_fmt,
                                               std::string_view t_fmt_ampm, std::string am,
                                               std::string pm) {
    TRegionalSettings settings = default_regional_settings();
    if (const auto date = translate_posix_date_format(d_fmt)) {
        settings.short_date_format = date->pattern;
        settings.date_separator = date->separator;
    }
    // Worked out before the texts are moved away below. One text alone is not enough, since the
    // other half of the day would have no marker.
    const bool have_texts = !am.empty() && !pm.empty();
    if (const auto time = translate_posix_time_format(t_fmt, t_fmt_ampm, have_texts)) {
        settings.long_time_format = time->pattern;
        settings.time_separator = time->separator;
    }
    // Taken over even when the time format was refused; empty texts replace the defaults too.
    settings.time_am_string = std::move(am);
    settings.time_pm_string = std::move(pm);
    return settings;
}

namespace {

// The text as Windows-1252, when every character of it has a byte there.
std::optional<std::string> ansi_text(std::string_view utf8) {
    // Converting back and comparing reveals a loss: a text that does not return byte for byte
    // gives no result.
    std::string ansi = ansi_from_utf8(utf8);
    if (utf8_from_ansi(ansi) != utf8) {
        return std::nullopt;
    }
    return ansi;
}

// h or hh outside a 'quoted' literal.
bool twelve_hour_clock(std::string_view pattern) {
    // A doubled quote switches the state twice and leaves it as it was. In "H'h'mm" the h is
    // quoted, so the clock is not a 12-hour one.
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && c == 'h') {
            return true;
        }
    }
    return false;
}

}  // namespace

// The patterns are taken over without a check of their fields. A separator must be exactly one
// byte in Windows-1252: with ". " the date keeps both its default pattern and its default
// separator.
TRegionalSettings regional_settings_from_windows(std::string_view short_date,
                                                 std::string_view date_separator,
                                                 std::string_view long_time,
                                                 std::string_view time_separator,
                                                 std::string_view am, std::string_view pm) {
    TRegionalSettings settings = default_regional_settings();
    const auto date = ansi_text(short_date);
    const auto date_sep = ansi_text(date_separator);
    if (date && !date->empty() && date_sep && date_sep->size() == 1) {
        settings.short_date_format = *date;
        settings.date_separator = (*date_sep)[0];
    }
    // A text that Windows-1252 cannot hold counts as empty. A 12-hour pattern is then refused
    // below, while a 24-hour one can still be used.
    settings.time_am_string = ansi_text(am).value_or("");
    settings.time_pm_string = ansi_text(pm).value_or("");
    const bool have_texts = !settings.time_am_string.empty() && !settings.time_pm_string.empty();
    const auto time = ansi_text(long_time);
    const auto time_sep = ansi_text(time_separator);
    if (time && !time->empty() && time_sep && time_sep->size() == 1 &&
        (have_texts || !twelve_hour_clock(*time))) {
        settings.long_time_format = *time;
        settings.time_separator = (*time_sep)[0];
    }
    return settings;
}

#ifdef _WIN32

namespace {
// Asked in UTF-16, so that a text arrives as what it is whatever the locale's code page.
std::string locale_text(LCID locale, LCTYPE type) {
    wchar_t buffer[128] = {};
    const int length = GetLocaleInfoW(locale, type, buffer, 128);
    // The length includes the closing NUL: 0 is a failure and 1 an empty text.
    if (length <= 1) {
        return {};
    }
    // The first call only measures. Passing length - 1 keeps the NUL out of the count and so out
    // of the string.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, buffer, length - 1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, length - 1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}
}  // namespace

// A text that could not be read arrives empty, and an empty pattern or separator leaves the
// defaults in place.
TRegionalSettings read_locale_regional_settings(unsigned long locale) {
    const auto lcid = static_cast<LCID>(locale);
    return regional_settings_from_windows(
        locale_text(lcid, LOCALE_SSHORTDATE), locale_text(lcid, LOCALE_SDATE),
        locale_text(lcid, LOCALE_STIMEFORMAT), locale_text(lcid, LOCALE_STIME),
        locale_text(lcid, LOCALE_S1159), locale_text(lcid, LOCALE_S2359));
}

TRegionalSettings read_system_regional_settings() {
    return read_locale_regional_settings(LOCALE_USER_DEFAULT);
}

#else

namespace {
// AM/PM texts arrive in the locale's own encoding.
std::string ansi_from_locale_text(const char* text, std::string_view codeset) {
    // A string_view must not be built from a null pointer, so null is read as an empty text.
    const std::string_view view = text != nullptr ? text : "";
    if (codeset == "UTF-8" || codeset == "utf8") {
        return ansi_from_utf8(view);
    }
    // Plain ASCII such as "AM" is kept under other encodings; a single higher byte drops the whole
    // text, and with it a 12-hour format.
    for (const char c : view) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return {};  // a legacy code page we do not map: better no text than a wrong one
        }
    }
    return std::string(view);
}
}  // namespace

TRegionalSettings read_system_regional_settings() {
    // A locale object of our own leaves the process locale alone.
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // The empty name takes the locale from the environment, which may name one that is not
    // installed; newlocale then fails.
    if (locale == static_cast<locale_t>(nullptr)) {
        return default_regional_settings();
    }
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    std::string am = ansi_from_locale_text(nl_langinfo_l(AM_STR, locale), codeset);
    std::string pm = ansi_from_locale_text(nl_langinfo_l(PM_STR, locale), codeset);
    TRegionalSettings settings = regional_settings_from_posix(
        nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
        nl_langinfo_l(T_FMT_AMPM, locale), std::move(am), std::move(pm));
    // Freed only after the translation, because the format texts passed to it belong to the locale
    // object.
    freelocale(locale);
    return settings;
}

#endif

}  // namespace tvl
