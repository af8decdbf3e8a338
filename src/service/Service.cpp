// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <exception>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"

namespace tvl {

TService::TService(const TServiceSetup& setup)
    : settings_(setup.settings),
      err_(setup.err),
      log_files_(setup.log_file, setup.settings, setup.clock, *this, setup.files),
      totals_([this] { return log_files_.log_file(); }, setup.settings, setup.clock,
              &log_files_.own_appends()),
      session_(*this, log_files_, setup.clock),
      watcher_(session_, setup.ras, *this) {}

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
