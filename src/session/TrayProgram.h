// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "BudgetWatch.h"
#include "ConnectionWatcher.h"
#include "SessionControl.h"
#include "SessionState.h"
#include "log/Budget.h"
#include "log/Errors.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"

namespace tvl {

// The tip as the shell shows it: a blank, the product name, a blank.
inline constexpr const char* kTrayTip = " Tarvelo ";

// A press on the tray icon as the front end tells of it, and what it has the window do.
enum class TTrayPress { left, right, other };
enum class TTrayAction { none, show_window, hide_window, open_menu };
// A left press toggles the main window; a right press opens the menu unless it is open already
// (some trays have the toolkit open it before the press is told); everything else does nothing.
TTrayAction tray_action(TTrayPress press, bool window_shown, bool menu_open);

enum class TTimePanel { jetzt, tag, monat, gesamt };

// What the main window's rules ask of a front end besides the session's buttons and icon. All
// texts are Windows-1252, as the log's.
class TTrayView {
public:
    virtual ~TTrayView() = default;
    virtual void set_panel(TTimePanel panel, const std::string& text) = 0;
    // The running session's clock is to be refreshed just after its next whole second.
    virtual void aim_clock_refresh() = 0;
    // The tray icon's tip changed.
    virtual void set_tip(const std::string& tip) = 0;
    // The budget's notice, to the desktop's notifications or the icon's balloon.
    virtual void notify(const std::string& summary, const std::string& body) = 0;
};

// What the program works with, all owned elsewhere and living longer than it.
struct TTrayProgramSetup {
    const TProgramPath& program;
    const TRegionalSettings& settings;
    const TClock& clock;
    TRasApi& ras;
    TFileSystem& files;
    // The hour budget (none while its seconds are 0) and the file that remembers its last
    // notice across restarts.
    TBudgetSettings budget{};
    std::string budget_record{};
};

// The tray program's rules without a window: it owns the log's files, the totals, the session,
// the watcher and the budget, runs each event's work with the default error report, and keeps
// the tick's order: the watcher first (which may start, advance or stop the session and so show
// the panels), then the budget, with the totals the panels read in the same tick.
class TTrayProgram {
public:
    // diagnostics: where what nobody is there to read goes (stderr), in UTF-8.
    TTrayProgram(const TTrayProgramSetup& setup, TSessionView& session_view, TMessageBox& boxes,
                 TTrayView& view, std::ostream& diagnostics);

    // The start, before the first tick: a checkpoint a crash left is logged (and a half-written
    // one cleared away), then the budget looks, since a recovered session may have crossed a
    // level.
    void start();
    // The clock's 990 ms tick.
    void tick();
    // The panels, while the window shows: the session's clock, then each total after its own
    // sum (with the running session in), so a total that does not read leaves the later panels
    // as they were. Raises what the totals raise.
    void show_times();
    // The clock refresh between ticks, with the error report.
    void refresh_clock();
    void start_click();
    void stop_click();
    // The main window closes (the menu's "Beenden"): a running session is stopped and logged, and
    // a line an earlier Stop could not write is written now. False when that failed and was
    // reported: the program stays to try again.
    bool close();
    // The desktop session or a signal ends the program: as close(), but a failure goes to the
    // diagnostics, and the checkpoint stays for the next start. True when nothing was left
    // unlogged.
    bool stop_for_shutdown();
    // "tvl budget" changed the budget: followed at once.
    void set_budget(const TBudgetSettings& budget);

    // Runs one event's work; an error ends it and goes to the default error report. True when
    // the work ran through.
    template <typename Work>
    bool report_errors(Work&& work);

    const std::string& tip() const { return tip_; }
    std::string log_file() const { return log_files_.log_file(); }
    const TSessionControl& session() const { return session_; }
    const TConnectionWatcher& watcher() const { return watcher_; }
    // What a status request is answered with: the panels' times.
    TSessionState session_state() { return tvl::session_state(session_, totals_); }

private:
    // With a budget: the tip's second line brought up to date, and a notice given when one is due.
    void update_budget();

    const TRegionalSettings& settings_;
    TMessageBox& boxes_;
    TTrayView& view_;
    std::ostream& diagnostics_;
    TLogFiles log_files_;
    TPeriodTotals totals_;
    TSessionControl session_;
    TConnectionWatcher watcher_;
    std::string tip_ = kTrayTip;
    TBudgetWatch budget_;
    // The totals the panels showed in this tick, if they did.
    std::optional<TPeriodTotals::TSnapshot> tick_totals_;
};

template <typename Work>
bool TTrayProgram::report_errors(Work&& work) {
    try {
        work();
        return true;
    } catch (const Exception& error) {
        boxes_.show_error(error_report_text(error.message()));
    } catch (const std::exception& error) {
        boxes_.show_error(error_report_text(error.what()));
    }
    return false;
}

}  // namespace tvl
