// SPDX-License-Identifier: GPL-3.0-or-later
// The program file itself, started the way a user starts it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "IconFile.h"
#include "MountNamespace.h"
#include "NetNamespace.h"
#include "NotificationDaemon.h"
#include "PrivateBus.h"
#include "Programs.h"
#include "TempDir.h"
#include "Users.h"
#include "platform/InstanceLock.h"
#include "platform/Version.h"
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
    EXPECT_EQ(version.out, "Tarvelo " TVL_VERSION "\n");

    const TRun help = run_tvl({"--help"}, {"LANGUAGE=de"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    // What this program does here, not what its forerunner did on Windows 9x.
    EXPECT_NE(help.out.find("Misst, wie lange der Rechner"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Win9x"), std::string::npos) << help.out;

    const TRun unknown = run_tvl({"--minimized"}, {});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err.rfind("tvl: Unknown option 'minimized'.\nUsage: ", 0), 0u) << unknown.err;
}

// Root's copy installed under /opt (a tmpfs there, in a namespace of its own) names root's data
// folder as its log's place, not the program's folder, which root could write to as well.
TEST(ProgramTest, RootsInstalledProgramNamesTheDataFolderAsTheLogsPlace) {
    if (::geteuid() != 0) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here";
        }
        GTEST_SKIP() << "not root";
    }
    const test::TTempDir home;
    const int answer = test::run_with_tmpfs("/opt", 256 << 20, [&] {
        std::error_code error;
        std::filesystem::create_directories("/opt/tarvelo/bin", error);
        std::filesystem::copy_file(TVL_PROGRAM, "/opt/tarvelo/bin/tvl", error);
        if (error) {
            return 200;
        }
        const std::string command = "exec /usr/bin/env -i LANGUAGE=de HOME='" + home.path() +
                                    "' /opt/tarvelo/bin/tvl --help >'" + home.file("out") + "'";
        return test::run_program({"/bin/sh", "-c", command}, {});
    });
    ASSERT_EQ(answer, 0) << "-1: no tmpfs over /opt, 200: no copy";
    const std::string out = test::read_bytes(home.file("out"));
    EXPECT_NE(out.find("Log: " + home.path() + "/.local/share/tarvelo/tvl.log\n"),
              std::string::npos)
        << out;
}

