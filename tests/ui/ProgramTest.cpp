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
    // What this program does here, not what its forerunner did on Windows 9x.
    EXPECT_NE(help.out.find("Misst, wie lange der Rechner"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Win9x"), std::string::npos) << help.out;

    const TRun unknown = run_tvl({"--minimized"}, {});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err.rfind("tvl: Unknown option 'minimized'.\nUsage: ", 0), 0u) << unknown.err;
}

// Qt's own texts of the command line speak the user's language, by the first of the languages
// the environment names; our own texts are German in any case.
TEST(ProgramTest, QtsCommandLineTextsAreGermanWhereTheUserReadsGerman) {
    struct TCase {
        std::vector<std::string> environment;
        const char* missing_value;
        const char* help_line;
    };
    const TCase cases[] = {
        {{"LANG=de_DE.UTF-8"},
         "tvl: Nach '--ignore' fehlt der Wert.\nAufruf: ",
         "Zeigt Hilfe zu den Kommandozeilenoptionen an."},
        {{"LC_ALL=de_AT.UTF-8"},
         "tvl: Nach '--ignore' fehlt der Wert.\nAufruf: ",
         "Zeigt Hilfe zu den Kommandozeilenoptionen an."},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=en_GB:de"},
         "tvl: Missing value after '--ignore'.\nUsage: ",
         "Displays help on commandline options."},
        {{"LANG=C.UTF-8"},
         "tvl: Missing value after '--ignore'.\nUsage: ",
         "Displays help on commandline options."},
    };
    for (const TCase& c : cases) {
        const std::string what = testing::PrintToString(c.environment);
        const TRun missing = run_tvl({"--ignore"}, c.environment);
        EXPECT_EQ(missing.exit_code, 2) << what;
        EXPECT_EQ(missing.err.rfind(c.missing_value, 0), 0u) << what << ": " << missing.err;
        const TRun help = run_tvl({"report", "--help"}, c.environment);
        EXPECT_NE(help.out.find(c.help_line), std::string::npos) << what << ": " << help.out;
        EXPECT_NE(help.out.find("R\xC3\xBC"
                                "ckgabewerte:"),
                  std::string::npos)
            << help.out;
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
        const TRun run =
            run_tvl({"report", "--by", "day", "--log", dir.file("tvl.log")}, {locales[i]});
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
