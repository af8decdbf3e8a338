// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/LogLocation.h"

namespace tvl {

// Where the tray program's files lie, decided once at its start, before anything is answered or
// shown. The log, its checkpoint and its lock are named after the location's base, not after
// the program file: an installed program keeps them in the user's data folder, and every start
// on the same log must meet the same lock.
struct TProgramFiles {
    TLogLocation location;
    std::string log_file;
    std::string lock_file;
    std::string settings_file;
    std::string budget_record;  // the hour budget's last notice
};

// program_file: the path the program's files are named after (the command line's on Linux).
TProgramFiles program_files(std::string_view program_file, const TUserFolders& folders);

}  // namespace tvl
