// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/Texts.h"

namespace tvl {

// Ties one session, its connection watcher, the log files and the budget watch together without a
// window. A tick runs the watcher first and the budget look second; whatever they have to say ends
// as lines on err, through the view and message box methods that this object implements itself.
// The parts hold on to one another: the session is given the log files, the watcher the session,
// the budget the totals. They are therefore built in the order the class declares them, and a
// member moved there could be handed on before it exists.
TService::TService(const TServiceSetup& setup)
    : settings_(setup.settings),
      err_(setup.err),
      ras_(setup.ras),
      log_files_(setup.log_file, setup.settings, setup.clock, *this, setup.files),
      totals_([this] { return log_files_.log_file(); }, setup.settings, setup.clock,
              &log_files_.own_appends()),
      session_(*this, log_files_, setup.clock),
      watcher_(session_, setup.ras, *this),
      budget_(setup.budget, setup.notice_record, totals_, setup.settings, setup.clock),
      notifier_(setup.notifier) {}

void TService::Timer1Timer() {
    // This tick pays the look that was owed. The watcher goes before the budget, so that a session
    // it starts or ends now is already counted in the look.
    tick_due_ = false;
    watcher_.Timer1Timer();
    check_budget();
}

std::optional<int64_t> TService::ticks_to_next_wake() const {
    if (tick_due_ || ras_.may_change()) {
        return 1;
    }
    if (!session_.running()) {
        return std::nullopt;
    }
    // The nearer of the two events decides, a budget second being taken as one tick: with 40
    // advances to the checkpoint and 25 seconds to the next level the answer is 25. With no level
    // ahead the checkpoint stands alone.
    int64_t wake = session_.advances_to_checkpoint();
    if (const std::optional<int64_t> level = budget_.seconds_to_next_level(); level) {
        wake = std::min(wake, *level);
    }
    return wake;
}

void TService::check_budget() {
    if (!budget_.active()) {
        return;
    }
    const TBudgetWatch::TLook look = budget_.look(session_);
    // Called with an empty text too, since a look without errors has to clear the one remembered.
    // A failed look goes before a failed record.
    say_budget_error(look.error.empty() ? look.record_error : look.error);
    if (!look.notice) {
        return;
    }
    err_ << "tvl-service: "
         << message_text(QT_TRANSLATE_NOOP("tvl::Service", "Stundenbudget: %1"),
                         {utf8_from_ansi(look.notice->summary)})
         << std::endl;
    if (notifier_ == nullptr) {
        return;
    }
    // Nobody showing notifications is no fault: the line above is all there is to tell.
    switch (notifier_->notify(look.notice->summary, look.notice->body)) {
        case TNotifyResult::sent:
        case TNotifyResult::no_owner: break;
        case TNotifyResult::no_bus:
            // Said once in the life of the service, whereas a bus that fails to answer is reported
            // for each notice.
            if (!no_bus_said_) {
                no_bus_said_ = true;
                err_ << "tvl-service: "
                     << message_text(QT_TRANSLATE_NOOP(
                            "tvl::Service",
                            "Kein Sitzungsbus: Hinweise zum Stundenbudget nur im Journal."))
                     << std::endl;
            }
            break;
        case TNotifyResult::failed:
            err_ << "tvl-service: "
                 << message_text(QT_TRANSLATE_NOOP(
                        "tvl::Service", "Der Sitzungsbus antwortet nicht: Hinweis nicht gezeigt."))
                 << std::endl;
            break;
    }
}

// A log line the budget cannot read, or a record it cannot write, is said once, not every tick.
void TService::say_budget_error(const std::string& error) {
    if (error != budget_error_ && !error.empty()) {
        err_ << "tvl-service: "
             << message_text(QT_TRANSLATE_NOOP("tvl::Service", "Stundenbudget: %1"),
                             {utf8_from_ansi(visible_text(error))})
             << std::endl;
    }
    // Kept even when empty: the same error twice in a row gives one line, but error, good look,
    // error gives two.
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
    // Reached only after a caught error; the program then exits with 1.
    return false;
}

void TService::set_tray_icon_active(bool active) {
    // The icon turns green at every start and red once a stop has logged its session.
    const std::string comment = utf8_from_ansi(visible_text(session_.comment()));
    if (active) {
        err_ << "tvl-service: "
             << message_text(QT_TRANSLATE_NOOP("tvl::Service", "Sitzung beginnt: %1"), {comment})
             << std::endl;
    } else {
        // Comment and length are read from the session during this call, so it must still hold
        // both when it switches the icon.
        err_ << "tvl-service: "
             << message_text(
                    QT_TRANSLATE_NOOP("tvl::Service", "Sitzung beendet: %1, %2"),
                    {comment, utf8_from_ansi(format_duration(session_.elapsed(), settings_))})
             << std::endl;
    }
}

void TService::show_message(const std::string& text) {
    err_ << "tvl-service: " << utf8_from_ansi(visible_text(text)) << std::endl;
}

void TService::show_error(const std::string& text) {
    err_ << "tvl-service: " << utf8_from_ansi(visible_text(text)) << std::endl;
}

}  // namespace tvl
