// The program file itself, started the way a user starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "ui/StartUp.h"

namespace tvl {
namespace {

struct TRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs tvl with nothing of this process's environment but what is given.
TRun run_tvl(const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment) {
    test::TTempDir dir;
    std::string command = "exec /usr/bin/env -i";
    for (const std::string& variable : environment) {
        command += " '" + variable + "'";
    }
    command += " '" TVL_PROGRAM "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "'";
    TRun run;
    run.exit_code = test::run_program({"/bin/sh", "-c", command}, {});
    run.out = test::read_bytes(dir.file("out"));
    run.err = test::read_bytes(dir.file("err"));
    return run;
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ProgramTest, VersionAndHelpAnswerWithoutADisplay) {
    const TRun version = run_tvl({"--version"}, {});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "Tarvelo 1.1\n");

    const TRun help = run_tvl({"--help"}, {});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_NE(help.out.find("DFÜ-Netzwerk"), std::string::npos);

    const TRun unknown = run_tvl({"--minimized"}, {});
    EXPECT_EQ(unknown.exit_code, 1);
}

TEST(ProgramTest, WithoutADisplayOneLineSaysSoAndTheExitCodeIsOne) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"nothing set", {"XDG_RUNTIME_DIR=/tmp"}},
        {"a display that is not there", {"XDG_RUNTIME_DIR=/tmp", "DISPLAY=:4711"}},
        {"a platform that cannot start", {"XDG_RUNTIME_DIR=/tmp", "QT_QPA_PLATFORM=xcb"}},
    };
    for (const Case& c : cases) {
        const TRun run = run_tvl({}, c.environment);
        EXPECT_EQ(run.exit_code, 1) << c.what << ": " << run.err;
        EXPECT_EQ(lines(run.err), 1) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("tvl: ", 0), 0u) << c.what << ": " << run.err;
    }
}

TEST(ProgramTest, WaylandGoesThroughXWaylandUnlessThePlatformWasChosen) {
    struct Case {
        const char* chosen;
        const char* wayland;
        const char* x11;
        const char* platform;
    };
    const Case cases[] = {
        {"", "wayland-0", ":0", "xcb"},      // XWayland is there
        {"", "wayland-0", "", ""},           // only Wayland: native
        {"", "", ":0", ""},                  // plain X11: Qt's own choice
        {"wayland", "wayland-0", ":0", ""},  // the user chose
        {"offscreen", "wayland-0", ":0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform_choice(c.chosen, c.wayland, c.x11), c.platform)
            << c.chosen << " / " << c.wayland << " / " << c.x11;
    }
}

}  // namespace
}  // namespace tvl