// A log that is there but cannot be reached is said with its path and fails the call, in the
// report and in both status commands, rather than read as nothing logged: the user runs them on
// a log in a closed folder of another user's, and on a link to nothing.
TEST(ProgramTest, AnUnreachableLogIsSaidAndFails) {
    const std::string reason = test::other_users_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const test::TTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const test::TTestUser user = test::victim();
    const test::TTestUser other = test::attacker();
    const std::string closed = dir.file("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    test::write_bytes(closed + "/tvl.log", "Mo.;25.12.2000;08:00:00;09:00:00;01:00:00;manuell\r\n");
    ASSERT_EQ(::chown(closed.c_str(), other.uid, other.gid), 0);
    const std::string link = dir.file("link.log");
    std::filesystem::create_symlink(dir.file("weg.log"), link);
    // tvl hands its status call to the tvl-service beside it.
    const std::string program = test::copy_for_others(TVL_PROGRAM, dir.file("bin"));
    const std::string service = test::copy_for_others(
        std::filesystem::path(TVL_PROGRAM).parent_path().string() + "/tvl-service",
        dir.file("bin"));
    struct TCase {
        std::string log;
        std::string said;
    };
    const TCase places[] = {
        {closed + "/tvl.log", "Zugriff verweigert: " + closed +
                                  "/tvl.log liegt in einem Ordner, den Tarvelo nicht \u00F6ffnen "
                                  "darf\n"},
        {link, "Die Datei " + link + " ist ein Verweis auf " + dir.file("weg.log") +
                   ", das es nicht gibt\n"},
    };
    for (const TCase& place : places) {
        struct TCall {
            std::string command;
            std::string out;  // what stdout must hold
            std::string prefix;
        };
        const TCall calls[] = {
            {"'" + program + "' report --log '" + place.log + "'", "", "tvl: "},
            {"'" + program + "' status --log '" + place.log + "'", "\u25CB heute ?\n", "tvl: "},
            {"'" + service + "' status --format json --log '" + place.log + "'",
             "\"today\":-1,\"month\":-1,\"total\":-1", "tvl-service: "},
        };
        for (const TCall& call : calls) {
            const std::string out = dir.file("out");
            const std::string err = dir.file("err");
            const int exit_code = test::shell_as(
                user, "LANGUAGE=de exec " + call.command + " >'" + out + "' 2>'" + err + "'");
            EXPECT_EQ(exit_code, 1) << call.command;
            EXPECT_EQ(test::read_bytes(err), call.prefix + place.said) << call.command;
            EXPECT_NE(test::read_bytes(out).find(call.out), std::string::npos)
                << call.command << ": " << test::read_bytes(out);
        }
    }
}

// "tvl status" is answered by tvl-service, yet what it says of the call names the program the
// user called, as everything else tvl says does.
TEST(ProgramTest, TvlStatusNamesTvlInItsErrors) {
    const test::TTempDir dir;
    struct TCase {
        std::vector<std::string> arguments;
        int exit_code;
        std::string said;  // how stderr begins
    };
    const TCase cases[] = {
        {{"status", "--format", "xml"}, 2, "tvl: --format ist text oder json.\nAufruf: "},
        {{"status", "--log", dir.path()}, 1, "tvl: '" + dir.path() + "' ist keine Datei.\n"},
    };
    for (const TCase& c : cases) {
        const std::string what = testing::PrintToString(c.arguments);
        const TRun run = run_tvl(c.arguments, {"LANGUAGE=de"});
        EXPECT_EQ(run.exit_code, c.exit_code) << what;
        EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << what << ": " << run.err;
    }
}

// The command line speaks the user's language, Qt's texts and ours alike, by the first of the
// languages the environment names: German where that is German, English elsewhere, C included.
TEST(ProgramTest, TheCommandLineSpeaksGermanWhereTheUserReadsGermanElseEnglish) {
    struct TCase {
        std::vector<std::string> environment;
        const char* missing_value;
        const char* help_line;
        const char* our_line;
    };
    const char* const german_missing = "tvl: Nach '--ignore' fehlt der Wert.\nAufruf: ";
    const char* const german_help = "Zeigt Hilfe zu den Kommandozeilenoptionen an.";
    const char* const german_ours =
        "R\xC3\xBC"
        "ckgabewerte:\n  0  der Bericht";
    const char* const english_missing = "tvl: Missing value after '--ignore'.\nUsage: ";
    const char* const english_help = "Displays help on commandline options.";
    const char* const english_ours = "Exit codes:\n  0  the report";
    const TCase cases[] = {
        {{"LANG=de_DE.UTF-8"}, german_missing, german_help, german_ours},
        {{"LC_ALL=de_AT.UTF-8"}, german_missing, german_help, german_ours},
        {{"LC_ALL=C.UTF-8", "LANGUAGE=de"}, german_missing, german_help, german_ours},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=en_GB:de"}, english_missing, english_help, english_ours},
        {{"LANG=C.UTF-8"}, english_missing, english_help, english_ours},
        {{}, english_missing, english_help, english_ours},
    };
    for (const TCase& c : cases) {
        const std::string what = testing::PrintToString(c.environment);
        const TRun missing = run_tvl({"--ignore"}, c.environment);
        EXPECT_EQ(missing.exit_code, 2) << what;
        EXPECT_EQ(missing.err.rfind(c.missing_value, 0), 0u) << what << ": " << missing.err;
        const TRun help = run_tvl({"report", "--help"}, c.environment);
        EXPECT_NE(help.out.find(c.help_line), std::string::npos) << what << ": " << help.out;
        EXPECT_NE(help.out.find(c.our_line), std::string::npos) << what << ": " << help.out;
    }
}

// The report as a script runs it: no display, the system's regional settings, UTF-8 out.
TEST(ProgramTest, ReportRunsWithoutADisplay) {
    const test::TTempDir dir;
    const std::string log =
        "Wed;12/16/26;10:00:00;11:00:00;01:00:00;DF\xDC: Firma \"A\";B,C\r\n"
        "\r\n"
        "Thu;12/17/26;10:00:00;10:00:30;00:00:30;manuell\r\n"
        "Fri;12/18/26;08:00:00;10:00:00;02:00:00;DF\xDC: Firma \"A\";B,C\r\n";
    test::write_bytes(dir.file("sessions.log"), log);
    const TRun run = run_tvl(
        {"report", "--by", "connection", "--format", "csv", "--log", dir.file("sessions.log")},
        {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Verbindung,Sitzungen,Online,Online (Sekunden),angefangene Minuten,"
              "l\xC3\xA4ngste,l\xC3\xA4ngste (Sekunden)\r\n"
              "\"DF\xC3\x9C: Firma \"\"A\"\";B,C\",2,03:00:00,10800,182,02:00:00,7200\r\n"
              "manuell,1,00:00:30,30,1,00:00:30,30\r\n"
              "Summe,3,03:00:30,10830,183,02:00:00,7200\r\n");
    EXPECT_EQ(test::read_bytes(dir.file("sessions.log")), log) << "read, never written";
}

// --log takes a pipe as well as a file: a log handed on by another program.
TEST(ProgramTest, ReportReadsALogFromAPipe) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("tvl.log"),
                      "Mo.;14.12.2026;20:00:00;20:10:00;00:10:00;manuell\r\n"
                      "Di.;15.12.2026;20:00:00;20:20:00;00:20:00;manuell\r\n");
    const std::string command = "cat '" + dir.file("tvl.log") +
                                "' | /usr/bin/env -i LC_ALL=C.UTF-8 '" TVL_PROGRAM
                                "' report --by year --format csv --log /dev/stdin >'" +
                                dir.file("out") + "' 2>'" + dir.file("err") + "'";
    EXPECT_EQ(test::run_program({"/bin/sh", "-c", command}, {}), 0)
        << test::read_bytes(dir.file("err"));
    EXPECT_NE(test::read_bytes(dir.file("out")).find("\r\nSumme,2,00:30:00,1800,"),
              std::string::npos)
        << test::read_bytes(dir.file("out"));
}

