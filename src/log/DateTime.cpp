// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTime.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "Errors.h"

namespace tvl {
namespace {

// Whole milliseconds are divided by this in integer arithmetic: the quotient is the day number and
// the remainder the time of day.
constexpr long long kMSecs = 86400000;
constexpr long long kDaysTo1970 = 25569;  // day number of 1 January 1970

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last, so month lengths need no leap-year case. 1
    // January 1970 becomes year 1969, era 4, year of era 369, day of year 306, day of era 135080,
    // and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first; that keeps yoe
    // within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March to July have 153 days together, and (153 * k + 2) / 5 gives the days before the k-th
    // month after March: k = 1 gives 31, k = 2 gives 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of days_from_civil, taking days since 1 January 1970. It works in the same
// March-based years and converts month and year back at the end.
TDateParts civil_from_days(long long z) {
    z += 719468;
    // Rounds toward minus infinity, so doe stays within 0 to 146096 for days before the epoch of
    // the count too.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The three corrections take out the leap days before dividing by 365. On the last day of an
    // era, 146096 - 100 + 4 - 1 = 145999 gives year 399; without the last term it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
    // next calendar year, hence the added 1 in the year below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<uint16_t>(y + (m <= 2)), static_cast<uint16_t>(m),
            static_cast<uint16_t>(d)};
}

// The value in whole milliseconds. Far outside years 1..9999 there is no date to show.
long long total_msecs(TDateTime value) {
    // NaN and infinities have no defined llround result, so they must be caught here. They decode
    // like the value 0: 30 December 1899, 0:00. Within the limit the product stays near 2.6e14,
    // well inside long long.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) {
        return 0;
    }
    return std::llround(value * kMSecsPerDay);
}

// The width is a minimum: 7 in width 2 gives "07", while 100 in width 2 stays "100".
void append_number(std::string& out, long long n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

// Length of the run of `c` starting at i.
size_t run_length(std::string_view pattern, size_t i) {
    // Needs i inside the pattern. The result is at least 1, which is what lets the formatting
    // loops move on.
    size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == pattern[i]) {
        ++n;
    }
    return n;
}

// Copies a 'quoted' literal (without its quotes); returns the index after it.
size_t copy_quoted(std::string_view pattern, size_t i, std::string& out) {
    // i is the index of the opening quote. A literal that is never closed runs to the end of the
    // pattern, and the index returned is then the pattern's size. Two quotes in a row add nothing.
    size_t j = i + 1;
    while (j < pattern.size() && pattern[j] != '\'') {
        out += pattern[j++];
    }
    return j < pattern.size() ? j + 1 : j;
}

// --- Scanning, the way the parsers read a text: blanks may stand before every piece. ---

struct TScanner {
    // A view, not a copy: the text scanned must outlive the scanner.
    std::string_view text;
    // Never exceeds text.size(), so the subtraction in word() cannot wrap around.
    size_t pos = 0;

