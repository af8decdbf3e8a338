// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "log/Budget.h"
#include "log/FileSystem.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifications.h"
#include "platform/MessageBox.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "session/BudgetWatch.h"
#include "session/ConnectionWatcher.h"
#include "session/SessionControl.h"
#include "session/SessionState.h"

namespace tvl {

struct TServiceSetup {
    std::string log_file;
    const TRegionalSettings& settings;
    const TClock& clock;
    TRasApi& ras;
    TFileSystem& files;
    std::ostream& err;  // the journal, under systemd
    // The hour budget (seconds 0: none), the file that remembers its last notice, and where
    // its notices go besides the journal (none: only there).
    TBudgetSettings budget{};
    std::string notice_record{};
    TDesktopNotifier* notifier = nullptr;
};

// The tray program's session, watcher and files without a window: what the window would show
// goes nowhere, what a box would say goes to err, one line each, and so does the start and the
// end of every session. The caller holds the log's lock and calls Timer1Timer every 990 ms.
// With an hour budget every tick also looks at the budget's use (from the totals' cached read,
// so a tick costs one stat more) and tells a warn level crossed, by a tick or by a session
// recovered at the start, on the notifier and in one line on err.
// A tick that can only count a second of the session need not run when it comes: the caller may
// sleep until ticks_to_next_wake and run the ticks it slept through then, one after the other, as
// they would have run (before it answers a request, too).
class TService final : public TSessionView, public TMessageBox {
public:
    explicit TService(const TServiceSetup& setup);

    // At start-up, under the lock: a cut last line mended and a left-over checkpoint logged,
    // as the tray program does. An error goes to err and the service runs on.
    void recover();
    void Timer1Timer();
    // "tvl budget" changed the budget: followed from the next tick on.
    void set_budget(const TBudgetSettings& budget) {
        budget_.set_budget(budget);
        tick_due_ = true;
    }
    // Ticks from the last one to the next that can do more than count a second: the next at
    // once while the enumeration may answer otherwise (a change told, a name awaited, a failed
    // poll) or a look is owed; else, while a session runs, the one that writes its checkpoint
    // or makes the budget's use reach a warn level. None while nothing runs and nothing changes.
    std::optional<int64_t> ticks_to_next_wake() const;
    // The day ended, or the clock or its time zone was changed: the next tick looks at the budget
    // (its cycle may have changed).
    void day_changed() { tick_due_ = true; }
    // What the state request answers.
    TSessionState state() { return session_state(session_, totals_); }
    // The service ends: a running session is logged. False (the error on err, the checkpoint
    // kept for the next start) when something stayed unwritten.
    bool stop_for_end();

    const TSessionControl& session() const { return session_; }
    const TLogFiles& log_files() const { return log_files_; }

    // TSessionView
    void set_start_enabled(bool) override {}
    void set_stopp_enabled(bool) override {}
    void set_tray_icon_active(bool active) override;
    // The totals are summed when someone asks, not every second.
    void show_times() override {}

    // TMessageBox
    void show_message(const std::string& text) override;
    void show_error(const std::string& text) override;

private:
    void check_budget();
    void say_budget_error(const std::string& error);

    const TRegionalSettings& settings_;
    std::ostream& err_;
    TRasApi& ras_;
    TLogFiles log_files_;
    TPeriodTotals totals_;
    TSessionControl session_;
    TConnectionWatcher watcher_;

    TBudgetWatch budget_;
    TDesktopNotifier* notifier_;
    bool no_bus_said_ = false;
    std::string budget_error_;  // the last one said, so that it is said once
    // A tick owes a look whatever the links do: the first (a recovered session may have crossed
    // a level), and the first after the budget or the day changed.
    bool tick_due_ = true;
};

}  // namespace tvl