// A log written on a German desktop, reported from a terminal of C.UTF-8 (cron, ssh): the same
// figures as under German settings, the 14th of December included.
TEST(ProgramTest, AGermanLogReportsTheSameUnderC) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("tvl.log"),
                      "Sa.;05.12.2026;10:00:00;11:00:00;01:00:00;DF\xDC: Mobilfunk\r\n"
                      "Mo.;14.12.2026;20:00:00;23:33:30;03:33:30;DF\xDC: Mobilfunk\r\n"
                      "Mo.;14.12.2026;23:50:00;00:28:15;00:38:15;manuell\n");
    std::string outputs[2];
    const char* const locales[] = {"LC_ALL=de_DE.UTF-8", "LC_ALL=C.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        // The table's headings in German under both.
        const TRun run = run_tvl({"report", "--by", "day", "--log", dir.file("tvl.log")},
                                 {locales[i], "LANGUAGE=de"});
        EXPECT_EQ(run.exit_code, 0) << locales[i] << ": " << run.err;
        EXPECT_EQ(run.err, "") << locales[i];
        outputs[i] = run.out;
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_NE(outputs[1].find("2026-12-05          1  01:00:00                   61"),
              std::string::npos)
        << outputs[1];
    EXPECT_NE(outputs[1].find("2026-12-14          2  04:11:45                  253"),
              std::string::npos)
        << outputs[1];
}