    // Skips spaces and no other white space; a tab makes the piece after it fail.
    void skip_blanks() {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
    }
    // Reports how many digits were read, leading zeros included, because the callers tell "26"
    // from "0026" by that count. False when no digit stands here.
    bool number(long long& value, int& digits) {
        skip_blanks();
        value = 0;
        digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // A tenth digit fails the number. Values thus stay below 1000000000, so scan_time can
            // multiply hours by 3600000 without overflow.
            if (digits == 9) {
                return false;
            }
            value = value * 10 + (text[pos++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool character(char c) {
        skip_blanks();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Compares without regard to case and consumes the word only on a full match; after a failure
    // just the blanks are gone, so another word can be tried at the same place. An empty word
    // never matches, or a locale without an AM text would find one everywhere.
    bool word(std::string_view w) {
        if (w.empty()) {
            return false;
        }
        skip_blanks();
        if (text.size() - pos < w.size()) {
            return false;
        }
        for (size_t k = 0; k < w.size(); ++k) {
            // tolower is undefined for negative values other than EOF, and a plain char above 127
            // may be negative, hence the cast.
            const auto a = static_cast<unsigned char>(text[pos + k]);
            const auto b = static_cast<unsigned char>(w[k]);
            if (std::tolower(a) != std::tolower(b)) {
                return false;
            }
        }
        pos += w.size();
        return true;
    }
    // Blanks at the end of the text do not count as leftover input.
    bool at_end() {
        skip_blanks();
        return pos == text.size();
    }
};

// The order of day, month and year in a short date pattern, as "dmy", "mdy", "ymd" ...
std::string date_order(std::string_view pattern) {
    // The first appearance of each letter counts: "dd.MM.yyyy" gives "dmy". The result holds each
    // of the three letters exactly once, and positions() and try_parse_date rely on that when they
    // search and index it.
    std::string order;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\'') {
            // Skips a quoted literal, so that letters inside it are not taken for fields. The loop
            // stops before the closing quote, the next step moves onto it and the for loop moves
            // past it.
            while (i + 1 < pattern.size() && pattern[i + 1] != '\'') {
                ++i;
            }
            ++i;
            continue;
        }
        char kind = 0;
        switch (pattern[i]) {
            case 'd':
            case 'D': kind = 'd'; break;
            case 'M':
            case 'm': kind = 'm'; break;
            case 'y':
            case 'Y': kind = 'y'; break;
            default: break;
        }
        if (kind != 0 && order.find(kind) == std::string::npos) {
            order += kind;
        }
    }
    // Fill in what a pattern leaves out, in the common order.
    for (const char kind : std::string_view("mdy")) {
        // An empty pattern gives "mdy", and "MM/yyyy" gives "my" and then "myd".
        if (order.find(kind) == std::string::npos) {
            order += kind;
        }
    }
    return order;
}

[[noreturn]] void invalid_time(std::string_view text) {
    throw EConvertError(invalid_time_text(text));
}

[[noreturn]] void invalid_date(std::string_view text) {
    throw EConvertError(invalid_date_text(text));
}

// Hours, optionally minutes and seconds, joined by `separator`, with an AM/PM text (the
// settings' or English) before or after; false for anything else.
bool scan_time(std::string_view text, const TRegionalSettings& settings, char separator,
               bool duration, TDateTime& value) {
    TScanner s{text};
    // The settings' texts are tried before the English ones. The return value is the number of
    // hours to add, so PM is 12.
    auto marker = [&]() -> int {  // 0 AM, 12 PM, -1 none
        if (s.word(settings.time_am_string) || s.word("AM")) {
            return 0;
        }
        if (s.word(settings.time_pm_string) || s.word("PM")) {
            return 12;
        }
        return -1;
    };
    int base_hour = marker();
    long long hour = 0;
    long long minute = 0;
    long long second = 0;
    int digits = 0;
    if (!s.number(hour, digits)) {
        return false;
    }
    if (s.character(separator)) {
        if (!s.number(minute, digits)) {
            return false;
        }
        if (s.character(separator) && !s.number(second, digits)) {
            return false;
        }
    }
    // A marker is looked for after the time when none stood before it. Text with one on both sides
    // fails at the at_end() test below.
    if (base_hour < 0) {
        base_hour = marker();
    }
    if (base_hour >= 0) {
        // With a marker the hour runs from 1 to 12, so "0:10 AM" and "13:00 PM" do not read.
        if (hour == 0 || hour > 12) {
            return false;
        }
        // 12 counts as 0 on this clock: "12:48:10 AM" becomes hour 0, "12:30 PM" becomes 0 + 12 =
        // 12, "3 PM" becomes 15.
        hour = hour % 12 + base_hour;
    }
    // "25:00:00" reads as a duration but not as a time of day. With a marker the hour is already
    // below 24.
    const bool hour_ok = hour < 24 || (duration && base_hour < 0);
    if (!s.at_end() || !hour_ok || minute > 59 || second > 59) {
        return false;
    }
    // value is written on success alone, so the callers can try one separator after another on the
    // same variable. The sum is whole milliseconds, divided once, which gives the same double as
    // encode_time for the same time.
    value = static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000) / kMSecsPerDay;
    return true;
}

// Two or three numbers joined by one separator, blanks before each piece, a separator closing
// the text allowed ("2000. 12. 25."). With separator 0 any of ".", "-" and "/" joins them.
struct TDateNumbers {
    long long n[3] = {0, 0, 0};
    // Digits as written, which decide whether a year is complete or needs a century.
    int digits[3] = {0, 0, 0};
    int count = 0;
    char separator = 0;
};

// On false, out may be partly filled, so a caller must reset it before scanning again into the
// same object.
bool scan_date_numbers(std::string_view text, char separator, TDateNumbers& out) {
    TScanner s{text};
    if (!s.number(out.n[0], out.digits[0])) {
        return false;
    }
    if (separator == 0) {
        s.skip_blanks();
        // The first character after the first number chooses the separator, and the rest of the
        // text must keep to it: "25.12-2000" does not read.
        if (s.pos == text.size() || std::string_view(".-/").find(text[s.pos]) == text.npos) {
            return false;
        }
        separator = text[s.pos];
    }
    out.separator = separator;
    if (!s.character(separator) || !s.number(out.n[1], out.digits[1])) {
        return false;
    }
    out.count = 2;
    // "25.12." ends here with count 2, and "25.12.2000" goes on to count 3.
    if (s.character(separator)) {
        // Either the third number, or a separator that ends the text.
        if (s.number(out.n[2], out.digits[2])) {
            out.count = 3;
            // The closing separator is optional, so the result does not matter; at_end() rejects
            // whatever else follows.
            s.character(separator);
        } else if (!s.at_end()) {
            return false;
        }
    }
    return s.at_end();
}

// A year of one or two digits lies in the century that puts the date not after today: the
// date a session began is never in the future.
bool make_date(long long year, int year_digits, long long month, long long day, TDateTime today,
               int today_year, TDateTime& result) {
    // Rejects values too large for a month or a day; zeros pass here and fail in try_encode_date.
    if (month > 12 || day > 31) {
        return false;
    }
    const auto m = static_cast<int>(month);
    const auto d = static_cast<int>(day);
    // Three or more digits are taken as the year itself, with no century added and no comparison
    // with today.
    if (year_digits > 2) {
        return year <= 9999 && try_encode_date(static_cast<int>(year), m, d, result);
    }
    // With today in 2026 the century is 2000, so 26 gives 2026 and 99 gives 2099.
    const int year_in_century = today_year / 100 * 100 + static_cast<int>(year);
    TDateTime date = 0;
    if (try_encode_date(year_in_century, m, d, date) && date <= today) {
        result = date;
        return true;
    }
    // Reached when the date lies after today, as 2099 does and so becomes 1999, and also when the
    // day does not exist in this century: 29 February 00 read in 2105 fails for 2100 and becomes
    // 2000.
    return try_encode_date(year_in_century - 100, m, d, result);
}

int year_of(TDateTime day) {
    return decode_date(day).year;
}

// Where day, month and year stand among the numbers of a short date pattern.
void positions(std::string_view order, int& day_at, int& month_at, int& year_at) {
    // date_order puts all three letters into its result, so each search succeeds and the positions
    // are 0 to 2.
    day_at = static_cast<int>(order.find('d'));
    month_at = static_cast<int>(order.find('m'));
    year_at = static_cast<int>(order.find('y'));
}

}  // namespace

