// SPDX-License-Identifier: GPL-3.0-or-later
#include "Budget.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Errors.h"
#include "FileSystem.h"
#include "LogEintrag.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "platform/ProgramPath.h"
#include "platform/SettingsFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvl {
namespace {

// Works out how much of an hours budget a billing cycle has used, projects when it runs out, and
// words the result as text, JSON or notices. The path runs from billing_cycle, which finds the
// cycle of a day, through cycle_used, which adds a counting running session to the logged time, to
// budget_use, whose TBudgetUse feeds the output functions and TBudgetNotices::due. Shell-style
// patterns decide which session comments count. Dates and durations are TDateTime values in days,
// while budget and use are whole seconds. Only TBudgetNotices keeps state, partly in a small
// record file.
TDateTime date_of(int year, int month, int day) {
    TDateTime value = 0;
    try_encode_date(year, month, day, value);
    return value;
}

std::string two_digits(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

// "08:40": hours and minutes of a number of minutes.
std::string hours_text(int64_t minutes) {
    // The hours are not wrapped at a day: 2400 minutes give "40:00".
    return two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
}

// Whether c is in the class that starts at at, just past its "["; at ends just past its "]".
// None for a class that does not close: its "[" is then an ordinary character, as fnmatch has it.
std::optional<bool> class_matches(std::string_view pattern, size_t& at, char c) {
    bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) {
        ++at;
    }
    bool matched = false;
    bool first = true;
    while (at < pattern.size() && (first || pattern[at] != ']')) {
        first = false;
        char low = pattern[at++];
        if (low == '\\' && at < pattern.size()) {
            low = pattern[at++];
        }
        char high = low;
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            high = pattern[at + 1];
            at += 2;
            if (high == '\\' && at < pattern.size()) {
                high = pattern[at++];
            }
        }
        const auto u = static_cast<unsigned char>(c);
        if (u >= static_cast<unsigned char>(low) && u <= static_cast<unsigned char>(high)) {
            matched = true;
        }
    }
    if (at >= pattern.size()) {
        return std::nullopt;
    }
    ++at;  // the "]"
    return matched != negated;
}

}  // namespace

TBillingCycle billing_cycle(TDateTime day, int start_day) {
    const TDateParts parts = decode_date(day);
    int year = parts.year;
    int month = parts.month;
    if (parts.day < start_day) {
        // The cycle began in the month before.
        month -= 1;
        if (month == 0) {
            month = 12;
            year -= 1;
        }
    }
    TBillingCycle cycle;
    cycle.first = date_of(year, month, start_day);
    cycle.next =
        month == 12 ? date_of(year + 1, 1, start_day) : date_of(year, month + 1, start_day);
    if (year == 9999 && month == 12) {
        // No date follows 31 December 9999: the last cycle ends with it.
        cycle.next = date_of(9999, 12, 31) + 1;
    }
    return cycle;
}

// Independent of the regional settings: the text goes into the JSON and, through cycle_label, into
// the notice record, where it is compared across restarts.
std::string iso_date(TDateTime day) {
    const TDateParts parts = decode_date(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return text;
}

std::string cycle_label(const TBillingCycle& cycle) {
    return iso_date(cycle.first) + ".." + iso_date(cycle.last());
}

bool shell_pattern_matches(std::string_view pattern, std::string_view text) {
    // Greedy with one point to come back to: a later "*" makes any earlier one's choice final.
    size_t p = 0;
    size_t t = 0;
    size_t star = std::string_view::npos;
    size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                star = ++p;
                star_text = t;
                continue;
            }
            if (c == '?') {
                ++p;
                ++t;
                continue;
            }
            if (c == '[') {
                size_t at = p + 1;
                const std::optional<bool> in_class = class_matches(pattern, at, text[t]);
                if (in_class.value_or(text[t] == '[')) {
                    p = in_class ? at : p + 1;
                    ++t;
                    continue;
                }
            } else {
                size_t at = p;
                char literal = c;
                if (c == '\\' && p + 1 < pattern.size()) {
                    literal = pattern[++at];
                }
                if (literal == text[t]) {
                    p = at + 1;
                    ++t;
                    continue;
                }
            }
        }
        if (star == std::string_view::npos) {
            return false;
        }
        p = star;
        t = ++star_text;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> comment_patterns(const std::vector<std::string>& utf8_patterns) {
    std::vector<std::string> patterns;
    patterns.reserve(utf8_patterns.size());
    for (const std::string& pattern : utf8_patterns) {
        // Converted up front because matching goes byte by byte: a UTF-8 umlaut has two bytes, the
        // log's has one, and "?" stands for one byte.
        patterns.push_back(ansi_from_utf8(pattern));
    }
    return patterns;
}

