// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "log/Budget.h"
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/TextFile.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"

namespace tvl::report {
namespace {

constexpr size_t kFieldsBeforeComment = 5;

// The Datum, Dauer and Kommentar of a line, cut as every reader of the log cuts it: the comment
// is all that follows the fifth ";". A line with fewer separators leaves the fields it lacks
// empty.
void cut(std::string_view line, std::string_view& datum, std::string_view& dauer,
         std::string_view& kommentar) {
    size_t separator[kFieldsBeforeComment];
    size_t count = 0;
    // A common line is shorter than 64 bytes: its separators come from one look at a copy.
    if (line.size() < 64) {
        char padded[64];
        std::memcpy(padded, line.data(), line.size());
        uint64_t semicolons = 0;
        uint64_t ends = 0;
        find_separators(padded, semicolons, ends);
        semicolons &= (uint64_t{1} << line.size()) - 1;  // what lies behind the copy is no line
        for (; count < kFieldsBeforeComment && semicolons != 0; ++count) {
            separator[count] = static_cast<size_t>(std::countr_zero(semicolons));
            semicolons &= semicolons - 1;
        }
    } else {
        for (size_t at = line.find(';'); count < kFieldsBeforeComment && at != line.npos;
             at = line.find(';', at + 1)) {
            separator[count++] = at;
        }
    }
    if (count >= 2) {
        datum = line.substr(separator[0] + 1, separator[1] - separator[0] - 1);
    }
    if (count == kFieldsBeforeComment) {
        dauer = line.substr(separator[3] + 1, separator[4] - separator[3] - 1);
        kommentar = line.substr(separator[4] + 1);
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The common duration "HH:mm:ss" read in place, with the result the reading rule gives;
// anything else goes to the rule. Nothing for a text that does not read.
std::optional<int64_t> duration_seconds(std::string_view text, const TRegionalSettings& settings,
                                        const TLogReading& reading) {
    const char sep = settings.time_separator;
    if (text.size() == 8 && text[2] == sep && text[5] == sep && is_digit(text[0]) &&
        is_digit(text[1]) && is_digit(text[3]) && text[3] < '6' && is_digit(text[4]) &&
        is_digit(text[6]) && text[6] < '6' && is_digit(text[7]) && !is_digit(sep)) {
        return ((text[0] - '0') * 10 + (text[1] - '0')) * 3600 +
               ((text[3] - '0') * 10 + (text[4] - '0')) * 60 + (text[6] - '0') * 10 +
               (text[7] - '0');
    }
    TDateTime duration = 0;
    if (!reading.try_duration(text, duration)) {
        return std::nullopt;
    }
    return std::llround(duration * 86400.0);
}

char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Windows-1252 capitals: A-Z and À-Þ but the multiplication sign, 32 below their small
    // letters; Š, Œ and Ž 16 below theirs; Ÿ, whose small letter is ÿ.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
        return static_cast<char>(u + 32);
    }
    if (u == 0x8A || u == 0x8C || u == 0x8E) {
        return static_cast<char>(u + 16);
    }
    if (u == 0x9F) {
        return static_cast<char>(0xFF);
    }
    return c;
}

bool contains_folded(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return true;
    }
    const auto at = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                [](char a, char b) { return fold(a) == fold(b); });
    return at != text.end();
}

std::string two_digits(int n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

void add(TGroup& group, int64_t seconds) {
    ++group.sessions;
    group.seconds += seconds;
    group.longest = std::max(group.longest, seconds);
}

// Lines of one session day follow each other: the last Datum's reading is kept, with the group
// of its period.
struct TDatumMemo {
    std::string text;
    bool valid = false;
    TDateTime date = 0;
    TGroup* group = nullptr;
    // A split period's comments, as few as a user has connections: looked through in turn,
    // which costs less than a tree of them would.
    std::vector<TGroup>* parts = nullptr;
};

}  // namespace

std::string period_key(TDateTime date, TGrouping grouping, int cycle_start) {
    if (grouping == TGrouping::cycle) {
        return cycle_label(billing_cycle(std::floor(date), cycle_start));
    }
    const TDateParts parts = decode_date(date);
    const std::string year = std::to_string(parts.year);
    switch (grouping) {
        case TGrouping::day:
            return year + "-" + two_digits(parts.month) + "-" + two_digits(parts.day);
        case TGrouping::week: return iso_week(date);
        case TGrouping::month: return year + "-" + two_digits(parts.month);
        default: return year;
    }
}

std::string iso_week(TDateTime date) {
    const auto day = static_cast<int64_t>(std::floor(date));
    const int weekday = (weekday_number(static_cast<double>(day)) + 5) % 7 + 1;  // Monday 1
    const int64_t thursday = day - (weekday - 1) + 3;
    const TDateParts parts = decode_date(static_cast<double>(thursday));
    TDateTime new_year = 0;
    try_encode_date(parts.year, 1, 1, new_year);
    const int64_t week = (thursday - static_cast<int64_t>(new_year)) / 7 + 1;
    return std::to_string(parts.year) + "-W" + two_digits(static_cast<int>(week));
}

