// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>

#include "Ansi.h"
#include "Messages.h"

namespace tvl {
namespace {

// Reads an INI-style settings file without Qt and turns its raw texts into checked values.
// settings_section scans the file for one section and hands back trimmed keys and values.
// budget_of passes these to the reader for each known key, and list_of does the splitting for
// ignore patterns, connections and warn levels alike. A reader returns nothing for a text it
// rejects, and budget_of then replaces whatever was filled so far with the defaults and an error
// line. Nothing is cached: settings_section opens the file again on each call.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A value as a list: texts in double quotes are taken whole, commas outside them part it.
std::vector<std::string> list_of(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool had_quotes = false;
    // Blank items are dropped, so "a,,b" and "a, b," both give two items and an empty value gives
    // none.
    const auto finish = [&] {
        const std::string_view text = had_quotes ? std::string_view(item) : trimmed(item);
        if (!trimmed(text).empty()) {
            items.emplace_back(trimmed(text));
        }
        item.clear();
        had_quotes = false;
    };
    // Quotes toggle and may open in the middle of an item: x"a,b"y is the single item xa,by. An
    // unclosed quote takes the rest of the value, commas included. Outside quotes a backslash
    // before an ordinary character stays as written.
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        if (c == '"') {
            quoted = !quoted;
            had_quotes = true;
        } else if (c == '\\' && k + 1 < value.size() &&
                   (quoted || value[k + 1] == '\\' || value[k + 1] == '"')) {
            // Qt's settings writer doubles a backslash and escapes a quote, in quotes or not.
            item += value[++k];
        } else if (c == ',' && !quoted) {
            finish();
        } else if (quoted || !item.empty() || (c != ' ' && c != '\t')) {
            item += c;
        }
    }
    // The last item has no comma behind it, so it is closed here.
    finish();
    return items;
}

}  // namespace

std::string config_home(const TUserFolders& folders) {
    // The empty test has to come first, since front() on an empty string is undefined.
    if (!folders.xdg_config_home.empty() && folders.xdg_config_home.front() == '/') {
        return folders.xdg_config_home;
    }
    return folders.home + "/.config";
}

std::string settings_file_of(const TUserFolders& folders) {
    return config_home(folders) + "/tarvelo/tarvelo.conf";
}

std::string budget_record_file_of(const TUserFolders& folders) {
    return config_home(folders) + "/tarvelo/budget-notified";
}

std::map<std::string, std::string> settings_section(const std::string& settings_file,
                                                    std::string_view section) {
    // Binary mode leaves line ends alone on each platform; trimmed takes off the \r of CRLF files.
    // If the file does not open, the first getline fails and the map stays empty.
    std::ifstream file(settings_file, std::ios::binary);
    std::string line;
    std::string_view current = "General";  // keys before the first section belong to [General]
    // Owns the section name that current points to. A view into line would not do, as the next
    // getline overwrites that buffer.
    std::string name;
    std::map<std::string, std::string> values;
    while (std::getline(file, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            // A header without its closing bracket gets the empty name, so the keys below it are
            // not credited to the section before it.
            name =
                text.back() == ']' ? std::string(text.substr(1, text.size() - 2)) : std::string();
            current = name;
            continue;
        }
        // Only the first "=" parts key from value, so a value may hold more of them. A ";" or "#"
        // behind a value is part of it, as comments are recognised only at the start of a line.
        const size_t equals = text.find('=');
        if (current != section || equals == std::string_view::npos) {
            continue;
        }
        // The last one of a key wins, as with any settings reader.
        values[std::string(trimmed(text.substr(0, equals)))] = trimmed(text.substr(equals + 1));
    }
    return values;
}

std::vector<std::string> setting_list(std::string_view value) {
    return list_of(value);
}

