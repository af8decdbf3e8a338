// SPDX-License-Identifier: GPL-3.0-or-later
// tvl: the command line, without Qt, so that a status bar's call or a script's report costs
// little more than a program's start. The windows and the drawing of a chart are the tray
// program's: it is started in this process's place.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "ProgramLayout.h"
#include "log/LogFiles.h"
#include "platform/LogLocation.h"
#include "platform/ProgramPath.h"
#include "platform/RegionalSettings.h"
#include "platform/Texts.h"

namespace {

// Replaces this process with the tray program, the call's arguments unchanged.
int start_tray_program(const std::string& program_file, char* argv[]) {
    const std::string tray = tvl::tray_program_file(program_file, tvl::installed_layout());
    // argv[0] stays the user's "tvl": the windows' class (WM_CLASS) and Qt's own lines go by it.
    std::vector<char*> args;
    for (char** arg = argv; *arg != nullptr; ++arg) {
        args.push_back(*arg);
    }
    args.push_back(nullptr);
    std::cout.flush();
    ::execv(tray.c_str(), args.data());
    const int error = errno;
    std::cerr << "tvl: "
              << tvl::message_text(
                     QT_TRANSLATE_NOOP("tvl::TCommandLine", "%1 lässt sich nicht starten: %2"),
                     {tray, std::strerror(error)})
              << '\n';
    return tvl::kFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
    tvl::use_interface_language();
    std::ios::sync_with_stdio(false);
    const tvl::TSystemProgramPath program;
    if (tvl::command_line_draws(argc, argv)) {
        return start_tray_program(program.program_file(), argv);
    }
    // Where the log lies is decided once, as the tray program decides it.
    const tvl::TUserFolders folders = tvl::system_user_folders();
    const tvl::TLogLocation location = tvl::choose_log_location(
        program.program_file(), tvl::path_beside_program(program.program_file(), "log"), folders);
    const tvl::TRegionalSettings settings = tvl::read_system_regional_settings();
    const tvl::TSystemClock clock;
    tvl::TCommandLineContext context{program.program_file(), location, folders, settings, clock};
    context.may_change_system = ::geteuid() == 0;
    context.out_fd = STDOUT_FILENO;
    if (argc > 1 && std::string_view(argv[1]) == "status") {
        // A status bar that goes before its answer ends "tvl status --follow" by its write,
        // with the line it was told; a report into "head" ends by the signal, as it always did.
        ::signal(SIGPIPE, SIG_IGN);
    }
    const tvl::TCommandLineAnswer answer = tvl::answer_command_line(
        std::vector<std::string>(argv, argv + argc), context, std::cout, std::cerr);
    if (answer.exit_status) {
        std::cout.flush();
        return *answer.exit_status;
    }
    return start_tray_program(program.program_file(), argv);
}