// The month indexes the table directly, so the caller must have checked its range. 2000 is a leap
// year, 1900 is not.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool try_encode_date(int year, int month, int day, TDateTime& result) {
    // The order of the tests matters: the month is checked before days_in_month uses it as an
    // index. On false, result keeps its old value.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month)) {
        return false;
    }
    result = static_cast<double>(
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kDaysTo1970);
    return true;
}

// Does not check ranges. 6:00 gives 21600000 / 86400000 = 0.25.
TDateTime encode_time(int hour, int minute, int second, int millisecond) {
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMSecsPerDay;
}

TDateParts decode_date(TDateTime value) {
    // The division truncates toward zero, so -1.25 belongs to day -1, 29 December 1899, and
    // decode_time reads its fraction as 6:00.
    return civil_from_days(total_msecs(value) / kMSecs - kDaysTo1970);
}

TTimeParts decode_time(TDateTime value) {
    // The absolute value makes the fraction of a negative value count forward from midnight,
    // matching the truncated day in decode_date.
    const long long ms = std::llabs(total_msecs(value)) % kMSecs;
    return {static_cast<uint16_t>(ms / 3600000), static_cast<uint16_t>(ms / 60000 % 60),
            static_cast<uint16_t>(ms / 1000 % 60), static_cast<uint16_t>(ms % 1000)};
}

int weekday_number(TDateTime value) {
    const long long days = total_msecs(value) / kMSecs;
    // Day 0 is a Saturday: (0 + 6) % 7 + 1 = 7. Adding 7 before the second remainder keeps days
    // before it in range: day -1 gives 6, a Friday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime now(const TClock& clock) {
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const TSystemTime t = clock.local_now();
    TDateTime date = 0;
    try_encode_date(t.year, t.month, t.day, date);
    return date + encode_time(t.hour, t.minute, t.second, t.millisecond);
}