// "tvl status" hands over to tvl-service with the program's own log, unless the call names one.
TEST(ProgramTest, StatusShowsTheLogItIsGiven) {
    const test::TTempDir dir;
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d.%m.%Y", std::localtime(&now));
    test::write_bytes(dir.file("other.log"),
                      std::string("Mi.;") + today + ";08:00:00;09:02:03;01:02:03;manuell\r\n");
    const std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "HOME=" + dir.path(),
                                                  "XDG_DATA_HOME=" + dir.file("data"),
                                                  "XDG_CONFIG_HOME=" + dir.file("config")};
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"status", "--log", dir.file("other.log")},
          std::vector<std::string>{"status", "--format", "text", "--log", dir.file("other.log")}}) {
        const TRun run = run_tvl(call, environment);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "\xE2\x97\x8B heute 01:02:03\n") << run.err;
    }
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

// --- Other users on the same machine ---

using namespace std::chrono_literals;

// A home for the victim, a copy of the program and a way to start it as the victim, all in a
// folder anybody may enter.
class OtherUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::other_users_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        home = victims_folder("home", 0700);
        runtime = victims_folder("run", 0700);
    }
    void TearDown() override {
        programs.clear();
        // Where a start without XDG_RUNTIME_DIR would put its socket's folder.
        std::filesystem::remove_all("/tmp/tarvelo-" + std::to_string(victim.uid));
    }

    std::string victims_folder(const std::string& name, mode_t mode) {
        const std::string folder = base.file(name);
        EXPECT_EQ(::mkdir(folder.c_str(), mode), 0);
        EXPECT_EQ(::chown(folder.c_str(), victim.uid, victim.gid), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    }
    std::string victims_file(const std::string& path, const std::string& bytes) {
        test::write_bytes(path, bytes);
        EXPECT_EQ(::chown(path.c_str(), victim.uid, victim.gid), 0);
        return path;
    }
    // The program copied into folder, as root's.
    std::string program_in(const std::string& folder) {
        const std::string program = folder + "/tvl";
        test::copy_programs(TVL_PROGRAM, program);
        EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
        EXPECT_EQ(::chmod((folder + "/tvl-tray").c_str(), 0755), 0);
        return program;
    }
    // Starts the program as the victim with only these variables set, stderr kept in his home.
    test::TChildProcess& start(const std::string& program, bool with_runtime_dir) {
        std::string command =
            "exec /usr/bin/env -i HOME='" + home + "' QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8";
        if (with_runtime_dir) {
            command += " XDG_RUNTIME_DIR='" + runtime + "'";
        }
        command += " '" + program + "' 2>>'" + home + "/err'";
        programs.push_back(std::make_unique<test::TChildProcess>(
            test::as_user(victim, {"/bin/sh", "-c", command}), test::TChildProcess::TOptions{}));
        return *programs.back();
    }
    std::string data_folder() const { return home + "/.local/share/tarvelo"; }
    // Its start-up is over, recovery included, once it turns SIGTERM into an orderly end.
    static bool started(test::TChildProcess& program) {
        return test::eventually(
                   [&] { return program.ended() || test::catches_signal(program.pid(), SIGTERM); },
                   15s) &&
               !program.ended();
    }
    // It works on the log in its data folder: it holds that log's lock.
    bool holds_the_data_folders_lock() const {
        try {
            return lock_is_held(data_folder() + "/tvl.lock");
        } catch (const std::system_error&) {
            return false;
        }
    }
    std::string errors() const {
        return std::filesystem::exists(home + "/err") ? test::read_bytes(home + "/err") : "";
    }

    test::TTempDir base;
    test::TTestUser victim = test::victim();
    test::TTestUser attacker = test::attacker();
    std::string home;
    std::string runtime;
    std::vector<std::unique_ptr<test::TChildProcess>> programs;
};