bool budget_counts(const std::vector<std::string>& patterns, std::string_view comment) {
    // The patterns name connections, as --ignore's do; a session a connection started has its
    // name after the prefix. The whole comment also counts, so that "manuell" can be chosen.
    std::string_view connection = comment;
    // substr shortens itself for comments shorter than the prefix, so those simply fail the
    // comparison.
    if (connection.substr(0, kDialUpPrefix.size()) == kDialUpPrefix) {
        connection.remove_prefix(kDialUpPrefix.size());
    }
    // With a comment "DFÜ: Home", both "Home" and "DFÜ*" count the session, the first through the
    // name, the second through the whole comment.
    return patterns.empty() || std::any_of(patterns.begin(), patterns.end(),
                                           [comment, connection](const std::string& pattern) {
                                               return shell_pattern_matches(pattern, connection) ||
                                                      shell_pattern_matches(pattern, comment);
                                           });
}

int64_t cycle_used(TDateTime logged, const TBillingCycle& cycle,
                   const std::vector<std::string>& patterns, bool running, TDateTime start_time,
                   TDateTime elapsed, std::string_view comment) {
    TDateTime used = logged;
    if (running && cycle_counts(cycle, patterns, start_time, comment)) {
        used += elapsed;
    }
    return std::llround(used * 86400);
}

bool cycle_counts(const TBillingCycle& cycle, const std::vector<std::string>& patterns,
                  TDateTime start_time, std::string_view comment) {
    // A session counts for the day it began, in the log as here.
    const TDateTime start_day = std::floor(start_time);
    return start_day >= cycle.first && start_day < cycle.next && budget_counts(patterns, comment);
}

int64_t TBudgetUse::left_minutes() const {
    // Subtracts the minutes already rounded down, not the seconds: a budget of 144000 s and a use
    // of 112859 s give 2400 - 1880 = 520, shown as 31:20 used and 08:40 left. An overdrawn budget
    // leaves 0.
    return std::max<int64_t>(0, budget / 60 - used_minutes());
}

int TBudgetUse::percent() const {
    // Rounds down, so 100 appears only once the budget is really used up. The cap keeps the result
    // within int and the text short; a budget of 0 gives 0 instead of a division by zero.
    return budget > 0 ? static_cast<int>(std::min<int64_t>(used * 100 / budget, 9999)) : 0;
}

TBudgetUse budget_use(const TBudgetSettings& budget, TDateTime today, int64_t used) {
    TBudgetUse use;
    use.cycle = billing_cycle(today, budget.cycle_start);
    use.budget = budget.seconds;
    use.used = used;
    // Days completed before today, 0 on the cycle's first day.
    const auto elapsed = static_cast<int64_t>(std::floor(today) - use.cycle.first);
    // The order of the cases matters: a used-up budget is reported even on the first day, and the
    // later cases keep elapsed and used above 0 for the division in the projection.
    if (used >= budget.seconds) {
        use.projection = TBudgetUse::TProjection::used_up;
    } else if (elapsed < 1) {
        use.projection = TBudgetUse::TProjection::none;
    } else if (used <= 0) {
        use.projection = TBudgetUse::TProjection::lasts;
    } else {
        // At used / elapsed a day, the day on which the budget's last second goes.
        const int64_t days = (budget.seconds * elapsed + used - 1) / used - 1;
        const TDateTime day = use.cycle.first + static_cast<double>(days);
        // A day at or after next belongs to the following cycle, so this budget lasts.
        if (day >= use.cycle.next) {
            use.projection = TBudgetUse::TProjection::lasts;
        } else {
            use.projection = TBudgetUse::TProjection::runs_out;
            use.runs_out = day;
        }
    }
    return use;
}

