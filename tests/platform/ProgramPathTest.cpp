// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

bool wait_for(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A package upgrade or a rebuild replaces the running program file: the log and checkpoint must
// stay where they were, not move to "tvl (deleted).log".
TEST(ProgramPath, StaysTheSameAfterTheProgramFileIsReplaced) {
    enum class TReplace { rename_over, remove };
    for (const TReplace how : {TReplace::rename_over, TReplace::remove}) {
        const test::TTempDir dir;
        const std::string program = dir.file("tvl");
        fs::copy_file(TVL_PROGRAM_PATH_PROBE, program);
        fs::permissions(program, fs::perms::owner_all);
        const std::string report = dir.file("report");
        test::TChildProcess probe({program, report, dir.file("go")}, {});
        ASSERT_TRUE(wait_for(report + ".started"));
        EXPECT_EQ(test::read_bytes(report + ".started"), program);
        if (how == TReplace::rename_over) {
            fs::copy_file(TVL_PROGRAM_PATH_PROBE, dir.file("tvl.new"));
            fs::rename(dir.file("tvl.new"), program);
        } else {
            fs::remove(program);
        }
        test::write_bytes(dir.file("go"), "");
        ASSERT_EQ(probe.wait(), 0);
        // Taken at the start, and asked only after the file went: both without " (deleted)".
        EXPECT_EQ(test::read_bytes(report), program + "\n" + program);
    }
}

TEST(ProgramPath, AProgramNamedLikeTheSuffixKeepsItsName) {
    const test::TTempDir dir;
    const std::string program = dir.file("tvl (deleted)");
    fs::copy_file(TVL_PROGRAM_PATH_PROBE, program);
    const std::string report = dir.file("report");
    test::write_bytes(dir.file("go"), "");
    ASSERT_EQ(test::run_program({program, report, dir.file("go")}, {}), 0);
    EXPECT_EQ(test::read_bytes(report), program + "\n" + program);
}

}  // namespace
}  // namespace tvl