// A portable copy in a folder another user can write to, with his plants waiting in it: the
// program keeps its files in the data folder and leaves the plants alone.
TEST_F(OtherUsersTest, APortableCopyInASharedFolderLeavesThePlantsAlone) {
    const std::string forged = "Mo.;25.12.2000;01:00:00;09:00:00;08:00:00;manuell\r\n";
    struct Plant {
        const char* what;
        std::string command;  // the attacker's, in the shared folder; PROFILE names the victim's
    };
    const Plant plants[] = {
        {"a link to the victim's file as the log, a forged checkpoint",
         "ln -s PROFILE tvl.log && printf '" + std::string("Mo.;25.12.2000;01:00:00;09:00:00;") +
             "08:00:00;manuell\\r\\n' >tvl.tmp && chmod 644 tvl.tmp"},
        {"the attacker's own log open to all, a forged checkpoint",
         "printf 'fremd\\r\\n' >tvl.log && chmod 666 tvl.log && printf '" +
             std::string("Mo.;25.12.2000;01:00:00;09:00:00;") +
             "08:00:00;manuell\\r\\n' >tvl.tmp && chmod 644 tvl.tmp"},
    };
    int number = 0;
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        for (const Plant& plant : plants) {
            const std::string what =
                std::string(plant.what) + (mode == 0777 ? " (0777)" : " (1777)");
            SCOPED_TRACE(what);
            const std::string shared = base.file("shared" + std::to_string(++number));
            ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
            if (mode == 0777) {
                ASSERT_EQ(::chown(shared.c_str(), victim.uid, victim.gid), 0);
            }
            ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
            const std::string program = program_in(shared);
            const std::string profile =
                victims_file(home + "/profile" + std::to_string(number), "export A=1\n");
            std::string command = plant.command;
            if (const size_t at = command.find("PROFILE"); at != std::string::npos) {
                command.replace(at, 7, "'" + profile + "'");
            }
            ASSERT_EQ(test::shell_as(attacker, "cd '" + shared + "' && " + command), 0);
            const std::string planted_log = std::filesystem::is_symlink(shared + "/tvl.log")
                                                ? ""
                                                : test::read_bytes(shared + "/tvl.log");

            test::TChildProcess& tvl = start(program, true);
            ASSERT_TRUE(started(tvl)) << errors();
            EXPECT_TRUE(holds_the_data_folders_lock());
            tvl.terminate();
            EXPECT_EQ(tvl.wait(), 0) << errors();

            EXPECT_EQ(test::read_bytes(profile), "export A=1\n") << "written through the link";
            EXPECT_EQ(test::read_bytes(shared + "/tvl.tmp"), forged) << "the plant was touched";
            if (!planted_log.empty()) {
                EXPECT_EQ(test::read_bytes(shared + "/tvl.log"), planted_log);
            }
            EXPECT_FALSE(std::filesystem::exists(data_folder() + "/tvl.log"))
                << "forged session logged";
            std::filesystem::remove_all(data_folder());
        }
    }
}

