// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LogLocation.h"

namespace tvl {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or relative.
std::string config_home(const TUserFolders& folders);
// The settings file, tarvelo/tarvelo.conf there.
std::string settings_file_of(const TUserFolders& folders);
// Beside it, the hour budget's last notice: tarvelo/budget-notified.
std::string budget_record_file_of(const TUserFolders& folders);

// The settings file is an INI file of our own reading and writing: "key=value" lines in
// "[section]"s, the keys before the first section (or in [General]) outside any; blank lines and
// lines starting with ';' or '#' are comments. What Qt's settings writer made of it in 1.1 reads
// the same (its quotes, backslashes and "@@" for a leading "@").

// The largest settings file read; a bigger one is no settings file of ours.
constexpr size_t kMostSettingsBytes = 64 * 1024;

// The settings file's bytes, read whole without waiting on it: a missing file holds no settings;
// one that is no regular file (a folder, a device, a FIFO), is larger than kMostSettingsBytes or
// cannot be read gives error (Windows-1252, naming the file) and no text.
struct TSettingsText {
    std::string text;
    std::string error;
};
TSettingsText read_settings_file(const std::string& settings_file);

// The patterns of "ignore=" in the settings file (the key outside any section or in [General]);
// none when it or the key is missing, or the file is refused. "ignore=a, b" is a list of two, a
// value in double quotes one text. Read without Qt, so that the service and its status calls stay
// light.
std::vector<std::string> configured_ignore(const std::string& settings_file);

// The keys of one section of a settings text with their values as written (the last of a key
// wins); "General" also holds the keys before the first section.
std::map<std::string, std::string> section_of(std::string_view text, std::string_view section);
// The same from the settings file; empty when it is missing or refused.
std::map<std::string, std::string> settings_section(const std::string& settings_file,
                                                    std::string_view section);
// A value as a list, as "ignore=" is read.
std::vector<std::string> setting_list(std::string_view value);
// A list as a value that setting_list reads back as it is.
std::string setting_list_text(const std::vector<std::string>& items);

// The settings text with one key of a section set to value, or taken away (every line of it)
// when there is none; every other byte stays as it was. A key is set on its line, the last one
// of it, which is the one that counts; a new key goes after the section's last key, a new
// section at the end.
std::string with_setting(std::string_view text, std::string_view section, std::string_view key,
                         const std::optional<std::string>& value);

// Changes the settings file: reads it (as read_settings_file), hands its text to change and puts
// what change gives in its place, all under an exclusive lock of the lock file beside it
// (settings_lock_file_of), so that two programs changing it at once each see the other's change.
// The new text goes to a new file beside it, with the old one's owner, group and mode, which
// is renamed over it: a reader sees the old file or the new one, never half of one. change gives
// nothing to leave the file as it is. The error (Windows-1252, naming the file) or empty.
std::string change_settings_file(
    const std::string& settings_file,
    const std::function<std::optional<std::string>(const std::string& text)>& change);
// "tarvelo.conf.lock" beside "tarvelo.conf".
std::string settings_lock_file_of(const std::string& settings_file);

// The hour budget of [budget]: hours per billing cycle, the cycle's first day of the month, the
// connections it counts (shell patterns on the log's comment; none: all) and the shares of it,
// in percent, at which the user is told.
struct TBudgetSettings {
    int64_t seconds = 0;                   // 0: no budget
    int cycle_start = 1;                   // 1 to 28, so that every month has the day
    std::vector<std::string> connections;  // UTF-8
    std::vector<int> warn{80, 90, 100};    // rising, 1 to 100
    bool operator==(const TBudgetSettings&) const = default;
};

// What [budget] of the settings file says. A value that does not read rejects the whole section:
// error names the file and the value, and settings are the defaults without a budget.
struct TBudgetReading {
    TBudgetSettings settings;
    std::string error;     // Windows-1252, as every message
    bool refused = false;  // the file itself, not a value in it
};
TBudgetReading configured_budget(const std::string& settings_file);
// The same from [budget]'s keys and values as written (settings_section).
TBudgetReading budget_of(const std::map<std::string, std::string>& values,
                         const std::string& settings_file);

// The values of [budget] as written there and on the command line. Each gives nothing for a
// text it does not take. Hours: "40", "40h", "40:30", "40,5h" (or "40.5"), more than 0 and at
// most 9999 hours, to the second.
std::optional<int64_t> read_budget_hours(std::string_view text);
std::optional<int> read_cycle_start(std::string_view text);
std::optional<std::vector<int>> read_warn_levels(std::string_view text);
// Hours as the settings file keeps them: "40", "40:30" or "40:30:15".
std::string budget_hours_text(int64_t seconds);
// The German line for a value of [budget] that does not read (key "hours", "cycle_start",
// "warn" or "connections").
std::string bad_budget_value(std::string_view key, std::string_view value);

}  // namespace tvl