namespace {

// One pass over the log: the groups in `groups`, each skipped line told to `skipped` (when given)
// and counted. Returns the reading, which says whether its slash dates must be read again.
TLogReading read_log(const std::string& path, TGrouping grouping, int cycle_start,
                     const TFilter& filter, const TRegionalSettings& settings, TDateTime today,
                     TSlashOrder order, std::map<std::string, TGroup>& groups,
                     std::map<std::string, std::vector<TGroup>>* parts, TReport& report,
                     const std::function<void(const TSkippedLine&)>* skipped) {
    TLogReading reading(settings, today, order);
    TDatumMemo memo;
    TTextFile log;
    log.reset(path);
    std::string storage;
    const bool telling = skipped != nullptr && *skipped;
    const auto skip = [&](const TSkippedLine& line) {
        ++report.skipped;
        if (telling) {
            (*skipped)(line);
        }
    };
    for (int64_t number = 1;; ++number) {
        const std::string_view line = log.read_line_view(storage);
        std::string_view datum;
        std::string_view dauer;
        std::string_view kommentar;
        if (log.line_too_long()) {
            ++report.lines;
            skip({number, TLineFault::too_long, {}, {}});
        } else if (holds_no_session(line)) {
            // Passed over, neither counted nor told.
        } else {
            ++report.lines;
            // A line of too few fields has an empty Datum or Dauer, which do not read.
            cut(line, datum, dauer, kommentar);
            if (datum != memo.text || memo.text.empty()) {
                memo.text.assign(datum);
                memo.valid = reading.try_date(datum, memo.date);
                memo.group = nullptr;
                if (memo.valid && grouping != TGrouping::connection) {
                    const std::string key = period_key(memo.date, grouping, cycle_start);
                    memo.group = &groups[key];
                    memo.group->key = key;
                    if (parts != nullptr) {
                        memo.parts = &(*parts)[key];
                    }
                }
            }
            const std::optional<int64_t> seconds =
                memo.valid ? duration_seconds(dauer, settings, reading) : std::nullopt;
            if (!memo.valid) {
                skip({number, TLineFault::date, line, datum});
            } else if (!seconds) {
                skip({number, TLineFault::time, line, dauer});
            } else {
                const bool counts =
                    (!filter.from || memo.date >= *filter.from) &&
                    (!filter.to || memo.date <= *filter.to) &&
                    (filter.connection.empty() || contains_folded(kommentar, filter.connection));
                if (counts && memo.group != nullptr) {
                    add(*memo.group, *seconds);
                    if (memo.parts != nullptr) {
                        auto part = std::find_if(
                            memo.parts->begin(), memo.parts->end(),
                            [&](const TGroup& known) { return known.key == kommentar; });
                        if (part == memo.parts->end()) {
                            memo.parts->push_back(TGroup{std::string(kommentar)});
                            part = memo.parts->end() - 1;
                        }
                        add(*part, *seconds);
                    }
                } else if (counts) {
                    TGroup& group = groups[std::string(kommentar)];
                    group.key = kommentar;
                    add(group, *seconds);
                }
            }
        }
        if (log.eof()) {
            break;
        }
    }
    log.close();
    return reading;
}

}  // namespace

TReport make_report(const std::string& path, TGrouping grouping, const TFilter& filter,
                    const TRegionalSettings& settings, TDateTime today,
                    const std::function<void(const TSkippedLine&)>& skipped, bool split,
                    int cycle_start) {
    TReport report;
    report.grouping = grouping;
    report.filter = filter;
    report.cycle_start = cycle_start;
    std::map<std::string, TGroup> groups;
    std::map<std::string, std::vector<TGroup>> parts;
    auto* split_parts = split && grouping != TGrouping::connection ? &parts : nullptr;
    const TLogReading reading =
        read_log(path, grouping, cycle_start, filter, settings, today,
                 TLogReading::default_order(settings), groups, split_parts, report, &skipped);
    if (reading.read_again()) {
        // A slash date read only the other way turned the file's order late: the dates read the
        // old way go again. Whether a line reads does not hang on the order, so the same lines
        // are skipped, and told only once.
        groups.clear();
        parts.clear();
        report.lines = 0;
        report.skipped = 0;
        read_log(path, grouping, cycle_start, filter, settings, today, reading.slash_order(),
                 groups, split_parts, report, nullptr);
    }
    for (auto& [key, group] : groups) {
        if (group.sessions == 0) {
            continue;  // a period whose sessions the filter left out
        }
        report.sum.sessions += group.sessions;
        report.sum.seconds += group.seconds;
        report.sum.longest = std::max(report.sum.longest, group.longest);
        if (split_parts != nullptr) {
            group.connections = std::move(parts[key]);
            std::sort(group.connections.begin(), group.connections.end(),
                      [](const TGroup& a, const TGroup& b) { return a.key < b.key; });
        }
        report.groups.push_back(std::move(group));
    }
    return report;
}