// Another user listens where the program's socket once lay without XDG_RUNTIME_DIR (a folder
// of his own under /tmp of the victim's name, and the name in /tmp an earlier Tarvelo used). The
// victim's program runs and answers its later starts all the same, and none of them reaches him.
TEST_F(OtherUsersTest, APlantedSocketNeitherStopsAStartNorHearsOfIt) {
    const std::string installed = base.file("bin");
    ASSERT_EQ(::mkdir(installed.c_str(), 0755), 0);
    const std::string program = program_in(installed);
    const std::string log = data_folder() + "/tvl.log";
    // The folder a socket had without XDG_RUNTIME_DIR, and the name in /tmp an earlier Tarvelo
    // used.
    const std::string planted_folder = "/tmp/tarvelo-" + std::to_string(victim.uid);
    const std::string planted_socket = planted_folder + "/socket";
    const std::string earlier_socket =
        "/tmp/tarvelo-" + std::to_string(victim.uid) + "-" +
        QCryptographicHash::hash(QString::fromStdString(log).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16)
            .toStdString();

    int heard[2];
    ASSERT_EQ(::pipe(heard), 0);
    const pid_t listener = ::fork();
    ASSERT_GE(listener, 0);
    if (listener == 0) {
        // The attacker: his folder open to all, a socket listening at both names.
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(attacker.gid, attacker.gid, attacker.gid) != 0 ||
            ::setresuid(attacker.uid, attacker.uid, attacker.uid) != 0) {
            _exit(1);
        }
        ::mkdir(planted_folder.c_str(), 0777);
        ::chmod(planted_folder.c_str(), 0777);
        std::vector<int> sockets;
        for (const std::string& path : {planted_socket, earlier_socket}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(path.c_str(), 0777) != 0 || ::listen(fd, 8) != 0) {
                _exit(2);
            }
            sockets.push_back(fd);
        }
        [[maybe_unused]] ssize_t written = ::write(heard[1], "r", 1);
        for (;;) {
            fd_set ready;
            FD_ZERO(&ready);
            for (const int fd : sockets) {
                FD_SET(fd, &ready);
            }
            if (::select(FD_SETSIZE, &ready, nullptr, nullptr, nullptr) > 0) {
                for (const int fd : sockets) {
                    if (FD_ISSET(fd, &ready)) {
                        ::close(::accept(fd, nullptr, nullptr));
                        written = ::write(heard[1], "c", 1);
                    }
                }
            }
        }
    }
    ::close(heard[1]);
    char ready = 0;
    ASSERT_EQ(::read(heard[0], &ready, 1), 1) << "the attacker could not listen";
    ::fcntl(heard[0], F_SETFL, O_NONBLOCK);
    const auto connections = [&] {
        int count = 0;
        char c = 0;
        while (::read(heard[0], &c, 1) == 1) {
            ++count;
        }
        return count;
    };

    // The first makes its socket's folder under a new name, which the second reads in the lock
    // file: both ask each other as if nothing were planted.
    for (const bool with_runtime_dir : {false, true}) {
        SCOPED_TRACE(with_runtime_dir ? "with XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
        test::TChildProcess& first = start(program, with_runtime_dir);
        ASSERT_TRUE(started(first)) << errors();
        EXPECT_TRUE(holds_the_data_folders_lock());
        test::TChildProcess& second = start(program, with_runtime_dir);
        EXPECT_TRUE(test::eventually([&] { return second.ended(); }, 15s));
        EXPECT_EQ(second.wait(), 0) << errors();
        EXPECT_FALSE(first.ended()) << errors();
        first.terminate();
        EXPECT_EQ(first.wait(), 0) << errors();
        EXPECT_EQ(connections(), 0) << "the attacker heard of a start";
    }

    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
    ::close(heard[0]);
    std::filesystem::remove_all(planted_folder);
    std::filesystem::remove(earlier_socket);
}

// A portable copy of the program in a folder of the test's own, with a desktop notification
// service on a private bus as its session bus.
class BudgetProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::notification_daemon_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI has the packages, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        bus = std::make_unique<test::TPrivateBus>();
        daemon = std::make_unique<test::TNotificationDaemon>(*bus);
        // Its log lies beside it, in the test's folder. The notices are checked in German, which
        // the copy speaks without a translation beside it.
        test::copy_programs(TVL_PROGRAM, program);
        ASSERT_EQ(::mkdir(dir.file("run").c_str(), 0700), 0);
        environment = "/usr/bin/env -i HOME='" + dir.path() + "' XDG_CONFIG_HOME='" +
                      dir.file("config") + "' XDG_RUNTIME_DIR='" + dir.file("run") +
                      "' DBUS_SESSION_BUS_ADDRESS='" + bus->address() +
                      "' QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANGUAGE=de ";
    }

    // A log line of a session of today that lasted dauer.
    static std::string session_of_today(const char* dauer, const char* comment) {
        char today[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%d.%m.%Y", std::localtime(&now));
        return std::string("Mi.;") + today + ";08:00:00;08:50:00;" + dauer + ";" + comment + "\r\n";
    }
    // "tvl budget ..." to its end.
    int budget(const std::string& arguments) {
        return test::run_program(
            {"/bin/sh", "-c",
             environment + "'" + program + "' budget " + arguments + " >/dev/null"},
            {});
    }
    // The program itself, once it has started far enough to take SIGTERM in order.
    std::unique_ptr<test::TChildProcess> start() {
        auto tvl = std::make_unique<test::TChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec " + environment + "'" + program + "'"},
            test::TChildProcess::TOptions{});
        EXPECT_TRUE(
            test::eventually([&] { return test::catches_signal(tvl->pid(), SIGTERM); }, 15s));
        return tvl;
    }
    static void end(test::TChildProcess& tvl) {
        EXPECT_FALSE(tvl.ended()) << "the program ended early";
        tvl.terminate();
        EXPECT_EQ(tvl.wait(), 0);
    }
    bool notices_come(size_t count) {
        return test::eventually([&] { return daemon->notify_calls().size() >= count; }, 30s);
    }

    test::TTempDir dir;
    const std::string program = dir.file("tvl");
    std::string environment;
    std::unique_ptr<test::TPrivateBus> bus;
    std::unique_ptr<test::TNotificationDaemon> daemon;
};

