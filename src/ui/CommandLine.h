// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/LogLocation.h"
#include "platform/RegionalSettings.h"
#include "platform/SettingsFile.h"

namespace tvl {

// The application id: the desktop entry's, the autostart entry's and the metainfo's name.
inline constexpr const char* kApplicationId = "io.github.tarvelo.Tarvelo";

// The exit statuses of a command line answered: done, failed (a file), wrong (an option or value).
inline constexpr int kAnswered = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadOptions = 2;

// What the command line is answered with; all of it is taken once at start-up.
struct TCommandLineContext {
    std::string program_file;  // absolute, as the system names it
    TLogLocation location;     // where the log and the checkpoint lie
    TUserFolders folders;
    const TRegionalSettings& settings;
    const TClock& clock;
};

struct TCommandLineAnswer {
    // Set when the command line was answered and the program ends with this status.
    std::optional<int> exit_status;
    // The --ignore patterns, UTF-8, for the program that runs.
    std::vector<std::string> ignore;
};

// Answers --help, --version, --autostart and "report" without a display and without looking for
// a running program; anything else it does not know ends with a line on err, the usage and 2.
// arguments include the program name first, as argv has it.
TCommandLineAnswer answer_command_line(const QStringList& arguments,
                                       const TCommandLineContext& context, std::ostream& out,
                                       std::ostream& err);

// Whether the command line asks for a chart file ("tvl report ... --chart FILE"): it is drawn
// with the widgets, so it needs a QApplication, on the offscreen platform.
bool command_line_draws(int argc, const char* const* argv);

// The autostart entry that starts this program file with the desktop.
std::string autostart_entry(const std::string& program_file);

}  // namespace tvl
