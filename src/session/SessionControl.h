// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "log/DateTime.h"
#include "log/LogFiles.h"
#include "platform/Clock.h"

namespace tvl {

// What the session does to the window: the two buttons, the tray icon and the time panels.
// The main window implements it; the session calls it at fixed points of its steps.
class TSessionView {
public:
    virtual ~TSessionView() = default;
    virtual void set_start_enabled(bool enabled) = 0;
    virtual void set_stopp_enabled(bool enabled) = 0;
    virtual void set_tray_icon_active(bool active) = 0;
    // Refreshes the four time panels from elapsed() and running(); may raise.
    virtual void show_times() = 0;
};

// The one session that can be timed at a time: Start, Stop and the advance of every tick.
// All fields are zero at creation, so the session starts idle.
class TSessionControl {
public:
    TSessionControl(TSessionView& view, TLogFiles& files, const TClock& clock);

    // Start. Called only while idle (the buttons and the watcher see to it); a click names the
    // session "manuell", the watcher after its connection. Lines a failed Stop left pending are
    // written first; when they cannot be, the session starts all the same and the error is
    // raised afterwards. A session whose connection was there before the tick could start it
    // (it waited for its name) starts at since, and its elapsed time counts from then.
    void btnStartClick(std::string comment = "manuell",
                       std::optional<TClockReading> since = std::nullopt);
    // Stop. Writes the entry before the buttons and the icon change, so a failed write leaves
    // "Stopp" enabled; its line stays pending with its stop time, and "Stopp" pressed again,
    // while idle, writes that line. A session ends now, or at until where a connection that was
    // there before the tick saw it takes over: its Stoppzeit and Dauer go up to until, or to its
    // own start if it began later, so that the two lines do not overlap.
    void btnStoppClick(std::optional<TClockReading> until = std::nullopt);
    // Whether the program may not end yet without losing a session: one runs, or a failed Stop
    // left its line unwritten.
    bool unlogged() const { return running_ || !files_.pending_lines().empty(); }
    // The program ends: a running session is stopped and logged and pending lines are written.
    // Raises when something stays unwritten.
    void stop_for_program_end();
    // The step of every tick while a session runs: its elapsed time brought up to now, the
    // panels refreshed, and on every 61st advance the checkpoint.
    void advance();
    // Between ticks, while the window shows its clock: elapsed brought up to now and the panels
    // refreshed, nothing else. Idle, nothing.
    void refresh();
    // How long until the running session's next whole second; nothing while idle.
    std::optional<std::chrono::milliseconds> time_to_next_second() const;

    TDateTime start_time() const { return start_time_; }
    TDateTime stop_time() const { return stop_time_; }
    // The session's time online, whole seconds, as the last advance, refresh or Stop took it.
    TDateTime elapsed() const { return elapsed_; }
    // The running session's time online up to this moment; after Stop, elapsed.
    TDateTime elapsed_now() const;
    bool running() const { return running_; }
    const std::string& comment() const { return comment_; }
    int32_t tick_count() const { return tick_count_; }
    // Advances from the last one to the one that writes the next checkpoint.
    int32_t advances_to_checkpoint() const;

private:
    // Whole seconds from the session's start to the monotonic reading at.
    TDateTime elapsed_until(std::chrono::milliseconds at) const;

    TSessionView& view_;
    TLogFiles& files_;
    const TClock& clock_;

    TDateTime start_time_ = 0.0;
    TDateTime stop_time_ = 0.0;
    TDateTime elapsed_ = 0.0;  // whole seconds on the monotonic clock since start_monotonic_
    std::chrono::milliseconds start_monotonic_{0};
    bool running_ = false;
    std::string comment_;
    int32_t tick_count_ = 0;  // advances since Start or the last checkpoint
};

}  // namespace tvl