std::string budget_line(const TBudgetUse& use, const TRegionalSettings& settings) {
    // Day and month as the tooltip has room for, in the order the user's dates have.
    return message_text(
        "%1 von %2 h, noch %3 h bis %4",
        {hours_text(use.used_minutes()), hours_text(use.budget / 60),
         hours_text(use.left_minutes()), format_day_and_month(use.cycle.last(), settings)});
}

std::string budget_lines(const TBudgetUse& use, const TRegionalSettings& settings) {
    std::string projection;
    switch (use.projection) {
        case TBudgetUse::TProjection::none:
            projection = message_text("ab dem zweiten Tag des Zyklus");
            break;
        case TBudgetUse::TProjection::lasts:
            projection = message_text("reicht bis Zyklusende");
            break;
        case TBudgetUse::TProjection::runs_out:
            projection = message_text("aufgebraucht am %1", {format_date(use.runs_out, settings)});
            break;
        case TBudgetUse::TProjection::used_up: projection = message_text("aufgebraucht"); break;
    }
    // The text is Windows-1252, hence the byte escape for the "Ü". Its literal is split after the
    // escape because the following "b" would otherwise be read as another hex digit.
    return message_text("Zyklus: %1 bis %2", {format_date(use.cycle.first, settings),
                                              format_date(use.cycle.last(), settings)}) +
           "\n" +
           message_text("Verbraucht: %1 von %2 h (%3 %)",
                        {hours_text(use.used_minutes()), hours_text(use.budget / 60),
                         std::to_string(use.percent())}) +
           "\n" +
           message_text(
               "\xDC"
               "brig: %1 h",
               {hours_text(use.left_minutes())}) +
           "\n" + message_text("Prognose: %1", {projection}) + "\n";
}

// Needs no escaping, since the values are numbers, ISO dates and fixed words.
std::string budget_json(const TBudgetUse& use) {
    const char* projection = "none";
    switch (use.projection) {
        case TBudgetUse::TProjection::none: break;
        case TBudgetUse::TProjection::lasts: projection = "lasts"; break;
        case TBudgetUse::TProjection::runs_out: projection = "runs_out"; break;
        case TBudgetUse::TProjection::used_up: projection = "used_up"; break;
    }
    // Appended piece by piece: one long chain of + gives gcc 12's -O3 a false overlap warning.
    std::string json = "{\"budget\":";
    json += std::to_string(use.budget);
    json += ",\"used\":";
    json += std::to_string(use.used);
    json += ",\"left\":";
    // Exact seconds here, unlike the whole minutes of the text output, but likewise never below 0.
    json += std::to_string(std::max<int64_t>(0, use.budget - use.used));
    json += ",\"percent\":";
    json += std::to_string(use.percent());
    json += ",\"cycle_start\":\"";
    json += iso_date(use.cycle.first);
    json += "\",\"cycle_end\":\"";
    json += iso_date(use.cycle.last());
    json += "\",\"runs_out\":";
    if (use.projection == TBudgetUse::TProjection::runs_out) {
        json += '"';
        json += iso_date(use.runs_out);
        json += '"';
    } else {
        json += "null";
    }
    json += ",\"projection\":\"";
    json += projection;
    json += "\"}";
    return json;
}

TBudgetNotice budget_notice(const TBudgetUse& use, int level, const TRegionalSettings& settings) {
    TBudgetNotice notice;
    notice.level = level;
    notice.summary = use.used >= use.budget ? message_text("Stundenbudget aufgebraucht")
                                            : message_text("%1 % des Stundenbudgets verbraucht",
                                                           {std::to_string(level)});
    notice.body = budget_line(use, settings);
    return notice;
}

TBudgetNotices::TBudgetNotices(std::string record_file, const TRegionalSettings& settings)
    : record_file_(std::move(record_file)), settings_(settings) {}

