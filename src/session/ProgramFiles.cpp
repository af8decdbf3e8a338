// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramFiles.h"

#include "log/LogFiles.h"
#include "platform/InstanceLock.h"
#include "platform/SettingsFile.h"

namespace tvl {

// The location is chosen first because the log's path is built from its base and the lock's path
// from the log's; the settings and the budget record depend on the user's folders alone.
TProgramFiles program_files(std::string_view program_file, const TUserFolders& folders) {
    TProgramFiles files;
    files.location =
        choose_log_location(program_file, path_beside_program(program_file, "log"), folders);
    files.log_file = path_beside_program(files.location.base, "log");
    files.lock_file = lock_file_of(files.log_file);
    files.settings_file = settings_file_of(folders);
    files.budget_record = budget_record_file_of(folders);
    return files;
}

}  // namespace tvl
