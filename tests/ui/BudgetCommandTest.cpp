// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BudgetCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Fakes.h"
#include "TempDir.h"
#include "platform/SettingsFile.h"

namespace tvl {
namespace {

using test::read_bytes;
using test::write_bytes;

// Runs the budget command in-process against a temporary folder, a settable clock and string
// streams, then checks its exit status, both outputs and the files it leaves. The fixture's run()
// turns plain strings into the command's argument list and returns a TRun. State passes between
// runs through the settings file and the log under the temporary folder, so within a test the
// order of runs and file writes matters: a later run sees the budget an earlier one stored.
struct TRun {
    // No test expects -1, so a status that was never assigned cannot pass for a result.
    int status = -1;
    std::string out;
    std::string err;
};

class BudgetCommandTest : public testing::Test {
protected:
    // Noon on 20.12.2026 decides which cycle is current and how many whole days of it have passed;
    // moving it changes the dates and the projection expected below.
    void SetUp() override { clock.set(2026, 12, 20, 12, 0, 0); }

    // The list opens with "tvl budget" as one single element, and the given arguments follow it.
    // Each call has fresh streams, so out and err hold the text of that run alone.
    TRun run(const std::vector<std::string>& arguments) {
        QStringList list{QStringLiteral("tvl budget")};
        for (const std::string& argument : arguments) {
            list.append(QString::fromStdString(argument));
        }
        std::ostringstream out;
        std::ostringstream err;
        TRun result;
        result.status =
            run_budget(list, {dir.file("bin/tvl"), location, folders, settings, clock}, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }
    std::string settings_file() const { return dir.file("config/tarvelo/tarvelo.conf"); }
    std::string log_path() const { return dir.file("data/tarvelo/tvl.log"); }

    // Must stay the first member: folders and location call dir.file() in their initialisers, and
    // members are initialised in the order of their declaration.
    test::TTempDir dir;
    TUserFolders folders{dir.file("data"), dir.file("home"), dir.file("config")};
    TLogLocation location{dir.file("data/tarvelo/tvl"), dir.file("data/tarvelo")};
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
};

TEST_F(BudgetCommandTest, SetsTheBudgetBesideTheOtherSettingsAndTakesItAway) {
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    // Three things a rewrite could lose: a key before any section, another key of the budget
    // section, and a foreign section.
    write_bytes(settings_file(), "ignore=wg*, tailscale*\n[budget]\nwarn=50,100\n[other]\nkey=7\n");

    // The inode number tells a replaced file from one rewritten in place, which would keep its
    // number.
    struct stat before {};
    ASSERT_EQ(::stat(settings_file().c_str(), &before), 0);
    // A decimal comma is read: 40,5 h is 40.5 * 3600 = 145800 seconds. The patterns hold a comma,
    // a backslash and a quote, the characters most easily lost or split when a list is written to
    // the file and read back.
    const TRun set = run({"40,5h", "--cycle-start", "15", "--connection", "Firma*", "--connection",
                          "a, b", "--connection", "x\\*\"y"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err, "");
    EXPECT_NE(set.out.find("Verbraucht: 00:00 von 40:30 h (0 %)"), std::string::npos) << set.out;
    // What Qt's writer put there reads back as it was given, and the rest stays.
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
    // A number without a unit counts as hours.
    EXPECT_EQ(configured_budget(settings_file()).settings,
              (TBudgetSettings{12 * 3600, 15, {"Firma*", "a, b", "x\\*\"y"}, {50, 100}}));

    const TRun off = run({"off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("Kein Stundenbudget gesetzt"), std::string::npos) << off.out;
    const TBudgetSettings left = configured_budget(settings_file()).settings;
    // Zero seconds stands for no budget, yet '0' as an argument is refused in the next test.
    EXPECT_EQ(left.seconds, 0);
    EXPECT_EQ(left.cycle_start, 15);  // the cycles of "tvl report --by cycle" stay
}

TEST_F(BudgetCommandTest, ABadValueSaysWhatInOneLineAndChangesNothing) {
    struct TCase {
        std::vector<std::string> arguments;
        const char* file;  // the settings file before
        // Sought anywhere in the error output; the last case leaves out "tvl: ", so it does not
        // check what comes before its message.
        const char* err;
    };
    const TCase cases[] = {
        {{"40x"}, "", "tvl: Ung\xC3\xBCltiges Stundenbudget '40x'"},
        {{"0"}, "", "tvl: Ung\xC3\xBCltiges Stundenbudget '0'"},
        {{"40", "--cycle-start", "29"}, "", "tvl: Ung\xC3\xBCltiger Zyklusbeginn '29'"},
        {{"--cycle-start", "x"}, "[budget]\nhours=40\n", "tvl: Ung\xC3\xBCltiger Zyklusbeginn 'x'"},
        {{"40", "--connection", " "}, "", "tvl: Ung\xC3\xBCltiges Verbindungsmuster ' '"},
        // The file's own bad value stops the change too: the section would stay unreadable.
        {{"40"}, "[budget]\nwarn=80,eighty\n", "Ung\xC3\xBCltige Warnschwellen '80,eighty'"},
    };
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    for (const TCase& c : cases) {
        // Needs at least one argument in every case, as front() of an empty vector is undefined.
        SCOPED_TRACE(c.arguments.front());
        // The leading comment line makes the byte comparison below catch even a rewrite that keeps
        // all values but drops comments.
        write_bytes(settings_file(), std::string("; kept as it is\n") + c.file);
        const std::string before = read_bytes(settings_file());
        const TRun bad = run(c.arguments);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(c.err), std::string::npos) << bad.err;
        // Exactly one line break: no usage text follows the message.
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_EQ(read_bytes(settings_file()), before);
    }
}

TEST_F(BudgetCommandTest, ShowsTheCycleTheUseAndTheProjection) {
    EXPECT_EQ(run({}).out, "Kein Stundenbudget gesetzt; tvl budget 40h setzt eines.\n");
    EXPECT_EQ(run({"--format", "json"}).out, "null\n");

    std::filesystem::create_directories(dir.file("data/tarvelo"));
    // Only two of these count later: the first lies before the cycle that begins on the 15th, and
    // "Hotspot" matches neither pattern. That leaves 3 h + 1 h = 4 h.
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
    // The same figures in seconds: 36000 - 14400 = 21600 left. Dates are in ISO form here.
    EXPECT_EQ(run({"--format", "json"}).out,
              "{\"budget\":36000,\"used\":14400,\"left\":21600,\"percent\":40,"
              "\"cycle_start\":\"2026-12-15\",\"cycle_end\":\"2027-01-14\","
              "\"runs_out\":\"2026-12-27\",\"projection\":\"runs_out\"}\n");

    // The elapsed time is a word. A log that cannot be read gives status 1, where a bad value
    // gives 2.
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
    // The run that sets the budget also shows the use, so the log is already read here.
    const TRun set = run({"10"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("Verbraucht: 01:00 von 10:00 h (10 %)\n"), std::string::npos) << set.out;
    EXPECT_EQ(set.err, "");

    // The same session twice counts twice: 2 h of 10 h.
    write_bytes(log_path(), session + " \t\r\n\t\r\n" + session);
    EXPECT_NE(run({}).out.find("Verbraucht: 02:00 von 10:00 h (20 %)\n"), std::string::npos);

    write_bytes(log_path(), session + "  \r\nDi.;2\x01.12.2026;10:00:00;11:00:00;01:00:00;x\r\n");
    const TRun unreadable = run({});
    EXPECT_EQ(unreadable.status, 1);
    // The good first session must not lead to a partial result.
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "tvl: Zeile 3: '2\\x01.12.2026' ist kein g\xC3\xBCltiges Datum\n");
}

}  // namespace
}  // namespace tvl