TDateTime today(const TClock& clock) {
    const TSystemTime t = clock.local_now();
    TDateTime date = 0;
    try_encode_date(t.year, t.month, t.day, date);
    return date;
}

std::string format_date(TDateTime value, const TRegionalSettings& settings) {
    const TDateParts date = decode_date(value);
    const std::string_view pattern = settings.short_date_format;
    std::string out;
    // The loop has no step of its own; each branch must move i forward.
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            i = copy_quoted(pattern, i, out);
            continue;
        }
        const size_t n = run_length(pattern, i);
        switch (c) {
            // Longer runs such as "dddd" also give the two-digit number, not a name.
            case 'd': append_number(out, date.day, n >= 2 ? 2 : 1); break;
            case 'M': append_number(out, date.month, n >= 2 ? 2 : 1); break;
            case 'y':
                // For 2005, "yyyy" gives "2005", "yy" gives "05" and "y" gives "5".
                if (n >= 3) {
                    append_number(out, date.year, 4);
                } else {
                    append_number(out, date.year % 100, static_cast<int>(n));
                }
                break;
            case 'g': break;  // era: none to show
            // Separators come from the pattern itself; settings.date_separator plays no part in
            // formatting.
            default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

std::string format_day_and_month(TDateTime value, const TRegionalSettings& settings) {
    // The pattern in pieces, each either a field (a run of one of its letters) or what stands
    // between two fields, quotes and all.
    struct TPiece {
        bool field = false;
        std::string text;
    };
    const std::string_view pattern = settings.short_date_format;
    std::vector<TPiece> pieces;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t n = 1;
        if (c == '\'') {
            std::string ignored;
            // The literal's length including its quotes. They must stay in the piece, because
            // format_date reads the rebuilt pattern and would otherwise take the literal's letters
            // for fields.
            n = copy_quoted(pattern, i, ignored) - i;
        } else if (c == 'd' || c == 'M' || c == 'y' || c == 'g') {
            n = run_length(pattern, i);
        }
        const bool field = c == 'd' || c == 'M' || c == 'y' || c == 'g';
        // Neighbouring separators and literals are merged into one piece, so everything between
        // two fields can be dropped together.
        if (!field && !pieces.empty() && !pieces.back().field) {
            pieces.back().text.append(pattern.substr(i, n));
        } else {
            pieces.push_back({field, std::string(pattern.substr(i, n))});
        }
        i += n;
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!pieces[k].field || pieces[k].text[0] != 'y') {
            continue;
        }
        const bool last = k + 1 == pieces.size();
        // A year at the end loses the separator before it: "dd/MM/yy" becomes "dd/MM".
        if (last && k > 0 && !pieces[k - 1].field) {
            std::string& before = pieces[k - 1].text;
            if (before.find('.') == std::string::npos) {
                before.clear();
            } else {
                // Keeps the dot and drops the blanks after it: "d. M. yyyy" becomes "d. M.".
                before.erase(before.find_last_not_of(' ') + 1);
            }
        } else if (!last && !pieces[k + 1].field) {
            // A year elsewhere loses the separator after it: "yyyy-MM-dd" becomes "MM-dd".
            pieces[k + 1].text.clear();
        }
        pieces[k].text.clear();
        break;
    }
    // format_date does the actual output on a copy of the settings with the shortened pattern, so
    // widths and quoted text follow the same rules as in a full date.
    TRegionalSettings without_year = settings;
    without_year.short_date_format.clear();
    for (const TPiece& piece : pieces) {
        without_year.short_date_format += piece.text;
    }
    return format_date(value, without_year);
}