namespace {

// As the CSV file has it; the table shows its translation.
const char* first_heading(const TReport& report) {
    return report.grouping == TGrouping::connection ? "Verbindung" : "Zeitraum";
}

std::string duration_text(int64_t seconds, const TRegionalSettings& settings) {
    return format_duration(static_cast<double>(seconds) / 86400.0, settings);
}

size_t characters(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A comment's control characters (a tab, an LF an editor put there) as blanks: a table row is
// one line on the screen.
std::string table_cell(std::string text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }, ' ');
    return text;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string format_table(const TReport& report, const TRegionalSettings& settings) {
    std::vector<std::vector<std::string>> rows;
    // The table is read, not parsed: its headings and its sum speak the user's language.
    rows.push_back({utf8_from_ansi(message_text(first_heading(report))),
                    utf8_from_ansi(message_text("Sitzungen")),
                    utf8_from_ansi(message_text("Online")),
                    utf8_from_ansi(message_text("angefangene Minuten")),
                    utf8_from_ansi(message_text("l\xE4ngste"))});
    const auto row = [&](const TGroup& group, const std::string& key) {
        rows.push_back({table_cell(utf8_from_ansi(key)), std::to_string(group.sessions),
                        duration_text(group.seconds, settings),
                        std::to_string(group.begun_minutes()),
                        duration_text(group.longest, settings)});
    };
    for (const TGroup& group : report.groups) {
        row(group, group.key);
    }
    row(report.sum, message_text(report.sum.key));
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& cells : rows) {
        for (size_t k = 0; k < cells.size(); ++k) {
            widths[k] = std::max(widths[k], characters(cells[k]));
        }
    }
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r + 1 == rows.size()) {  // a rule above the sum
            size_t total = 0;
            for (const size_t w : widths) {
                total += w;
            }
            out += std::string(total + 2 * (widths.size() - 1), '-') + "\n";
        }
        std::string line;
        for (size_t k = 0; k < rows[r].size(); ++k) {
            const std::string& cell = rows[r][k];
            const std::string pad(widths[k] - characters(cell), ' ');
            // The period or connection to the left, the figures to the right.
            line += k == 0 ? cell + pad : pad + cell;
            if (k + 1 < rows[r].size()) {
                line += "  ";
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}

std::string format_csv(const TReport& report, const TRegionalSettings& settings) {
    std::string out = std::string(first_heading(report)) +
                      ",Sitzungen,Online,Online (Sekunden),angefangene Minuten," +
                      utf8_from_ansi("l\xE4ngste,l\xE4ngste (Sekunden)") + "\r\n";
    const auto row = [&](const TGroup& group) {
        out += csv_field(utf8_from_ansi(group.key)) + "," + std::to_string(group.sessions) + "," +
               duration_text(group.seconds, settings) + "," + std::to_string(group.seconds) + "," +
               std::to_string(group.begun_minutes()) + "," +
               duration_text(group.longest, settings) + "," + std::to_string(group.longest) +
               "\r\n";
    };
    for (const TGroup& group : report.groups) {
        row(group);
    }
    row(report.sum);
    return out;
}

std::string format_json(const TReport& report, const TRegionalSettings& settings) {
    static const char* const kGroupings[] = {"day", "week", "month", "year", "connection", "cycle"};
    const auto object = [&](const TGroup& group, bool group_name) {
        // "key" for every grouping ("by" says what it is), and the older name beside it.
        std::string out = "{\"key\": " + json_string(utf8_from_ansi(group.key)) + ", ";
        if (group_name) {
            out += "\"" +
                   std::string(report.grouping == TGrouping::connection ? "connection" : "period") +
                   "\": " + json_string(utf8_from_ansi(group.key)) + ", ";
        }
        out += "\"sessions\": " + std::to_string(group.sessions) +
               ", \"online_seconds\": " + std::to_string(group.seconds) +
               ", \"online\": " + json_string(duration_text(group.seconds, settings)) +
               ", \"begun_minutes\": " + std::to_string(group.begun_minutes()) +
               ", \"longest_seconds\": " + std::to_string(group.longest) +
               ", \"longest\": " + json_string(duration_text(group.longest, settings)) + "}";
        return out;
    };
    const auto day = [](const std::optional<TDateTime>& date) -> std::string {
        if (!date) {
            return "null";
        }
        const TDateParts parts = decode_date(*date);
        return "\"" + std::to_string(parts.year) + "-" + two_digits(parts.month) + "-" +
               two_digits(parts.day) + "\"";
    };
    const TFilter& filter = report.filter;
    std::string out = "{\"by\": \"" + std::string(kGroupings[static_cast<int>(report.grouping)]) +
                      "\", \"filter\": {\"from\": " + day(filter.from) +
                      ", \"to\": " + day(filter.to) + ", \"connection\": " +
                      (filter.connection.empty() ? std::string("null")
                                                 : json_string(utf8_from_ansi(filter.connection))) +
                      "}, \"skipped_lines\": " + std::to_string(report.skipped) + ", \"groups\": [";
    for (size_t k = 0; k < report.groups.size(); ++k) {
        out += (k == 0 ? "\n  " : ",\n  ") + object(report.groups[k], true);
    }
    out += report.groups.empty() ? "]" : "\n]";
    out += ", \"sum\": " + object(report.sum, false) + "}\n";
    return out;
}

}  // namespace tvl::report
