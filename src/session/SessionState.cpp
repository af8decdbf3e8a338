// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionState.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "log/DateTime.h"
#include "platform/Ansi.h"

namespace tvl {
namespace {

// Gathers the session's and the totals' figures into one TSessionState, then writes it as an
// answer line, reads it back from one, or turns it into status text or JSON. TDateTime counts days
// and TSessionState whole seconds, so times are converted on the way in and again only for
// display. A total that cannot be read travels as -1 through the answer and the JSON, and the text
// shows it as "?".
constexpr double kSecondsPerDay = 86400.0;

int64_t seconds_of(TDateTime value) {
    // Rounded, because a second is no exact binary fraction of a day: 3 s could come back as
    // 2.9999999, and cutting that off would give 2.
    return std::llround(value * kSecondsPerDay);
}

// A total the panels would show, or -1 when the log holds a line it cannot read.
template <typename Sum>
int64_t total_of(Sum&& sum, TDateTime running_part) {
    // The sum arrives as a callable so that it is worked out inside this try; passed as a value,
    // it would raise in the caller.
    try {
        return seconds_of(sum() + running_part);
    } catch (const std::exception&) {
        return -1;
    }
}

TSessionState totals_state(TPeriodTotals& totals, TDateTime running_part) {
    TSessionState state;
    state.today = total_of([&] { return totals.sum_today(); }, running_part);
    state.month = total_of([&] { return totals.sum_month(); }, running_part);
    state.total = total_of([&] { return totals.sum_total(); }, running_part);
    return state;
}

bool read_number(std::string_view& text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end is compared before *end is read, as a number may close the view. From "83 600 " this
    // takes 83 and leaves "600 "; a number too big for int64_t is refused.
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ') {
        return false;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    return true;
}

std::string duration_text(int64_t seconds, const TRegionalSettings& settings) {
    if (seconds < 0) {
        return "?";
    }
    return utf8_from_ansi(format_duration(static_cast<double>(seconds) / kSecondsPerDay, settings));
}

}  // namespace

TSessionState session_state(const TSessionControl& session, TPeriodTotals& totals) {
    // A status bar asks at moments of its own, not at the ticks: the session's time up to the
    // question, so that a bar asking once a second neither repeats a second nor skips one.
    const TDateTime running_part = session.running() ? session.elapsed_now() : 0.0;
    TSessionState state = totals_state(totals, running_part);
    // Idle reads as a log that nobody holds: the last session's name and time are in the log.
    if (session.running()) {
        state.running = true;
        state.comment = utf8_from_ansi(session.comment());
        // The same reading as in the totals: a second look at the clock could be a second ahead of
        // them.
        state.elapsed = seconds_of(running_part);
    }
    return state;
}

TSessionState idle_state(TPeriodTotals& totals) {
    return totals_state(totals, 0.0);
}

std::string state_answer(const TSessionState& state) {
    std::string comment = state.comment;
    for (char& c : comment) {
        if (c == '\n' || c == '\r') {
            c = ' ';  // one line, whatever a connection is called
        }
    }
    // The comment goes last because it may hold blanks. The blank before it is written even when
    // it is empty, since read_number() needs one after the total.
    return "state " + std::string(state.running ? "1" : "0") + " " + std::to_string(state.elapsed) +
           " " + std::to_string(state.today) + " " + std::to_string(state.month) + " " +
           std::to_string(state.total) + " " + comment + "\n";
}

std::optional<TSessionState> read_state_answer(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    // The size is checked before the indexing: "state " fills 0 to 5, the running flag is 6, its
    // blank 7.
    if (!line.starts_with("state ") || line.size() < 8 || line[7] != ' ' ||
        (line[6] != '0' && line[6] != '1')) {
        return std::nullopt;
    }
    TSessionState state;
    state.running = line[6] == '1';
    line.remove_prefix(8);
    if (!read_number(line, state.elapsed) || !read_number(line, state.today) ||
        !read_number(line, state.month) || !read_number(line, state.total)) {
        return std::nullopt;
    }
    state.comment = std::string(line);
    return state;
}

std::string status_text(const TSessionState& state, const TRegionalSettings& settings) {
    if (state.running) {
        std::string text = "\u25CF " + duration_text(state.elapsed, settings);
        if (!state.comment.empty()) {
            text += " " + state.comment;
        }
        return text;
    }
    return "\u25CB heute " + duration_text(state.today, settings);
}

std::string status_json(const TSessionState& state) {
    std::string comment;
    for (const char c : state.comment) {
        switch (c) {
            case '"': comment += "\\\""; break;
            case '\\': comment += "\\\\"; break;
            default:
                // Compared as unsigned: where char is signed, the bytes of a UTF-8 letter such as
                // ü are negative and would be escaped as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    comment += escape;
                } else {
                    comment += c;
                }
        }
    }
    return std::string("{\"running\":") + (state.running ? "true" : "false") + ",\"comment\":\"" +
           comment + "\",\"elapsed\":" + std::to_string(state.elapsed) +
           ",\"today\":" + std::to_string(state.today) +
           ",\"month\":" + std::to_string(state.month) +
           ",\"total\":" + std::to_string(state.total) + "}";
}

}  // namespace tvl