namespace {

// The record's messages are the log's (file_error): what stands in the way is said by name. One
// that names no file (a full disk) is told as whose it is.
std::string record_error_text(const EInOutError& error, const std::string& record_file,
                              bool writing) {
    const std::string name = ansi_from_system_path(record_file);
    if (error.message().find(name) != std::string::npos) {
        return error.message();
    }
    return writing ? message_text("Konnte %1 nicht schreiben: %2", {name, error.message()})
                   : message_text("Konnte %1 nicht lesen: %2", {name, error.message()});
}

// The record is one of the program's own files, as the log is: a link or another user's file in
// its place is refused rather than replaced unseen.
void refuse_foreign_record(const std::string& record_file) {
#ifndef _WIN32
    struct stat info {};
    if (::lstat(record_file.c_str(), &info) != 0) {
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        throw symbolic_link_error(record_file);
    }
    if (S_ISDIR(info.st_mode)) {
        throw file_error(EISDIR, record_file);
    }
    if (info.st_uid != ::geteuid()) {
        throw foreign_file_error(record_file);
    }
#else
    (void)record_file;
#endif
}

}  // namespace

TNoticeRecord TBudgetNotices::read_record(const std::string& record_file) {
    const int fd = open_own_file(record_file, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};  // none given yet; a folder that cannot be is the write's to say
        }
        throw file_error(errno == 0 ? EIO : errno, record_file);
    }
    // Two short lines; what a larger file holds beyond them is no record of ours.
    std::string text(4096, '\0');
#ifdef _WIN32
    const long got = ::_read(fd, text.data(), static_cast<unsigned>(text.size()));
    const int error = errno;
    ::_close(fd);
#else
    long got = -1;
    do {
        got = static_cast<long>(::read(fd, text.data(), text.size()));
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
#endif
    if (got < 0) {
        throw file_error(error == 0 ? EIO : error, record_file);
    }
    text.resize(static_cast<size_t>(got));
    TNoticeRecord record;
    const auto values = section_of(text, "General");
    if (const auto cycle = values.find("cycle"); cycle != values.end()) {
        record.cycle = cycle->second;
    }
    if (const auto level = values.find("level"); level != values.end()) {
        record.level = std::atoi(level->second.c_str());
    }
    return record;
}

std::optional<TBudgetNotice> TBudgetNotices::due(const TBudgetUse& use,
                                                 const std::vector<int>& warn,
                                                 bool session_started) {
    if (use.budget <= 0) {
        return std::nullopt;
    }
    if (!record_) {
        try {
            record_ = read_record(record_file_);
        } catch (const EInOutError& error) {
            // Told as no record: a notice given twice rather than none.
            record_ = TNoticeRecord{};
            record_error_ = record_error_text(error, record_file_, false);
        }
    }
    // Named once a cycle: this runs every tick.
    if (use.cycle != cycle_) {
        cycle_ = use.cycle;
        cycle_name_ = cycle_label(use.cycle);
    }
    const std::string& cycle = cycle_name_;
    const int given = record_->cycle == cycle ? record_->level : 0;
    int reached = 0;
    for (const int level : warn) {
        if (use.percent() >= level) {
            reached = std::max(reached, level);
        }
    }
    if (reached > given) {
        record_ = TNoticeRecord{cycle, reached};
        // Written before the notice goes out: a crash in between loses a notice rather than
        // repeating it at every start.
        try {
            refuse_foreign_record(record_file_);
            std::error_code made;
            const std::filesystem::path folder = std::filesystem::path(record_file_).parent_path();
            if (!folder.empty() && !std::filesystem::create_directories(folder, made) && made) {
                throw file_error(made.value(), record_file_);
            }
            TFileSystem files;
            replace_file(files, record_file_,
                         "cycle=" + cycle + "\nlevel=" + std::to_string(reached) + "\n");
            record_error_.clear();
        } catch (const EInOutError& error) {
            record_error_ = record_error_text(error, record_file_, true);
        }
        return budget_notice(use, reached, settings_);
    }
    if (session_started && use.used >= use.budget) {
        return budget_notice(use, reached, settings_);
    }
    return std::nullopt;
}

}  // namespace tvl
