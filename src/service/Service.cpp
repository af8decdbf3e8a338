// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <exception>
#include <utility>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"

namespace tvl {

TService::TService(const TServiceSetup& setup)
    : settings_(setup.settings),
      clock_(setup.clock),
      err_(setup.err),
      log_files_(setup.log_file, setup.settings, setup.clock, *this, setup.files),
      totals_([this] { return log_files_.log_file(); }, setup.settings, setup.clock,
              &log_files_.own_appends()),
      session_(*this, log_files_, setup.clock),
      watcher_(session_, setup.ras, *this),
      budget_(setup.budget),
      notifier_(setup.notifier) {
    if (budget_.seconds > 0) {
        budget_patterns_ = comment_patterns(budget_.connections);
        totals_.set_billing_cycle(budget_.cycle_start, budget_patterns_);
        notices_.emplace(setup.notice_record);
    }
}

void TService::Timer1Timer() {
    watcher_.Timer1Timer();
    check_budget();
}

void TService::check_budget() {
    if (!notices_) {
        return;
    }
    const bool started = std::exchange(session_started_, false);
    std::optional<TBudgetNotice> notice;
    try {
        const TDateTime day = today(clock_);
        const int64_t used = cycle_used(
            totals_.sum_cycle(), billing_cycle(day, budget_.cycle_start), budget_patterns_,
            session_.running(), session_.start_time(), session_.elapsed(), session_.comment());
        // The same day and seconds as at the last look tell nothing new (the idle ticks).
        if (started || day != looked_day_ || used != looked_used_) {
            looked_day_ = day;
            looked_used_ = used;
            notice = notices_->due(budget_use(budget_, day, used), budget_.warn, started);
        }
        say_budget_error(notices_->record_error());
    } catch (const Exception& error) {
        say_budget_error(error.message());
        return;
    } catch (const std::exception& error) {
        say_budget_error(error.what());
        return;
    }
    if (!notice) {
        return;
    }
    err_ << "tvl-service: Stundenbudget: " << utf8_from_ansi(notice->summary) << std::endl;
    if (notifier_ == nullptr) {
        return;
    }
    // Nobody showing notifications is no fault: the line above is all there is to tell.
    switch (notifier_->notify(notice->summary, notice->body)) {
        case TNotifyResult::sent:
        case TNotifyResult::no_owner: break;
        case TNotifyResult::no_bus:
            if (!no_bus_said_) {
                no_bus_said_ = true;
                err_ << "tvl-service: Kein Sitzungsbus: Hinweise zum Stundenbudget nur im Journal."
                     << std::endl;
            }
            break;
        case TNotifyResult::failed:
            err_ << "tvl-service: Der Sitzungsbus antwortet nicht: Hinweis nicht gezeigt."
                 << std::endl;
            break;
    }
}

// A log line the budget cannot read, or a record it cannot write, is said once, not every tick.
void TService::say_budget_error(const std::string& error) {
    if (error != budget_error_ && !error.empty()) {
        err_ << "tvl-service: Stundenbudget: " << utf8_from_ansi(visible_text(error)) << std::endl;
    }
    budget_error_ = error;
}

void TService::recover() {
    try {
        log_files_.recover_checkpoint();
    } catch (const Exception& error) {
        show_error(error_report_text(error.message()));
    } catch (const std::exception& error) {
        show_error(error_report_text(error.what()));
    }
}

bool TService::stop_for_end() {
    if (!session_.unlogged()) {
        return true;
    }
    try {
        session_.stop_for_program_end();
        return true;
    } catch (const Exception& error) {
        show_error(error_report_text(error.message()));
    } catch (const std::exception& error) {
        show_error(error_report_text(error.what()));
    }
    return false;
}

void TService::set_tray_icon_active(bool active) {
    // The icon turns green at every start and red once a stop has logged its session.
    const std::string comment = utf8_from_ansi(visible_text(session_.comment()));
    if (active) {
        session_started_ = true;
        err_ << "tvl-service: Sitzung beginnt: " << comment << std::endl;
    } else {
        err_ << "tvl-service: Sitzung beendet: " << comment << ", "
             << utf8_from_ansi(format_duration(session_.elapsed(), settings_)) << std::endl;
    }
}

void TService::show_message(const std::string& text) {
    err_ << "tvl-service: " << utf8_from_ansi(visible_text(text)) << std::endl;
}

void TService::show_error(const std::string& text) {
    err_ << "tvl-service: " << utf8_from_ansi(visible_text(text)) << std::endl;
}

}  // namespace tvl