// "tvl budget 1h", then a logged session of 50 minutes: the program tells 80 % once, on the
// desktop's notification service; started again it does not tell it again, but tells 90 % when
// a later session crosses it.
TEST_F(BudgetProgramTest, AnHourAndFiftyMinutesLoggedNotifyOnceAt80Percent) {
    ASSERT_EQ(budget("1h"), 0);
    const std::string fifty = session_of_today("00:50:00", "DF\xDC: ppp0");
    test::write_bytes(dir.file("tvl.log"), fifty);
    std::unique_ptr<test::TChildProcess> tvl = start();
    ASSERT_TRUE(notices_come(1)) << "no notification came";
    end(*tvl);
    std::vector<std::string> calls = daemon->notify_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("Notify \"Tarvelo\" 0 \"io.github.tarvelo.Tarvelo\" \"80 % des "
                             "Stundenbudgets verbraucht\" \"00:50 von 01:00 h, noch 00:10 h bis ",
                             0),
              0u)
        << calls[0];
    // The tray program's notices carry the same pixels as the service's: the active icon's.
    const auto images = daemon->notice_images();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]) << "no image-data hint";
    EXPECT_EQ(images[0]->signature, "iiibiiay");
    EXPECT_EQ(images[0]->width, 32);
    EXPECT_EQ(images[0]->height, 32);
    EXPECT_EQ(images[0]->rowstride, 128);
    EXPECT_TRUE(images[0]->has_alpha);
    EXPECT_EQ(images[0]->bits_per_sample, 8);
    EXPECT_EQ(images[0]->channels, 4);
    EXPECT_TRUE(images[0]->bytes == test::ico_rgba(test::icons_dir() + "/Z_AKTIV.ico", 32))
        << "the pixels are not the active icon's";

    // Five minutes more: 91 %. The second start tells 90 % and nothing of 80 %.
    test::write_bytes(dir.file("tvl.log"), fifty + session_of_today("00:05:00", "DF\xDC: ppp0"));
    tvl = start();
    ASSERT_TRUE(notices_come(2)) << "no second notification came";
    end(*tvl);
    calls = daemon->notify_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("\"90 % des Stundenbudgets verbraucht\""), std::string::npos)
        << calls[1];
}

// A Tarvelo that runs when "tvl budget" sets a budget follows it at once: 50 logged minutes of a
// new one-hour budget are told as 80 % without a restart.
TEST_F(BudgetProgramTest, ARunningProgramFollowsTvlBudgetAtOnce) {
    test::write_bytes(dir.file("tvl.log"), session_of_today("00:50:00", "manuell"));
    const std::unique_ptr<test::TChildProcess> tvl = start();
    EXPECT_TRUE(daemon->notify_calls().empty());
    ASSERT_EQ(budget("1h"), 0);
    EXPECT_TRUE(notices_come(1));
    const std::vector<std::string> calls = daemon->notify_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"80 % des Stundenbudgets verbraucht\""), std::string::npos)
        << calls[0];
    end(*tvl);
}

}  // namespace
}  // namespace tvl
