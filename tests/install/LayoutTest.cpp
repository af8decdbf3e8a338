// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the tray program where a user finds them: in the build folder, in a
// portable copy of both, and installed (bin and libexec/tarvelo). In each, tvl answers itself,
// starts the tray program for a chart and for the windows, and both work on the one log that
// tvl names: tvl.log beside a portable tvl, the data folder when installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "Programs.h"
#include "TempDir.h"
#include "platform/InstanceLock.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Nobody's ids: an installed program's folder is not his.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

const std::string kSession = "Di.;01.12.2026;10:00:00;11:00:00;01:00:00;manuell\r\n";

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct TLayout {
    std::string name;
    std::string program;     // the tvl that is started
    std::string log_folder;  // where its log lies
    bool as_nobody = false;
};

class LayoutTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        home = dir.file("home");
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        out = dir.file("out");
        ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
        const std::string name = GetParam();
        if (name == "build tree") {
            layout = {name, TVL_BUILD_DIR "/src/ui/tvl", TVL_BUILD_DIR "/src/ui", false};
            // The build folder's own log is a developer's; this test writes one only where
            // there is none, and takes it away again.
            if (fs::exists(layout.log_folder + "/tvl.log")) {
                GTEST_SKIP() << "the build folder holds a log of its own";
            }
            made_log = true;
        } else if (name == "portable copy") {
            const std::string folder = dir.file("portable tvl");
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            test::copy_programs(TVL_BUILD_DIR "/src/ui/tvl", folder + "/tvl");
            layout = {name, folder + "/tvl", folder, false};
        } else {
            const std::string root = dir.file("root");
            const TRun install = run({"/bin/sh", "-c",
                                      "DESTDIR='" + root +
                                          "' cmake --install '" TVL_BUILD_DIR
                                          "' --prefix /usr --component headless && DESTDIR='" +
                                          root +
                                          "' cmake --install '" TVL_BUILD_DIR
                                          "' --prefix /usr --component desktop"});
            ASSERT_EQ(install.status, 0) << install.out << install.err;
            ASSERT_TRUE(fs::is_regular_file(root + "/usr/libexec/tarvelo/tvl-tray"));
            ASSERT_FALSE(fs::exists(root + "/usr/bin/tvl-tray"));
            ASSERT_EQ(::chown(home.c_str(), kUser, kGroup), 0);
            layout = {name, root + "/usr/bin/tvl", home + "/.local/share/tarvelo", true};
            ASSERT_EQ(::mkdir((home + "/.local").c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((home + "/.local/share").c_str(), 0700), 0);
            ASSERT_EQ(::mkdir(layout.log_folder.c_str(), 0700), 0);
            for (const std::string& folder :
                 {home + "/.local", home + "/.local/share", layout.log_folder}) {
                ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
            }
        }
        test::write_bytes(log(), kSession);
        if (layout.as_nobody) {
            ASSERT_EQ(::chown(log().c_str(), kUser, kGroup), 0);
        }
    }
    void TearDown() override {
        if (made_log) {
            for (const char* ending : {"log", "tmp", "lock"}) {
                fs::remove(layout.log_folder + "/tvl." + ending);
            }
        }
    }

    std::string log() const { return layout.log_folder + "/tvl.log"; }

    std::vector<std::string> command(const std::vector<std::string>& arguments) const {
        std::vector<std::string> line;
        if (layout.as_nobody) {
            line = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        line.insert(line.end(), {"/usr/bin/env", "-i", "HOME=" + home, "LC_ALL=C.UTF-8",
                                 "LANGUAGE=de", "QT_QPA_PLATFORM=offscreen"});
        line.push_back(layout.program);
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }

    // Runs to its end, stdout and stderr kept apart.
    TRun run(const std::vector<std::string>& arguments) const {
        std::string shell = "exec";
        for (const std::string& argument : arguments) {
            shell += " '" + argument + "'";
        }
        shell += " >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
        TRun result;
        result.status = test::run_program({"/bin/sh", "-c", shell}, {});
        result.out = test::read_bytes(dir.file("stdout"));
        result.err = test::read_bytes(dir.file("stderr"));
        return result;
    }

    test::TTempDir dir;
    std::string home;
    std::string out;
    TLayout layout;
    bool made_log = false;
};

TEST_P(LayoutTest, TvlAnswersAndStartsTheTrayProgramOnItsOwnLog) {
    const TRun version = run(command({"--version"}));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("Tarvelo ", 0), 0u) << version.out;

    const TRun report = run(command({"report", "--by", "day", "--format", "csv"}));
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    EXPECT_NE(report.out.find("\r\n2026-12-01,1,01:00:00,"), std::string::npos) << report.out;

    // The chart is the tray program's: found from tvl, on the same log (no "Kein Log").
    const std::string chart = out + "/chart.svg";
    const TRun drawn = run(command({"report", "--by", "day", "--chart", chart}));
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    EXPECT_TRUE(fs::is_regular_file(chart));

    // The windows: the tray program holds tvl's log while it runs.
    test::TChildProcess tray(command({}), {{}, {}, true});
    EXPECT_TRUE(test::eventually(
        [&] { return tray.ended() || lock_is_held(layout.log_folder + "/tvl.lock"); }, 20s));
    EXPECT_FALSE(tray.ended()) << "exit " << tray.wait();
    // Its start-up is over once it turns SIGTERM into an orderly end; the lock comes before that.
    EXPECT_TRUE(test::eventually(
        [&] { return tray.ended() || test::catches_signal(tray.pid(), SIGTERM); }, 20s));
    tray.terminate();
    EXPECT_EQ(tray.wait(), 0);
    // Nothing named after the tray program itself.
    for (const fs::path& folder :
         {fs::path(layout.log_folder), fs::path(layout.program).parent_path()}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find("tvl-tray."), std::string::npos)
                << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::Values("build tree", "portable copy", "installed"),
                         [](const testing::TestParamInfo<const char*>& layout) {
                             std::string name = layout.param;
                             for (char& c : name) {
                                 c = c == ' ' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace tvl