std::string format_time(TDateTime value, const TRegionalSettings& settings) {
    const TTimeParts time = decode_time(value);
    const std::string_view pattern = settings.long_time_format;
    const std::string& marker = time.hour < 12 ? settings.time_am_string : settings.time_pm_string;
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            i = copy_quoted(pattern, i, out);
            continue;
        }
        const size_t n = run_length(pattern, i);
        const int width = n >= 2 ? 2 : 1;
        switch (c) {
            case 'H': append_number(out, time.hour, width); break;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            case 'h': append_number(out, time.hour % 12 == 0 ? 12 : time.hour % 12, width); break;
            case 'm': append_number(out, time.minute, width); break;
            case 's': append_number(out, time.second, width); break;
            // A single "t" shows the first char of the marker; an empty marker gives nothing.
            case 't': out += n >= 2 ? marker : marker.substr(0, 1); break;
            default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

std::string format_duration(TDateTime value, const TRegionalSettings& settings) {
    // Whole hours, never wrapped and never with AM/PM: a duration is no time of day, and it must
    // read the same whatever clock the user's locale shows.
    const long long seconds = std::llabs(total_msecs(value)) / 1000;
    std::string out;
    // The width is a minimum, so 90000 seconds give "25:00:00" and 100 hours show all three
    // digits. The sign of a negative duration is not shown.
    append_number(out, seconds / 3600, 2);
    out += settings.time_separator;
    append_number(out, seconds / 60 % 60, 2);
    out += settings.time_separator;
    append_number(out, seconds % 60, 2);
    return out;
}

std::optional<TDateTime> try_parse_date(std::string_view text, const TRegionalSettings& settings,
                                        TDateTime today) {
    TDateNumbers numbers;
    if (!scan_date_numbers(text, settings.date_separator, numbers)) {
        return std::nullopt;
    }
    std::string order = date_order(settings.short_date_format);
    today = std::floor(today);
    const int today_year = year_of(today);
    long long year = today_year;
    // Four digits keep a missing year out of the century rule: "31.12." read in June 2026 is 31
    // December 2026, although that lies after today.
    int year_digits = 4;
    if (numbers.count == 2) {
        // Without the year letter, order has two letters for the two numbers, so "ymd" becomes
        // "md".
        order.erase(order.find('y'), 1);
    }
    long long month = 0;
    long long day = 0;
    for (int k = 0; k < numbers.count; ++k) {
        switch (order[static_cast<size_t>(k)]) {
            case 'd': day = numbers.n[k]; break;
            case 'm': month = numbers.n[k]; break;
            default:
                year = numbers.n[k];
                year_digits = numbers.digits[k];
                break;
        }
    }
    TDateTime result = 0;
    if (!make_date(year, year_digits, month, day, today, today_year, result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<TDateTime> try_parse_time(std::string_view text, const TRegionalSettings& settings) {
    TDateTime value = 0;
    if (!scan_time(text, settings, settings.time_separator, false, value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<TDateTime> try_parse_duration(std::string_view text,
                                            const TRegionalSettings& settings) {
    TDateTime value = 0;
    if (!scan_time(text, settings, settings.time_separator, true, value)) {
        return std::nullopt;
    }
    return value;
}

TDateTime parse_date(std::string_view text, const TRegionalSettings& settings, TDateTime today) {
    const std::optional<TDateTime> date = try_parse_date(text, settings, today);
    if (!date) {
        // Does not return, so the optional holds a value when it is dereferenced below.
        invalid_date(text);
    }
    return *date;
}

TDateTime parse_time(std::string_view text, const TRegionalSettings& settings) {
    const std::optional<TDateTime> time = try_parse_time(text, settings);
    if (!time) {
        invalid_time(text);
    }
    return *time;
}

TDateTime parse_duration(std::string_view text, const TRegionalSettings& settings) {
    const std::optional<TDateTime> duration = try_parse_duration(text, settings);
    if (!duration) {
        invalid_time(text);
    }
    return *duration;
}

TLogReading::TLogReading(const TRegionalSettings& settings, TDateTime today)
    : TLogReading(settings, today, default_order(settings)) {}

// The start order is for a second pass over a file whose first pass reported read_again(). A start
// other than the default counts as already turned, so that pass neither turns the order nor asks
// for another one.
TLogReading::TLogReading(const TRegionalSettings& settings, TDateTime today, TSlashOrder start)
    : settings_(settings),
      today_(std::floor(today)),
      order_(start),
      turned_(start != default_order(settings)) {
    const std::string order = date_order(settings.short_date_format);
    positions(order, day_at_, month_at_, year_at_);
    // Slash settings with the year first, such as yyyy/MM/dd, are left out here; try_date reads
    // them by the stored positions.
    slash_form_ = settings.date_separator == '/' && (order == "mdy" || order == "dmy");
    today_year_ = year_of(today_);
}

TSlashOrder TLogReading::default_order(const TRegionalSettings& settings) {
    const std::string order = date_order(settings.short_date_format);
    // Settings with dots or dashes give month_first, even when their own order is day first.
    const bool day_first = settings.date_separator == '/' && order == "dmy";
    return day_first ? TSlashOrder::day_first : TSlashOrder::month_first;
}

// Tries the current order, then the other one. State changes only when a date was read, so a
// failing text leaves the object as it was.
bool TLogReading::slash_date(const long long* n, const int* digits, TDateTime& date) {
    const bool day_first = order_ == TSlashOrder::day_first;
    const long long first_day = day_first ? n[0] : n[1];
    const long long first_month = day_first ? n[1] : n[0];
    if (make_date(n[2], digits[2], first_month, first_day, today_, today_year_, date)) {
        // Equal numbers, as in 03/03/2026, give the same date in both orders and do not count as
        // ambiguous.
        if (!turned_ && n[0] <= 12 && n[1] <= 12 && n[0] != n[1]) {
            ambiguous_read_ = true;
        }
        return true;
    }
    // Day and month change places: with month first, 25/12/2026 fails above as month 25 and reads
    // here as 25 December.
    if (!make_date(n[2], digits[2], first_day, first_month, today_, today_year_, date)) {
        return false;
    }
    // The first such date turns the order for the rest of the file. If 02/01/2026 was read before
    // as 1 February, read_again_ is set, since it now means 2 January. Once turned, a date that
    // needs the swap is still read but changes nothing.
    if (!turned_) {
        turned_ = true;
        order_ = day_first ? TSlashOrder::month_first : TSlashOrder::day_first;
        read_again_ = ambiguous_read_;
    }
    return true;
}

bool TLogReading::try_date(std::string_view text, TDateTime& date) {
    TDateNumbers numbers;
    // The settings' own form first.
    if (scan_date_numbers(text, settings_.date_separator, numbers)) {
        // A failure in any of these branches falls through to the other forms: under slash
        // settings "2026/01/02" fails here, because 2026 is no month or day, and reads below with
        // the year first.
        if (numbers.count == 3 && slash_form_) {
            if (slash_date(numbers.n, numbers.digits, date)) {
                return true;
            }
        } else if (numbers.count == 3) {
            if (make_date(numbers.n[year_at_], numbers.digits[year_at_], numbers.n[month_at_],
                          numbers.n[day_at_], today_, today_year_, date)) {
                return true;
            }
        } else {
            // No year: today's, with day and month in the pattern's order.
            const bool day_first = day_at_ < month_at_;
            if (make_date(today_year_, 4, numbers.n[day_first ? 1 : 0],
                          numbers.n[day_first ? 0 : 1], today_, today_year_, date)) {
                return true;
            }
        }
    }
    // The other forms: three numbers, a four-digit year first, else day first or a slash date.
    numbers = {};
    // The separator is now taken from the text. Two numbers are accepted in the settings' own form
    // alone.
    if (!scan_date_numbers(text, 0, numbers) || numbers.count != 3) {
        return false;
    }
    const long long* n = numbers.n;
    if (numbers.digits[0] == 4) {
        return make_date(n[0], 4, n[1], n[2], today_, today_year_, date);
    }
    if (numbers.separator == '/') {
        // Slash dates share the file's order here too, even when the settings use another
        // separator.
        return slash_date(n, numbers.digits, date);
    }
    return make_date(n[2], numbers.digits[2], n[1], n[0], today_, today_year_, date);
}

// The settings' separator goes first, then ":" and "." unless already tried. Unlike try_date this
// keeps no state, so the order of calls does not matter.
bool TLogReading::try_time(std::string_view text, TDateTime& time) const {
    const char own = settings_.time_separator;
    return scan_time(text, settings_, own, false, time) ||
           (own != ':' && scan_time(text, settings_, ':', false, time)) ||
           (own != '.' && scan_time(text, settings_, '.', false, time));
}

bool TLogReading::try_duration(std::string_view text, TDateTime& duration) const {
    const char own = settings_.time_separator;
    return scan_time(text, settings_, own, true, duration) ||
           (own != ':' && scan_time(text, settings_, ':', true, duration)) ||
           (own != '.' && scan_time(text, settings_, '.', true, duration));
}

// Goes through try_date, so it can turn the slash order like any other read; call it in the file's
// own line order.
TDateTime TLogReading::date(std::string_view text) {
    TDateTime value = 0;
    if (!try_date(text, value)) {
        invalid_date(text);
    }
    return value;
}

TDateTime TLogReading::time(std::string_view text) const {
    TDateTime value = 0;
    if (!try_time(text, value)) {
        invalid_time(text);
    }
    return value;
}

// A duration that does not read raises the same error text as a time.
TDateTime TLogReading::duration(std::string_view text) const {
    TDateTime value = 0;
    if (!try_duration(text, value)) {
        invalid_time(text);
    }
    return value;
}

}  // namespace tvl
