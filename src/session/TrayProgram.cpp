// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayProgram.h"

#include <exception>

#include "log/Errors.h"
#include "platform/Ansi.h"

namespace tvl {

// Turns tray presses, ticks, clicks and the program's end into work on the log, the session, the
// watcher and the budget. Each tick drops the last totals and runs the watcher; if that has the
// panels shown, show_times() keeps a new snapshot, which update_budget() then uses. Errors from
// clicks, closing and the clock refresh go to a message box, those of a shutdown to the
// diagnostics.
TTrayAction tray_action(TTrayPress press, bool window_shown, bool menu_open) {
    switch (press) {
        case TTrayPress::left:
            return window_shown ? TTrayAction::hide_window : TTrayAction::show_window;
        case TTrayPress::right: return menu_open ? TTrayAction::none : TTrayAction::open_menu;
        case TTrayPress::other: break;
    }
    return TTrayAction::none;
}

// Members are built in the order the class declares them, and this chain needs it: totals_ takes
// the address of the log files' own appends, session_ works on log_files_, and watcher_ on
// session_.
TTrayProgram::TTrayProgram(const TTrayProgramSetup& setup, TSessionView& session_view,
                           TMessageBox& boxes, TTrayView& view, std::ostream& diagnostics)
    : settings_(setup.settings),
      boxes_(boxes),
      view_(view),
      diagnostics_(diagnostics),
      log_files_(setup.program, setup.settings, setup.clock, boxes, setup.files),
      totals_([this] { return log_files_.log_file(); }, setup.settings, setup.clock,
              &log_files_.own_appends()),
      session_(session_view, log_files_, setup.clock),
      watcher_(session_, setup.ras, boxes),
      budget_(setup.budget, setup.budget_record, totals_, setup.settings, setup.clock) {}

void TTrayProgram::start() {
    // Called whether or not a checkpoint is there: it also clears away a checkpoint that a crash
    // left half-written.
    report_errors([this] { log_files_.recover_checkpoint(); });
    update_budget();
}

void TTrayProgram::tick() {
    // Dropped before the watcher runs, so that a tick in which no panels are shown cannot hand the
    // budget the last tick's totals.
    tick_totals_.reset();
    watcher_.Timer1Timer();
    update_budget();
}

void TTrayProgram::show_times() {
    const TDateTime elapsed = session_.elapsed();
    // After Stop, elapsed() keeps the last session's time for the first panel; added to the
    // totals, it would count twice beside its log line.
    const TDateTime running_part = session_.running() ? elapsed : 0.0;
    const auto text = [this](TDateTime value) { return format_duration(value, settings_); };
    // One look at the log for the panels, and for the budget in the same tick.
    tick_totals_ = totals_.snapshot();
    const TPeriodTotals::TSnapshot& sums = *tick_totals_;
    view_.set_panel(TTimePanel::jetzt, text(elapsed));
    // Aimed before the totals, which may raise: the clock goes on over a log line that does not
    // read.
    view_.aim_clock_refresh();
    view_.set_panel(TTimePanel::tag, text(sums.today() + running_part));
    view_.set_panel(TTimePanel::monat, text(sums.month() + running_part));
    view_.set_panel(TTimePanel::gesamt, text(sums.total() + running_part));
}

void TTrayProgram::refresh_clock() {
    report_errors([this] { session_.refresh(); });
}

void TTrayProgram::start_click() {
    report_errors([this] { session_.btnStartClick(); });
}

void TTrayProgram::stop_click() {
    report_errors([this] { session_.btnStoppClick(); });
}

bool TTrayProgram::close() {
    return !session_.unlogged() || report_errors([this] { session_.stop_for_program_end(); });
}

bool TTrayProgram::stop_for_shutdown() {
    if (!session_.unlogged()) {
        return true;
    }
    try {
        session_.stop_for_program_end();
        return true;
    } catch (const Exception& error) {
        // The message is Windows-1252 and the stream UTF-8, hence the conversion; endl flushes, so
        // the line is out before the program ends.
        diagnostics_ << "tvl: " << utf8_from_ansi(visible_text(error_report_text(error.message())))
                     << std::endl;
    } catch (const std::exception& error) {
        diagnostics_ << "tvl: " << utf8_from_ansi(visible_text(error_report_text(error.what())))
                     << std::endl;
    }
    return false;
}

void TTrayProgram::set_budget(const TBudgetSettings& budget) {
    budget_.set_budget(budget);
    update_budget();
}

void TTrayProgram::update_budget() {
    // Built anew from the bare tip, so that switching the budget off also removes its line.
    std::string tip = kTrayTip;
    if (budget_.active()) {
        const TBudgetWatch::TLook look =
            budget_.look(session_, tick_totals_ ? &*tick_totals_ : nullptr);
        if (look.use) {
            tip += '\n' + look.line;
        }
        if (look.notice) {
            view_.notify(look.notice->summary, look.notice->body);
        }
        if (!look.record_error.empty()) {
            diagnostics_ << "tvl: " << utf8_from_ansi(visible_text(look.record_error)) << std::endl;
        }
    }
    // This runs with every tick, so the front end hears of the tip only when its text differs.
    if (tip != tip_) {
        tip_ = tip;
        view_.set_tip(tip_);
    }
}

}  // namespace tvl
