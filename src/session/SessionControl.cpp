// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionControl.h"

#include <exception>

namespace tvl {
namespace {

using std::chrono::milliseconds;

const TDateTime kOneSecond = encode_time(0, 0, 1, 0);
constexpr milliseconds kSecond{1000};
constexpr int32_t kTicksPerCheckpoint = 60;

TDateTime date_time(const TSystemTime& t) {
    TDateTime date = 0;
    try_encode_date(t.year, t.month, t.day, date);
    return date + encode_time(t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

TSessionControl::TSessionControl(TSessionView& view, TLogFiles& files, const TClock& clock)
    : view_(view), files_(files), clock_(clock) {}

TDateTime TSessionControl::elapsed_until(milliseconds at) const {
    // Whole seconds, as a stopwatch shows them: a second counts once it is over.
    const auto seconds = (at - start_monotonic_) / kSecond;
    return seconds > 0 ? static_cast<TDateTime>(seconds) * kOneSecond : 0.0;
}

void TSessionControl::btnStartClick(std::string comment, std::optional<TClockReading> since) {
    // The last session's line goes into the log before this one starts. If it cannot, this
    // session is timed all the same: its checkpoints fail while the line stays pending, so the
    // checkpoint on the disk keeps the last session.
    std::exception_ptr pending_error;
    try {
        files_.write_pending_lines();
    } catch (...) {
        pending_error = std::current_exception();
    }
    running_ = true;
    // Startzeit and the monotonic start from one reading, so that Dauer and Stoppzeit minus
    // Startzeit agree while nobody sets the clock.
    const TClockReading reading = clock_.read();
    const TClockReading& start = since && since->monotonic <= reading.monotonic ? *since : reading;
    start_time_ = date_time(start.local);
    start_monotonic_ = start.monotonic;
    // The seconds the connection waited for its name are the session's.
    elapsed_ = elapsed_until(reading.monotonic);
    comment_ = std::move(comment);
    view_.set_start_enabled(false);
    view_.set_stopp_enabled(true);
    view_.set_tray_icon_active(true);
    tick_count_ = 0;
    if (pending_error) {
        std::rethrow_exception(pending_error);
    }
}

void TSessionControl::btnStoppClick(std::optional<TClockReading> until) {
    if (running_) {
        running_ = false;
        const TClockReading reading = clock_.read();
        if (!until || until->monotonic >= reading.monotonic) {
            stop_time_ = date_time(reading.local);
            elapsed_ = elapsed_until(reading.monotonic);
        } else if (until->monotonic > start_monotonic_) {
            stop_time_ = date_time(until->local);
            elapsed_ = elapsed_until(until->monotonic);
        } else {
            // Begun while the connection that takes over waited for its name: nothing of it
            // lies outside the connection's session.
            stop_time_ = start_time_;
            elapsed_ = 0.0;
        }
        files_.write_log_entry(start_time_, stop_time_, elapsed_, comment_);
    } else {
        // "Stopp" left enabled by a failed Stop: the line it left is tried again as it stands.
        files_.write_pending_lines();
    }
    // The notice about an undeletable checkpoint is modal and ticks go on under it; if one of
    // them started a new session meanwhile, the window must keep showing that one.
    if (running_) {
        return;
    }
    view_.set_start_enabled(true);
    view_.set_stopp_enabled(false);
    view_.set_tray_icon_active(false);
}

void TSessionControl::stop_for_program_end() {
    if (unlogged()) {
        btnStoppClick();
    }
}

int32_t TSessionControl::advances_to_checkpoint() const {
    return kTicksPerCheckpoint + 1 - tick_count_;
}

TDateTime TSessionControl::elapsed_now() const {
    return running_ ? elapsed_until(clock_.monotonic_now()) : elapsed_;
}

std::optional<milliseconds> TSessionControl::time_to_next_second() const {
    if (!running_) {
        return std::nullopt;
    }
    const milliseconds into = (clock_.monotonic_now() - start_monotonic_) % kSecond;
    return into >= milliseconds(0) ? kSecond - into : -into;
}

void TSessionControl::refresh() {
    if (!running_) {
        return;
    }
    elapsed_ = elapsed_until(clock_.monotonic_now());
    view_.show_times();
}

void TSessionControl::advance() {
    // The tick comes every 990 ms, late now and then and not at all in a suspend: it shows the
    // time online, and does not count it.
    elapsed_ = elapsed_until(clock_.monotonic_now());
    // A log line the totals cannot read must not cost the session its crash protection:
    // the checkpoint is due all the same, and the panels' error is raised after it.
    std::exception_ptr panel_error;
    try {
        view_.show_times();
    } catch (...) {
        panel_error = std::current_exception();
    }
    if (tick_count_ < kTicksPerCheckpoint) {
        ++tick_count_;
    } else {
        files_.write_checkpoint(start_time_, elapsed_, comment_);
        tick_count_ = 0;
    }
    if (panel_error) {
        std::rethrow_exception(panel_error);
    }
}

}  // namespace tvl
