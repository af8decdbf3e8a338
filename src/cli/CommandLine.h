// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/LogLocation.h"
#include "platform/RegionalSettings.h"
#include "report/Report.h"

namespace tvl {

// The application id: the desktop entry's, the autostart entry's and the metainfo's name.
inline constexpr const char* kApplicationId = "io.github.tarvelo.Tarvelo";

// The exit statuses of a command line answered: done, failed (a file), wrong (an option or value).
inline constexpr int kAnswered = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadOptions = 2;

// What the system service (tarvelo-system.service) works on.
inline constexpr const char* kSystemSettingsFile = "/etc/tarvelo/tarvelo.conf";
inline constexpr const char* kSystemLogFile = "/var/lib/tarvelo/tarvelo.log";

// A chart asked for by "tvl report --chart": drawn by the program with the windows. Returns the
// error's text, empty when the file was written.
struct TChartRequest {
    const report::TReport& report;
    const report::TFilter& filter;
    std::string file;
    int width = 0;
    int height = 0;
};
using TChartDrawer = std::function<std::string(const TChartRequest&)>;

// What the command line is answered with; all of it is taken once at start-up.
struct TCommandLineContext {
    std::string program_file;  // absolute, as the system names it
    TLogLocation location;     // where the log and the checkpoint lie
    TUserFolders folders;
    const TRegionalSettings& settings;
    const TClock& clock;
    // The system service's files, for --system; tests point them elsewhere.
    std::string system_settings_file = kSystemSettingsFile;
    std::string system_log_file = kSystemLogFile;
    // Whether the caller may change the system's settings (root).
    bool may_change_system = false;
    // out's descriptor, so that "tvl status --follow" ends when its reader goes; -1 none.
    int out_fd = -1;
    // Draws --chart; none in the program without windows, which hands such a call over.
    TChartDrawer draw_chart{};
};

// The log and the settings file a command works on: the program's own, the system service's
// (--system), or a settings file named with --config.
struct TFilesInUse {
    std::string log_file;
    std::string settings_file;
    bool system = false;
};

struct TCommandLineAnswer {
    // Set when the command line was answered and the program ends with this status.
    std::optional<int> exit_status;
    // The --ignore patterns, UTF-8, for the program that runs.
    std::vector<std::string> ignore;
};

// Answers --help, --version, --autostart, "report", "status" and "budget" without a display;
// anything else it does not know ends with a line on err, the usage and 2. Without an
// exit_status the tray program is to run. arguments include the program name first, as argv
// has it.
TCommandLineAnswer answer_command_line(const std::vector<std::string>& arguments,
                                       const TCommandLineContext& context, std::ostream& out,
                                       std::ostream& err);

// Whether the command line asks for a chart file ("tvl report ... --chart FILE"): it is drawn
// with the widgets, by the program with the windows.
bool command_line_draws(int argc, const char* const* argv);

// The program's own log file.
std::string own_log_file(const TCommandLineContext& context);

}  // namespace tvl