namespace {

// A whole number of at most max_digits digits, the whole text.
std::optional<int64_t> whole_number(std::string_view text, size_t max_digits) {
    // Digits only: signs, inner spaces and the empty text are refused. The length limit also keeps
    // from_chars from overflowing, so its result needs no check as long as callers pass small
    // limits (6 at most here).
    if (text.empty() || text.size() > max_digits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Checked in seconds at the end of read_budget_hours, because the limit of four digits alone would
// let 9999:30 through.
constexpr int64_t kMostBudgetHours = 9999;

}  // namespace

std::optional<int64_t> read_budget_hours(std::string_view text) {
    text = trimmed(text);
    // Nothing is trimmed again after the h is gone, so "40h" is read but "40 h" is refused.
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
    }
    int64_t seconds = 0;
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        // h:mm or h:mm:ss
        const std::string_view rest = text.substr(colon + 1);
        // Without a second colon this is npos, and substr(0, npos) below takes all of rest as the
        // minutes.
        const size_t second_colon = rest.find(':');
        const auto hours = whole_number(text.substr(0, colon), 4);
        const auto minutes = whole_number(rest.substr(0, second_colon), 2);
        const auto secs = second_colon == std::string_view::npos
                              ? std::optional<int64_t>(0)
                              : whole_number(rest.substr(second_colon + 1), 2);
        // whole_number also accepts a single digit, so the two-digit form is enforced by size:
        // 40:5 is refused rather than taken for 40:05.
        if (!hours || !minutes || !secs || rest.substr(0, second_colon).size() != 2 ||
            *minutes > 59 || *secs > 59 ||
            (second_colon != std::string_view::npos && rest.size() - second_colon - 1 != 2)) {
            return std::nullopt;
        }
        // 40:30 gives 40 * 3600 + 30 * 60 = 145800.
        seconds = *hours * 3600 + *minutes * 60 + *secs;
    } else {
        // Hours with a decimal fraction, comma or point, taken to the second.
        const size_t point = text.find_first_of(",.");
        // Digits are needed on both sides of the point: ",5" fails here and "40," fails at the
        // fraction.
        const auto hours = whole_number(text.substr(0, point), 4);
        if (!hours) {
            return std::nullopt;
        }
        seconds = *hours * 3600;
        if (point != std::string_view::npos) {
            const std::string_view fraction = text.substr(point + 1);
            const auto digits = whole_number(fraction, 6);
            if (!digits) {
                return std::nullopt;
            }
            int64_t scale = 1;
            for (size_t k = 0; k < fraction.size(); ++k) {
                scale *= 10;
            }
            // Adding half the scale rounds to the nearest second. For 0,333 the scale is 1000, and
            // (333 * 3600 + 500) / 1000 gives 1199 where plain division would give 1198.
            seconds += (*digits * 3600 + scale / 2) / scale;
        }
    }
    // A zero such as "0" or "0:00" is refused, since 0 seconds stands for no budget in
    // TBudgetSettings.
    if (seconds <= 0 || seconds > kMostBudgetHours * 3600) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<int> read_cycle_start(std::string_view text) {
    const auto day = whole_number(trimmed(text), 2);
    if (!day || *day < 1 || *day > 28) {
        return std::nullopt;
    }
    return static_cast<int>(*day);
}

std::optional<std::vector<int>> read_warn_levels(std::string_view text) {
    std::vector<int> levels;
    for (const std::string& item : list_of(text)) {
        const auto level = whole_number(trimmed(item), 3);
        if (!level || *level < 1 || *level > 100) {
            return std::nullopt;
        }
        levels.push_back(static_cast<int>(*level));
    }
    // Sorted first because adjacent_find compares neighbours only. "90, 80" becomes 80, 90, while
    // "80, 90, 80" is refused for its duplicate. An empty value is refused too, as list_of returns
    // no items for it.
    std::sort(levels.begin(), levels.end());
    if (levels.empty() || std::adjacent_find(levels.begin(), levels.end()) != levels.end()) {
        return std::nullopt;
    }
    return levels;
}

std::string budget_hours_text(int64_t seconds) {
    char text[48];
    const auto hours = static_cast<long long>(seconds / 3600);
    const auto minutes = static_cast<int>(seconds % 3600 / 60);
    const auto secs = static_cast<int>(seconds % 60);
    // Seconds bring the minutes along even when these are 0: 144015 becomes 40:00:15, as 40:15
    // would be read back as 40 hours and 15 minutes.
    if (seconds % 60 != 0) {
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, secs);
    } else if (minutes != 0) {
        std::snprintf(text, sizeof text, "%lld:%02d", hours, minutes);
    } else {
        std::snprintf(text, sizeof text, "%lld", hours);
    }
    return text;
}

std::string bad_budget_value(std::string_view key, std::string_view value) {
    // Values are UTF-8 but messages are Windows-1252, hence the conversion. In the literals below,
    // \xFC must not be followed by a hex digit, which would become part of the escape.
    const std::string shown = ansi_from_utf8(value);
    if (key == "hours") {
        return message_text(
            "Ung\xFCltiges Stundenbudget '%1' (erlaubt sind etwa 40, 40h, 40:30 oder 40,5h)",
            {shown});
    }
    if (key == "cycle_start") {
        return message_text("Ung\xFCltiger Zyklusbeginn '%1' (erlaubt ist ein Tag von 1 bis 28)",
                            {shown});
    }
    if (key == "warn") {
        return message_text(
            "Ung\xFCltige Warnschwellen '%1' (erlaubt sind Prozente von 1 bis 100, etwa 80,90,100)",
            {shown});
    }
    // Reached by "connections" and by every key not named above.
    return message_text("Ung\xFCltiges Verbindungsmuster '%1'", {shown});
}

TBudgetReading configured_budget(const std::string& settings_file) {
    return budget_of(settings_section(settings_file, "budget"), settings_file);
}

TBudgetReading budget_of(const std::map<std::string, std::string>& values,
                         const std::string& settings_file) {
    TBudgetReading reading;
    TBudgetSettings& budget = reading.settings;
    // Takes back what earlier keys have already set, so no half-read budget gets out, and returns
    // a copy of reading for the caller to return at once.
    const auto bad = [&](std::string_view key, std::string_view value) {
        reading.settings = TBudgetSettings{};
        reading.error = message_text("%1, [budget]: %2",
                                     {ansi_from_utf8(settings_file), bad_budget_value(key, value)});
        return reading;
    };
    // The map yields its keys in sorted order, so with several bad values the first by key is
    // reported, not the first in the file. Keys not named here are passed over.
    for (const auto& [key, value] : values) {
        if (key == "hours") {
            // "hours=" without a value is no budget, as "tvl budget off" leaves none.
            if (value.empty()) {
                continue;
            }
            const auto seconds = read_budget_hours(value);
            if (!seconds) {
                return bad(key, value);
            }
            budget.seconds = *seconds;
        } else if (key == "cycle_start") {
            // Only hours may be left empty; "cycle_start=" or "warn=" without a value is rejected
            // by its reader.
            const auto day = read_cycle_start(value);
            if (!day) {
                return bad(key, value);
            }
            budget.cycle_start = *day;
        } else if (key == "warn") {
            const auto levels = read_warn_levels(value);
            if (!levels) {
                return bad(key, value);
            }
            budget.warn = *levels;
        } else if (key == "connections") {
            budget.connections = list_of(value);
        }
    }
    return reading;
}

std::vector<std::string> configured_ignore(const std::string& settings_file) {
    const auto values = settings_section(settings_file, "General");
    const auto ignore = values.find("ignore");
    // A missing file gives an empty map and so ends up here like a missing key.
    return ignore == values.end() ? std::vector<std::string>() : list_of(ignore->second);
}

}  // namespace tvl
