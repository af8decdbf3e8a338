// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// The command line "tvl" and the program with the windows "tvl-tray" find each other from their
// own program files, never from PATH: side by side in the build folder and in a portable copy;
// installed, tvl in <prefix>/bin and tvl-tray in <prefix>/libexec/tarvelo. from_bin is the path
// from the installed tvl's folder to tvl-tray's, to_bin the way back.
struct TProgramLayout {
    std::string from_bin;
    std::string to_bin;
};

// The layout this build installs.
TProgramLayout installed_layout();

// The tray program that belongs to the command line program_file.
std::string tray_program_file(std::string_view command_line_file, const TProgramLayout& layout);

// The command line program the tray program tray_file is started from, which its files are named
// after (the log "tvl.log" beside it, the autostart entry's Exec=).
std::string command_line_program_file(std::string_view tray_file, const TProgramLayout& layout);

}  // namespace tvl
