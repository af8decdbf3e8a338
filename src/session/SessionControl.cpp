// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionControl.h"

#include <cmath>
#include <exception>

namespace tvl {
namespace {

const TDateTime kOneSecond = encode_time(0, 0, 1, 0);
constexpr int32_t kTicksPerCheckpoint = 60;

TDateTime date_time(const TSystemTime& t) {
    TDateTime date = 0;
    try_encode_date(t.year, t.month, t.day, date);
    return date + encode_time(t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

TSessionControl::TSessionControl(TSessionView& view, TLogFiles& files, const TClock& clock)
    : view_(view), files_(files), clock_(clock) {}

void TSessionControl::btnStartClick(std::string comment, std::optional<TSystemTime> since) {
    // The last session's line goes into the log before this one starts. If it cannot, this
    // session is timed all the same: its checkpoints fail while the line stays pending, so the
    // checkpoint on the disk keeps the last session.
    std::exception_ptr pending_error;
    try {
        files_.write_pending_lines();
    } catch (...) {
        pending_error = std::current_exception();
    }
    elapsed_ = 0.0;
    running_ = true;
    start_time_ = now(clock_);
    if (since && date_time(*since) < start_time_) {
        // The seconds the connection waited for its name are the session's: counted as the
        // advances they would have been, whole seconds.
        const long waited = std::lround((start_time_ - date_time(*since)) / kOneSecond);
        start_time_ = date_time(*since);
        for (long second = 0; second < waited; ++second) {
            elapsed_ += kOneSecond;
        }
    }
    comment_ = std::move(comment);
    view_.set_start_enabled(false);
    view_.set_stopp_enabled(true);
    view_.set_tray_icon_active(true);
    tick_count_ = 0;
    if (pending_error) {
        std::rethrow_exception(pending_error);
    }
}

void TSessionControl::btnStoppClick() {
    if (running_) {
        running_ = false;
        stop_time_ = now(clock_);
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

void TSessionControl::advance() {
    elapsed_ += kOneSecond;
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
