// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ProgramFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace tvl {
namespace {

const TUserFolders kUser{"/home/anna/.data", "/home/anna", "/home/anna/.config"};

// The log, the checkpoint's base and the lock go together wherever the log lies; the settings
// and the budget's record lie with the user's settings, wherever the program is.
TEST(ProgramFilesTest, LogAndLockLieTogetherBesideAPortableCopyOrInTheDataFolder) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("tvl"), "");
    struct TCase {
        const char* what;
        std::string program;
        std::string base;
        std::string data_folder;
    };
    std::vector<TCase> cases{{"a portable copy", dir.file("tvl"), dir.file("tvl"), ""}};
#ifndef _WIN32
    // An installed program's folder is not the user's.
    cases.push_back(
        {"installed", "/usr/bin/tvl", "/home/anna/.data/tarvelo/tvl", "/home/anna/.data/tarvelo"});
#endif
    for (const TCase& c : cases) {
        const TProgramFiles files = program_files(c.program, kUser);
        EXPECT_EQ(files.location.base, c.base) << c.what;
        EXPECT_EQ(files.location.data_folder, c.data_folder) << c.what;
        EXPECT_EQ(files.log_file, c.base + ".log") << c.what;
        EXPECT_EQ(files.lock_file, c.base + ".lock") << c.what;
        EXPECT_EQ(files.settings_file, "/home/anna/.config/tarvelo/tarvelo.conf") << c.what;
        EXPECT_EQ(files.budget_record, "/home/anna/.config/tarvelo/budget-notified") << c.what;
    }
}

}  // namespace
}  // namespace tvl
