// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef TVL_HAVE_QT
#include <QSettings>
#endif
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Fakes.h"
#include "TempDir.h"
#include "platform/SettingsFile.h"

namespace tvl {
namespace {

using test::read_bytes;
using test::write_bytes;

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

class BudgetCommandTest : public testing::Test {
protected:
    void SetUp() override { clock.set(2026, 12, 20, 12, 0, 0); }

    TRun run(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        TRun result;
        TCommandLineContext context{dir.file("bin/tvl"), location, folders, settings, clock};
        context.system_settings_file = system_settings_file();
        context.system_log_file = dir.file("var/tarvelo.log");
        context.may_change_system = root;
        result.status = run_budget(arguments, "tvl budget", context, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }
    std::string settings_file() const { return dir.file("config/tarvelo/tarvelo.conf"); }
    std::string system_settings_file() const { return dir.file("etc/tarvelo.conf"); }
    std::string log_path() const { return dir.file("data/tarvelo/tvl.log"); }

    test::TTempDir dir;
    TUserFolders folders{dir.file("data"), dir.file("home"), dir.file("config")};
    TLogLocation location{dir.file("data/tarvelo/tvl"), dir.file("data/tarvelo")};
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    bool root = false;
};

TEST_F(BudgetCommandTest, SetsTheBudgetBesideTheOtherSettingsAndTakesItAway) {
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    write_bytes(settings_file(), "ignore=wg*, tailscale*\n[budget]\nwarn=50,100\n[other]\nkey=7\n");

    struct stat before {};
    ASSERT_EQ(::stat(settings_file().c_str(), &before), 0);
    const TRun set = run({"40,5h", "--cycle-start", "15", "--connection", "Firma*", "--connection",
                          "a, b", "--connection", "x\\*\"y"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err, "");
    EXPECT_NE(set.out.find("Verbraucht: 00:00 von 40:30 h (0 %)"), std::string::npos) << set.out;
    // What was written reads back as it was given, and the rest stays.
    const TBudgetReading written = configured_budget(settings_file());
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.settings,
              (TBudgetSettings{145800, 15, {"Firma*", "a, b", "x\\*\"y"}, {50, 100}}));
    EXPECT_EQ(configured_ignore(settings_file()), (std::vector<std::string>{"wg*", "tailscale*"}));
    EXPECT_EQ(settings_section(settings_file(), "other").at("key"), "7");
    // Replaced in one step, by a new file put in its place: a reader never sees half of it.
    struct stat after {};
    ASSERT_EQ(::stat(settings_file().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);

    // Only what is given changes.
    EXPECT_EQ(run({"12"}).status, 0);
    EXPECT_EQ(configured_budget(settings_file()).settings,
              (TBudgetSettings{12 * 3600, 15, {"Firma*", "a, b", "x\\*\"y"}, {50, 100}}));

    const TRun off = run({"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("Kein Stundenbudget gesetzt"), std::string::npos) << off.out;
    const TBudgetSettings left = configured_budget(settings_file()).settings;
    EXPECT_EQ(left.seconds, 0);
    EXPECT_EQ(left.cycle_start, 15);  // the cycles of "tvl report --by cycle" stay
}

// The settings as a person keeps them, with the comments the shipped file is made of: "tvl
// budget" changes the values it is given on their lines and nothing else, and says it did.
TEST_F(BudgetCommandTest, CommentsBlankLinesOrderAndUnknownKeysStayByteForByte) {
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    const std::string kept =
        "# Settings of Tarvelo\r\n"
        "#\r\n"
        "#ignore=tailscale*, wg-backup\r\n"
        "\r\n"
        "[budget]\r\n"
        "; per billing cycle\r\n"
        "hours = 40\r\n"
        "later=1\r\n"
        "\r\n"
        "[other]\r\n"
        "hours=7\r\n";
    write_bytes(settings_file(), kept);
    const TRun set = run({"20h"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err, "");
    std::string expected = kept;
    expected.replace(expected.find("hours = 40"), 10, "hours = 20");
    EXPECT_EQ(read_bytes(settings_file()), expected);

    ASSERT_EQ(run({"--cycle-start", "15"}).status, 0);
    expected.replace(expected.find("later=1\r\n"), 9, "later=1\r\ncycle_start=15\r\n");
    EXPECT_EQ(read_bytes(settings_file()), expected);

    ASSERT_EQ(run({"off"}).status, 0);
    expected.erase(expected.find("hours = 20\r\n"), 12);
    EXPECT_EQ(read_bytes(settings_file()), expected);
}

// Patterns alone, without hours: written as given, "@" and all, and counted by them.
TEST_F(BudgetCommandTest, AConnectionPatternAloneIsWrittenAsGivenAndMatches) {
    const TRun alone = run({"--connection", "Firma*"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(read_bytes(settings_file()), "[budget]\nconnections=Firma*\n");
    EXPECT_EQ(configured_budget(settings_file()).settings.connections,
              std::vector<std::string>{"Firma*"});
    EXPECT_EQ(configured_budget(settings_file()).settings.seconds, 0);

    std::filesystem::create_directories(dir.file("data/tarvelo"));
    write_bytes(log_path(),
                "Mi.;16.12.2026;10:00:00;11:00:00;01:00:00;@home\r\n"
                "Do.;17.12.2026;10:00:00;10:30:00;00:30:00;Hotspot\r\n");
    const TRun at = run({"10", "--connection", "@home"});
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(read_bytes(settings_file()), "[budget]\nconnections=@home\nhours=10\n");
    EXPECT_NE(at.out.find("Verbraucht: 01:00 von 10:00 h (10 %)"), std::string::npos) << at.out;
}

#ifdef TVL_HAVE_QT
// What 1.1 wrote with Qt's settings writer, which is the judge of its own format here, reads as
// it was given; "tvl budget" then changes one key of it and the others still read.
TEST_F(BudgetCommandTest, AFileQtsWriterWroteReadsAsItWasGiven) {
    const std::vector<std::string> patterns{"Firma*", "a, b", "x\\*\"y", "@home*", "B\xC3\xBCro;2"};
    {
        QSettings file(QString::fromStdString(settings_file()), QSettings::IniFormat);
        QStringList list;
        for (const std::string& pattern : patterns) {
            list.append(QString::fromStdString(pattern));
        }
        file.setValue(QStringLiteral("ignore"),
                      QStringList{QStringLiteral("@wg"), QStringLiteral("tailscale*")});
        file.beginGroup(QStringLiteral("budget"));
        file.setValue(QStringLiteral("hours"), QStringLiteral("40:30"));
        file.setValue(QStringLiteral("cycle_start"), 15);
        file.setValue(QStringLiteral("connections"), list);
        file.endGroup();
        file.sync();
        ASSERT_EQ(file.status(), QSettings::NoError);
    }
    const TBudgetSettings given{145800, 15, patterns, {80, 90, 100}};
    EXPECT_EQ(configured_budget(settings_file()).settings, given) << read_bytes(settings_file());
    EXPECT_EQ(configured_ignore(settings_file()), (std::vector<std::string>{"@wg", "tailscale*"}));

    ASSERT_EQ(run({"12"}).status, 0);
    TBudgetSettings changed = given;
    changed.seconds = 12 * 3600;
    EXPECT_EQ(configured_budget(settings_file()).settings, changed) << read_bytes(settings_file());
    EXPECT_EQ(configured_ignore(settings_file()), (std::vector<std::string>{"@wg", "tailscale*"}));
}
#endif

// A settings file that is no file to read, or a link to one, is said in one line that names
// it, fails, and stays as it was.
TEST_F(BudgetCommandTest, ASettingsFileThatIsNoRegularFileIsRefusedInOneLine) {
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool link : {false, true}) {
        std::filesystem::remove(settings_file());
        if (link) {
            std::filesystem::create_symlink(fifo, settings_file());
        } else {
            ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);
        }
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"20h"}, std::vector<std::string>{}}) {
            const TRun refused = run(arguments);
            EXPECT_EQ(refused.status, 1) << link;
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(refused.err,
                      "tvl: Die Einstellungen " + settings_file() +
                          " sind keine gew\xC3\xB6hnliche Datei; Tarvelo liest sie nicht\n");
        }
        struct stat info {};
        ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << link;
    }
}

// Two "tvl budget" let go at once, each changing its own key, round after round: neither change
// is lost, and both say they are done.
TEST_F(BudgetCommandTest, TwoRunsAtOnceChangingDifferentKeysBothKeepTheirChange) {
    const std::string program = dir.file("bin/tvl");
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::copy_file(TVL_PROGRAM, program);
    const test::TChildProcess::TOptions options{{{"HOME", dir.file("home")},
                                                 {"XDG_CONFIG_HOME", dir.file("config")},
                                                 {"XDG_RUNTIME_DIR", ""},
                                                 {"LC_ALL", "C.UTF-8"}},
                                                {},
                                                true};
    constexpr int kRounds = 60;
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string day = std::to_string(round % 28 + 1);
        const std::string pattern = "Firma" + std::to_string(round);
        auto first = std::make_unique<test::TChildProcess>(
            std::vector<std::string>{program, "budget", "--cycle-start", day}, options);
        auto second = std::make_unique<test::TChildProcess>(
            std::vector<std::string>{program, "budget", "--connection", pattern}, options);
        ASSERT_EQ(first->wait(), 0) << round;
        ASSERT_EQ(second->wait(), 0) << round;
        const TBudgetSettings now = configured_budget(settings_file()).settings;
        if (now.cycle_start != std::stoi(day) || now.connections != std::vector{pattern}) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "a change lost in " << lost << " of " << kRounds << " rounds";
}

TEST_F(BudgetCommandTest, ABadValueSaysWhatInOneLineAndChangesNothing) {
    struct TCase {
        std::vector<std::string> arguments;
        const char* file;  // the settings file before
        const char* err;
    };
    const TCase cases[] = {
        {{"40x"}, "", "tvl: Ung\xC3\xBCltiges Stundenbudget '40x'"},
        {{"0"}, "", "tvl: Ung\xC3\xBCltiges Stundenbudget '0'"},
        {{"40", "--cycle-start", "29"}, "", "tvl: Ung\xC3\xBCltiger Zyklusbeginn '29'"},
        {{"--cycle-start", "x"}, "[budget]\nhours=40\n", "tvl: Ung\xC3\xBCltiger Zyklusbeginn 'x'"},
        {{"40", "--connection", " "}, "", "tvl: Ung\xC3\xBCltiges Verbindungsmuster ' '"},
        // A line end would make a key of its own in the file.
        {{"40", "--connection", "a\nhours=1"},
         "",
         "tvl: Ung\xC3\xBCltiges Verbindungsmuster 'a\\x0Ahours=1'"},
        // The file's own bad value stops the change too: the section would stay unreadable.
        {{"40"}, "[budget]\nwarn=80,eighty\n", "Ung\xC3\xBCltige Warnschwellen '80,eighty'"},
    };
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        write_bytes(settings_file(), std::string("; kept as it is\n") + c.file);
        const std::string before = read_bytes(settings_file());
        const TRun bad = run(c.arguments);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(c.err), std::string::npos) << bad.err;
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_EQ(read_bytes(settings_file()), before);
    }
}

TEST_F(BudgetCommandTest, ShowsTheCycleTheUseAndTheProjection) {
    EXPECT_EQ(run({}).out, "Kein Stundenbudget gesetzt; tvl budget 40h setzt eines.\n");
    EXPECT_EQ(run({"--format", "json"}).out, "null\n");

    std::filesystem::create_directories(dir.file("data/tarvelo"));
    write_bytes(log_path(),
                "So.;14.12.2026;10:00:00;11:00:00;01:00:00;Firma VPN\r\n"
                "Di.;15.12.2026;10:00:00;13:00:00;03:00:00;Firma VPN\r\n"
                "Mi.;16.12.2026;10:00:00;11:00:00;01:00:00;manuell\r\n"
                "Do.;17.12.2026;10:00:00;10:30:00;00:30:00;Hotspot\r\n");
    ASSERT_EQ(
        run({"10", "--cycle-start", "15", "--connection", "Firma*", "--connection", "manuell"})
            .status,
        0);
    // 4 h in 5 whole days: at that pace the 10th hour goes on the cycle's 13th day.
    EXPECT_EQ(run({}).out,
              "Zyklus: 15.12.2026 bis 14.01.2027\n"
              "Verbraucht: 04:00 von 10:00 h (40 %)\n"
              "\xC3\x9C"
              "brig: 06:00 h\n"
              "Prognose: aufgebraucht am 27.12.2026\n");
    EXPECT_EQ(run({"--format", "json"}).out,
              "{\"budget\":36000,\"used\":14400,\"left\":21600,\"percent\":40,"
              "\"cycle_start\":\"2026-12-15\",\"cycle_end\":\"2027-01-14\","
              "\"runs_out\":\"2026-12-27\",\"projection\":\"runs_out\"}\n");

    write_bytes(log_path(), "Di.;15.12.2026;10:00:00;13:00:00;drei;Firma VPN\r\n");
    const TRun unreadable = run({});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("drei"), std::string::npos) << unreadable.err;
}

// Lines of blanks and tabs hold no session; a line that does not read is named by its number and
// its text, its control characters shown.
TEST_F(BudgetCommandTest, PassesOverLinesOfBlanksAndNamesALineThatDoesNotRead) {
    std::filesystem::create_directories(dir.file("data/tarvelo"));
    const std::string session = "Mo.;20.12.2026;10:00:00;11:00:00;01:00:00;manuell\r\n";
    write_bytes(log_path(), session + "  \r\n");
    const TRun set = run({"10"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("Verbraucht: 01:00 von 10:00 h (10 %)\n"), std::string::npos) << set.out;
    EXPECT_EQ(set.err, "");

    write_bytes(log_path(), session + " \t\r\n\t\r\n" + session);
    EXPECT_NE(run({}).out.find("Verbraucht: 02:00 von 10:00 h (20 %)\n"), std::string::npos);

    write_bytes(log_path(), session + "  \r\nDi.;2\x01.12.2026;10:00:00;11:00:00;01:00:00;x\r\n");
    const TRun unreadable = run({});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err,
              "tvl: Zeile 3 \xE2\x80\x9E"
              "Di.;2\\x01.12.2026;10:00:00;11:00:00;01:00:00;x\xE2\x80\x9C: "
              "'2\\x01.12.2026' ist kein g\xC3\xBCltiges Datum\n");
}

// --system works on the system service's settings and log, --config on a settings file named;
// only root changes the system's, and anyone else is told so before anything is touched.
TEST_F(BudgetCommandTest, SystemAndConfigNameTheFileAndOnlyRootChangesTheSystems) {
    std::filesystem::create_directories(dir.file("etc"));
    std::filesystem::create_directories(dir.file("var"));
    const std::string shipped = "# Settings of tarvelo-system.service\n#[budget]\n#hours=40\n";
    write_bytes(system_settings_file(), shipped);
    // The service reads it as its own user: the file keeps its mode when root changes it.
    ASSERT_EQ(::chmod(system_settings_file().c_str(), 0644), 0);
    write_bytes(dir.file("var/tarvelo.log"), "Mo.;14.12.2026;10:00:00;13:00:00;03:00:00;wwan0\r\n");

    const TRun refused = run({"--system", "40h"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tvl: Das Budget des Systemdienstes in " + system_settings_file() +
                               " \xC3\xA4ndert nur root: sudo tvl budget --system ...\n");
    EXPECT_EQ(read_bytes(system_settings_file()), shipped);
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "the user's own stays untouched";
    // Showing it is anyone's.
    const TRun none = run({"--system"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "Kein Stundenbudget gesetzt; tvl budget 40h setzt eines.\n");

    root = true;
    const TRun set = run({"--system", "10", "--cycle-start", "14"});
    EXPECT_EQ(set.status, 0) << set.err;
    // Counted on the system's log, and written below the shipped comments.
    EXPECT_NE(set.out.find("Verbraucht: 03:00 von 10:00 h (30 %)"), std::string::npos) << set.out;
    EXPECT_EQ(read_bytes(system_settings_file()),
              shipped + "\n[budget]\nhours=10\ncycle_start=14\n");
    struct stat mode {};
    ASSERT_EQ(::stat(system_settings_file().c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 07777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    root = false;
    EXPECT_NE(run({"--system", "--format", "json"}).out.find("\"used\":10800,"), std::string::npos);

    // Another settings file, the user's own log.
    const std::string other = dir.file("other.conf");
    const TRun config = run({"--config", other, "20h"});
    EXPECT_EQ(config.status, 0) << config.err;
    EXPECT_EQ(read_bytes(other), "[budget]\nhours=20\n");
    EXPECT_NE(config.out.find("Verbraucht: 00:00 von 20:00 h"), std::string::npos) << config.out;

    const TRun both = run({"--system", "--config", other, "5"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err.rfind("tvl: --system und --config gehen nicht zusammen.\nAufruf: ", 0), 0u)
        << both.err;
    EXPECT_EQ(read_bytes(other), "[budget]\nhours=20\n");
}

}  // namespace
}  // namespace tvl
