// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Fakes.h"
#include "TempDir.h"
#include "cli/Commands.h"
#include "log/LogEintrag.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "platform/Version.h"

namespace tvl {
namespace {

using test::read_bytes;
using test::write_bytes;

// What one run of the command line leaves behind: the parsed answer and the text of the two
// streams, kept apart so that a test can say which stream a message went to.
struct TAnswer {
    // Its exit_status is empty when the command line asked for nothing that ends the run; the
    // program then goes on to start, with the patterns gathered in ignore.
    TCommandLineAnswer answer;
    std::string out;
    std::string err;
};

// Each test gets a temporary directory of its own, in which the user's folders, the log and the
// system service's files are laid out. Nothing is created there beforehand, so a test makes the
// folders it writes to, and one that makes none sees a user without log or settings.
class CommandLineTest : public testing::Test {
protected:
    // Runs the command line inside the test process, with string streams in place of the terminal.
    // "tvl" goes in front as the program's own name, so tests pass just what a user types after
    // it. The context is built anew on each call, which lets a test change folders, or a file,
    // between two calls and have the next one see it.
    TAnswer answer(const std::vector<std::string>& arguments) {
        std::vector<std::string> list{"tvl"};
        list.insert(list.end(), arguments.begin(), arguments.end());
        std::ostringstream out;
        std::ostringstream err;
        TAnswer result;
        TCommandLineContext context{dir.file("bin/tvl"), location, folders, settings, clock};
        // The system service's two files lie in the temporary directory as well, so "--system"
        // reads what a test wrote there and not the machine's own.
        context.system_settings_file = dir.file("etc/tarvelo.conf");
        context.system_log_file = dir.file("var/tarvelo.log");
        result.answer = answer_command_line(list, context, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }
    // Has to agree with location below, whose first path is the same without the ".log" that the
    // program adds.
    std::string log_path() const { return dir.file("data/tarvelo/tvl.log"); }
    // Built from the directory and not from folders, so it keeps naming the first config folder
    // after a test has pointed folders.xdg_config_home elsewhere.
    std::string autostart_path() const {
        return dir.file("config/autostart/io.github.tarvelo.Tarvelo.desktop");
    }

    // Has to stay the first member: the initializers of folders and location call dir.file(), and
    // members are initialized in the order they are declared.
    test::TTempDir dir;
    TUserFolders folders{dir.file("data"), dir.file("home"), dir.file("config")};
    TLogLocation location{dir.file("data/tarvelo/tvl"), dir.file("data/tarvelo")};
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
};

TEST_F(CommandLineTest, AnswersItselfOrLetsTheProgramRun) {
    // out_holds may stand anywhere in the output, while err_starts has to open the error text.
    // Usage errors are followed by the usage text, so the table pins their first lines and leaves
    // the rest open.
    struct TCase {
        std::vector<std::string> arguments;
        // Without a value, the command line must not end the program: the case with no arguments
        // expects this.
        std::optional<int> status;
        std::string out_holds;
        std::string err_starts;
    };
    const TCase cases[] = {
        {{"--version"}, 0, "Tarvelo " TVL_VERSION "\n", ""},
        // The two paths in use, so a user finds the log.
        {{"--help"}, 0, "Log: " + dir.file("data/tarvelo/tvl.log"), ""},
        {{"--help"}, 0, "fpunkt: " + dir.file("data/tarvelo/tvl.tmp"), ""},
        {{"--minimized"}, 2, "", "tvl: Unbekannte Option 'minimized'.\nAufruf: "},
        {{"start"}, 2, "", "tvl: Unbekanntes Argument 'start'.\nAufruf: "},
        {{"--autostart", "maybe"}, 2, "", "tvl: --autostart nimmt on oder off"},
        {{"--ignore"}, 2, "", "tvl: Nach '--ignore' fehlt der Wert.\nAufruf: "},
        {{"report", "--by", "fortnight"}, 2, "", "tvl: Unbekannte Gruppe 'fortnight'.\nAufruf: "},
        {{"report", "--format", "xml"}, 2, "", "tvl: Unbekannte Form 'xml'."},
        {{"report", "--from", "2026-02-30"}, 2, "", "tvl: --from ist kein Datum"},
        {{"report", "--to", "16.12.2026"}, 2, "", "tvl: --to ist kein Datum"},
        {{"report", "--verbose"}, 2, "", "tvl: Unbekannte Option 'verbose'."},
        {{"report", "extra"}, 2, "", "tvl: Unbekanntes Argument 'extra'."},
        {{"report", "--from", "2026-03-12", "--to", "2026-03-11"},
         2,
         "",
         "tvl: --from liegt nach --to.\nAufruf: "},
        // The report's options before the word report: where they belong.
        {{"--by", "day", "report"},
         2,
         "",
         "tvl: Unbekannte Option 'by'.\nDie Optionen des Berichts stehen hinter report: tvl "
         "report --by day\nAufruf: "},
        {{"report", "--help"}, 0, "  3  der Bericht, aber Zeilen", ""},
        {{"report", "--help"}, 0, "Beispiel:\n  tvl report --by day", ""},
        {{}, std::nullopt, "", ""},
    };
    for (const TCase& c : cases) {
        const TAnswer got = answer(c.arguments);
        // The last case has no arguments, and front() on an empty vector is undefined, hence the
        // name made up for it.
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments.front();
        // Compares two optionals, so a missing status differs from status 0: a command that
        // printed its answer but let the program run on would fail here.
        EXPECT_EQ(got.answer.exit_status, c.status) << what;
        EXPECT_NE(got.out.find(c.out_holds), std::string::npos) << what << ": " << got.out;
        // rfind with position 0 can match at the very beginning and nowhere else, which makes it a
        // test for a prefix. The tests below use it the same way.
        EXPECT_EQ(got.err.rfind(c.err_starts, 0), 0u) << what << ": " << got.err;
        // A usage error writes to the error stream alone, so a script that reads the output of a
        // mistyped command gets no text it could take for a result.
        if (c.status == 2) {
            EXPECT_TRUE(got.out.empty()) << what;
        }
    }
}

// The two sources are checked apart: first the option, which may be repeated and keeps the order
// given, then the settings file, read directly by configured_ignore.
TEST_F(CommandLineTest, IgnorePatternsComeFromTheCommandLineAndTheSettingsFile) {
    const TAnswer got = answer({"--ignore", "tailscale*", "--ignore", "wg0"});
    EXPECT_FALSE(got.answer.exit_status);
    EXPECT_EQ(got.answer.ignore, (std::vector<std::string>{"tailscale*", "wg0"}));

    struct TCase {
        std::string file;
        std::vector<std::string> patterns;
    };
    // The key counts the same before the first section and under [General]. Commas separate the
    // patterns, the blank after a comma is dropped, and so are the quotes around a value.
    const TCase cases[] = {
        {"ignore=tailscale*, Firmen-VPN\n", {"tailscale*", "Firmen-VPN"}},
        {"ignore=wg0\n", {"wg0"}},
        {"[General]\nignore=\"wg*\"\n", {"wg*"}},
        {"other=1\n", {}},
    };
    for (const TCase& c : cases) {
        // The same file is overwritten in each round, so a pattern kept from an earlier reading
        // would show up in the last case, which expects none.
        write_bytes(dir.file("tarvelo.conf"), c.file);
        EXPECT_EQ(configured_ignore(dir.file("tarvelo.conf")), c.patterns) << c.file;
    }
    // A missing settings file is the ordinary state of a new user and means no patterns, not an
    // error.
    EXPECT_TRUE(configured_ignore(dir.file("missing.conf")).empty());
}

TEST_F(CommandLineTest, AutostartWritesAValidEntryAndRemovesIt) {
    const TAnswer on = answer({"--autostart", "on"});
    EXPECT_EQ(on.answer.exit_status, 0) << on.err;
    const std::string entry = read_bytes(autostart_path());
    // The line ends on both sides make this a match of the whole line: the path stands there with
    // nothing after it. It is expected without quotes, which holds as long as the temporary
    // directory's path has no character that needs them.
    EXPECT_NE(entry.find("\nExec=" + dir.file("bin/tvl") + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // The entry is judged by the desktop's own validator, which must be installed at this path for
    // the test to pass.
    EXPECT_EQ(test::run_program({"/usr/bin/desktop-file-validate", autostart_path()}, {}), 0)
        << entry;

    // Twice on is still one entry; off removes it, and off again is no failure.
    EXPECT_EQ(answer({"--autostart", "on"}).answer.exit_status, 0);
    // Compared byte for byte, so a second "on" may neither append to the entry nor change it.
    EXPECT_EQ(read_bytes(autostart_path()), entry);
    EXPECT_EQ(answer({"--autostart", "off"}).answer.exit_status, 0);
    struct stat info {};
    // A failing stat is the proof that the entry is gone and not merely emptied or switched off
    // inside the file.
    EXPECT_NE(::stat(autostart_path().c_str(), &info), 0);
    EXPECT_EQ(answer({"--autostart", "off"}).answer.exit_status, 0);

    // A config folder under a regular file: a failure that says where.
    write_bytes(dir.file("file"), "");
    // "file" is a regular file, so no folder can be made below it, whoever runs the test. Taking
    // away write permission would not do: root would get past it.
    folders.xdg_config_home = dir.file("file/config");
    const TAnswer failed = answer({"--autostart", "on"});
    EXPECT_EQ(failed.answer.exit_status, 1);
    EXPECT_NE(failed.err.find(dir.file("file/config/autostart")), std::string::npos) << failed.err;
}

// A portable copy in a folder with spaces or quotes still starts itself.
TEST(Autostart, ExecQuotesWhatTheLauncherWouldReadItself) {
    // exec is the complete line with its line end, so nothing may follow the path.
    struct TCase {
        std::string program;
        std::string exec;
    };
    // A blank, a dollar sign or a double quote puts the path in quotes; a percent sign is doubled,
    // because a single one starts a field code in Exec. The last case is escaped twice, once for
    // the quoted argument and once for the entry's string value: the file holds two backslashes
    // before the dollar sign, reading the value leaves one, and unquoting the argument leaves
    // none.
    const TCase cases[] = {
        {"/opt/tvl/tvl", "Exec=/opt/tvl/tvl\n"},
        {"/home/anna/Meine Programme/tvl", "Exec=\"/home/anna/Meine Programme/tvl\"\n"},
        {"/home/anna/100%/tvl", "Exec=/home/anna/100%%/tvl\n"},
        {"/home/anna/$a \"b\"/tvl", "Exec=\"/home/anna/\\\\$a \\\\\"b\\\\\"/tvl\"\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_NE(autostart_entry(c.program).find(c.exec), std::string::npos)
            << autostart_entry(c.program);
    }
}

// Makes a log line with the program's own make_log_entry and log_line, so the tests' logs keep the
// form the program writes. The session starts at 10:00:00 on the given day and lasts the given
// seconds. The comment goes in as Windows-1252 bytes, as in the log: "\xDC" is a capital U umlaut.
// Callers pass dates that exist, as the result of try_encode_date is not looked at.
std::string line(int year, int month, int day, int seconds, const std::string& comment) {
    TDateTime start = 0;
    try_encode_date(year, month, day, start);
    start += encode_time(10, 0, 0, 0);
    // Times count in days, so seconds are divided by the 86400 of a day: 3600 becomes 1/24, and
    // added to 10:00 it gives an end at 11:00.
    const TDateTime elapsed = seconds / 86400.0;
    return log_line(make_log_entry(start, start + elapsed, elapsed, comment,
                                   default_regional_settings())) +
           "\r\n";
}

// The steps build on each other: the log written early on, with its one bad line, is still the
// program's own log when the plain report reads it later. Three statuses are told apart: 0 when
// there was nothing to complain of in the lines, 3 when a report came out but lines were skipped,
// and 1 when the named log could not be read.
TEST_F(CommandLineTest, ReportReadsTheProgramsLogAndNamesSkippedLines) {
    // No log yet: an empty report, a note, and no failure.
    const TAnswer none = answer({"report", "--format", "csv"});
    // A user who has never been online has no log, which is no failure. The note goes to the error
    // stream, so the CSV still begins with its header.
    EXPECT_EQ(none.answer.exit_status, 0);
    EXPECT_EQ(none.err, "tvl: Kein Log: " + log_path() + "\n");
    EXPECT_EQ(none.out.rfind("Zeitraum,Sitzungen,Online,", 0), 0u) << none.out;

    ::mkdir(dir.file("data").c_str(), 0700);
    ::mkdir(dir.file("data/tarvelo").c_str(), 0700);
    // A Datum that does not read, on line 3 after an empty line.
    std::string bad = line(2026, 12, 2, 60, "manuell");
    // The second field begins after the first semicolon and runs to the next one. Its ten
    // characters "02.12.2026" are exchanged for a date in month 13, and the rest of the line stays
    // readable.
    const size_t datum = bad.find(';') + 1;
    bad.replace(datum, bad.find(';', datum) - datum, "31.13.2026");
    write_bytes(log_path(), line(2026, 12, 1, 3600, "DF\xDC: Mobilfunk") + "\r\n" + bad +
                                line(2026, 11, 30, 90, "manuell"));
    const std::string before = read_bytes(log_path());
    const TAnswer month = answer({"report", "--by", "month", "--format", "csv"});
    EXPECT_EQ(month.answer.exit_status, 3);
    EXPECT_EQ(month.err.rfind("Zeile 3 \xE2\x80\x9E", 0), 0u) << month.err;
    EXPECT_EQ(std::count(month.err.begin(), month.err.end(), '\n'), 1) << month.err;
    // The comma after the count closes the number, so exactly one session is expected in each
    // month. The skipped line of 2 December would have made it two in 2026-12.
    EXPECT_NE(month.out.find("\n2026-11,1,"), std::string::npos) << month.out;
    EXPECT_NE(month.out.find("\n2026-12,1,"), std::string::npos) << month.out;
    EXPECT_EQ(read_bytes(log_path()), before) << "the report never writes the log";

    // --connection in UTF-8 finds the Windows-1252 comment; --log reads another file.
    const TAnswer umlaut =
        answer({"report", "--by", "connection", "--connection", "df\xC3\xBC", "--format", "json"});
    // The byte DC of the log comes out as the two UTF-8 bytes C3 9C. The pattern was given with a
    // small u umlaut, so letter case is ignored beyond ASCII too.
    EXPECT_NE(umlaut.out.find("DF\xC3\x9C: Mobilfunk"), std::string::npos) << umlaut.out;
    EXPECT_EQ(umlaut.out.find("manuell"), std::string::npos) << umlaut.out;
    write_bytes(dir.file("other.log"), line(2025, 1, 5, 60, "manuell"));
    const TAnswer other =
        answer({"report", "--by", "year", "--format", "csv", "--log", dir.file("other.log")});
    EXPECT_EQ(other.answer.exit_status, 0) << other.err;
    EXPECT_NE(other.out.find("\n2025,1,"), std::string::npos) << other.out;

    // A NUL in a skipped line is named, not printed: it would cut the line on a terminal.
    std::string nul = line(2026, 12, 3, 60, "manuell");
    // One past the semicolon is the day's first digit, two past it the second, so "03.12.2026"
    // becomes a 0, a NUL and ".12.2026". In the message the NUL has to appear as a backslash and a
    // zero, both in the quoted line and in the quoted date.
    nul[nul.find(';') + 2] = '\0';
    write_bytes(dir.file("nul.log"), nul + line(2026, 12, 4, 60, "manuell"));
    const TAnswer with_nul = answer({"report", "--log", dir.file("nul.log")});
    EXPECT_EQ(with_nul.answer.exit_status, 3);
    EXPECT_EQ(with_nul.err,
              "Zeile 1 \xE2\x80\x9E"
              "Do.;0\\0.12.2026;10:00:00;10:01:00;00:01:00;manuell\xE2\x80\x9C: '0\\0.12.2026' ist "
              "kein g\xC3\xBCltiges Datum\n")
        << testing::PrintToString(with_nul.err);

    // No option at all: a table by month of the program's own log.
    const TAnswer plain = answer({"report"});
    // Status 3 again, as the program's own log still holds the line with month 13.
    EXPECT_EQ(plain.answer.exit_status, 3) << plain.err;
    EXPECT_EQ(plain.out.rfind("Zeitraum  Sitzungen    Online", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("\n2026-11           1  00:01:30"), std::string::npos) << plain.out;
    // The hour of 1 December and the 90 seconds of 30 November: 3600 + 90 = 3690 seconds, or
    // 01:01:30 in two sessions.
    EXPECT_NE(plain.out.find("\nSumme             2  01:01:30"), std::string::npos) << plain.out;

    // --from and --to are year, month, day: 12 March is not 3 December. --connection sees no
    // letter case.
    write_bytes(dir.file("dates.log"), line(2026, 3, 12, 60, "DF\xDC: Mobilfunk") +
                                           line(2026, 12, 3, 120, "DF\xDC: Mobilfunk") +
                                           line(2026, 3, 12, 240, "manuell"));
    struct TFilterCase {
        std::vector<std::string> options;
        std::string sum;  // the CSV's last row
    };
    // The log has 60 and 240 seconds on 12 March and 120 on 3 December. Both bounds include their
    // day: from and to 12 March gives 60 + 240 = 300. "MOBILFUNK" finds the two dial-up sessions,
    // 60 + 120 = 180, and the last case needs both filters to leave just the 120 of December.
    const TFilterCase filters[] = {
        {{"--from", "2026-03-12", "--to", "2026-03-12"}, "Summe,2,00:05:00,300,"},
        {{"--from", "2026-12-03"}, "Summe,1,00:02:00,120,"},
        {{"--to", "2026-03-31"}, "Summe,2,00:05:00,300,"},
        {{"--connection", "MOBILFUNK"}, "Summe,2,00:03:00,180,"},
        {{"--connection", "DF\xC3\x9C: mOBIL", "--from", "2026-04-01"}, "Summe,1,00:02:00,120,"},
    };
    for (const TFilterCase& c : filters) {
        std::vector<std::string> arguments = {"report", "--format", "csv", "--log",
                                              dir.file("dates.log")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TAnswer got = answer(arguments);
        EXPECT_EQ(got.answer.exit_status, 0) << got.err;
        // CSV rows end in CR and LF, unlike the lines of the table form, so the sum is looked for
        // behind both.
        EXPECT_NE(got.out.find("\r\n" + c.sum), std::string::npos)
            << testing::PrintToString(c.options) << "\n"
            << got.out;
    }

    // A log of another kind: the first 20 lines that do not read are named as they come, the
    // rest counted, and the note says which time locale read them.
    std::string foreign;
    // Five lines more than the 20 that are named one by one, so the counting of the rest has
    // something to count.
    for (int i = 0; i < 25; ++i) {
        foreign += "Mon;2026/14/40;10:00:00;10:01:00;00:01:00;manuell\r\n";
    }
    // One readable line follows the 25 foreign ones. It shows that reading goes on after the
    // naming has stopped, and the report at the end must still have its month.
    write_bytes(dir.file("foreign.log"), foreign + line(2026, 3, 12, 60, "manuell"));
    const TAnswer many = answer({"report", "--log", dir.file("foreign.log")});
    EXPECT_EQ(many.answer.exit_status, 3);
    std::vector<std::string> told;
    for (size_t start = 0; start < many.err.size();) {
        const size_t end = many.err.find('\n', start);
        told.push_back(many.err.substr(start, end - start));
        start = end + 1;
    }
    // 20 named lines, one for the 5 left over and one for the note on the time locale make 22. An
    // ASSERT, because the indexes below would otherwise reach past the end.
    ASSERT_EQ(told.size(), 22u) << many.err;
    const std::string foreign_line =
        "\xE2\x80\x9EMon;2026/14/40;10:00:00;10:01:00;00:01:00;manuell\xE2\x80\x9C: '2026/14/40' "
        "ist "
        "kein g\xC3\xBCltiges Datum";
    EXPECT_EQ(told[0], "Zeile 1 " + foreign_line);
    EXPECT_EQ(told[19], "Zeile 20 " + foreign_line);
    EXPECT_EQ(told[20], "... und 5 weitere Zeilen nicht lesbar.");
    // The prefix stops at "LC_TIME=", so the test does not fix the locale's name that follows. The
    // date and time forms in use are checked apart below.
    EXPECT_EQ(told[21].rfind("tvl: Die meisten Zeilen lesen sich nicht mit den Datums- und "
                             "Zeitformen von LC_TIME=",
                             0),
              0u)
        << told[21];
    EXPECT_NE(told[21].find("(dd.MM.yyyy, HH:mm:ss)"), std::string::npos) << told[21];
    EXPECT_NE(many.out.find("\n2026-03           1  00:01:00"), std::string::npos) << many.out;

    // A log that cannot be read: what it is instead, status 1. A device such as /dev/zero
    // would never end.
    const std::pair<std::string, std::string> no_logs[] = {
        {dir.path(), "tvl: '" + dir.path() + "' ist ein Ordner.\n"},
        {"/dev/zero", "tvl: '/dev/zero' ist keine Datei.\n"},
        {"/dev/null", "tvl: '/dev/null' ist keine Datei.\n"},
    };
    for (const auto& [path, message] : no_logs) {
        const TAnswer got = answer({"report", "--log", path});
        // A log named with "--log" that is no regular file is a failure, whereas the program's own
        // log may simply be missing and gives status 0. No report is begun, so the output stays
        // empty.
        EXPECT_EQ(got.answer.exit_status, 1) << path;
        EXPECT_EQ(got.err, message);
        EXPECT_TRUE(got.out.empty()) << path;
    }
    // A file that fails to read (this process's memory from address 0): the I/O error's text.
    const TAnswer broken = answer({"report", "--log", "/proc/self/mem"});
    EXPECT_EQ(broken.answer.exit_status, 1);
    EXPECT_EQ(broken.err, "tvl: /proc/self/mem: I/O-Fehler 31\n");
}

// --by cycle takes the cycle's first day from [budget] of the settings file as it is now; a
// [budget] that does not read stops it, and only it.
TEST_F(CommandLineTest, ReportByCycleTakesItsStartDayFromTheSettingsFile) {
    // The sessions lie at the edges of a cycle starting on the 15th: the last day before it, its
    // first day, and its last day in January. A boundary wrong by one day would move a session to
    // the neighbouring cycle.
    write_bytes(dir.file("cycles.log"), line(2026, 12, 14, 60, "manuell") +
                                            line(2026, 12, 15, 120, "manuell") +
                                            line(2027, 1, 14, 240, "DF\xDC: Mobilfunk"));
    const std::string settings_file = dir.file("config/tarvelo/tarvelo.conf");
    const std::vector<std::string> by_cycle = {
        "report", "--by", "cycle", "--format", "csv", "--log", dir.file("cycles.log")};
    struct TCase {
        std::optional<std::string> file;  // none: no settings file
        std::vector<std::string> rows;    // the CSV's first fields and sessions
    };
    // With no start day configured, cycles are calendar months and December holds two sessions.
    // Day 15 puts 14 December alone in the earlier cycle and the other two in the next. Day 28
    // takes both December sessions into the cycle from 28 November to 27 December and leaves 14
    // January to the one after.
    const TCase cases[] = {
        {std::nullopt, {"2026-12-01..2026-12-31,2,", "2027-01-01..2027-01-31,1,"}},
        {"ignore=wg0\n", {"2026-12-01..2026-12-31,2,", "2027-01-01..2027-01-31,1,"}},
        {"[budget]\nhours=40\ncycle_start=15\n",
         {"2026-11-15..2026-12-14,1,", "2026-12-15..2027-01-14,2,"}},
        {"[budget]\ncycle_start=28\n", {"2026-11-28..2026-12-27,2,", "2026-12-28..2027-01-27,1,"}},
    };
    for (const TCase& c : cases) {
        // Comes before the check for a file, so the case without one really has none. Removing a
        // file that is not there is no error.
        std::filesystem::remove(settings_file);
        if (c.file) {
            std::filesystem::create_directories(dir.file("config/tarvelo"));
            write_bytes(settings_file, *c.file);
        }
        const TAnswer got = answer(by_cycle);
        const std::string what = c.file.value_or("(no file)");
        EXPECT_EQ(got.answer.exit_status, 0) << what << got.err;
        EXPECT_EQ(got.err, "") << what;
        EXPECT_EQ(got.out.rfind("Zeitraum,", 0), 0u) << got.out;
        size_t at = 0;
        for (const std::string& row : c.rows) {
            // The search goes on from the row found before, which checks the order of the cycles
            // along with their counts. After a miss the position is npos, and the rows after it
            // fail as well.
            at = got.out.find("\r\n" + row, at);
            EXPECT_NE(at, std::string::npos) << what << ": " << row << "\n" << got.out;
        }
        // Whatever the cycle, no session may be lost or counted twice: 60 + 120 + 240 = 420
        // seconds, or 00:07:00.
        EXPECT_NE(got.out.find("\r\nSumme,3,00:07:00,"), std::string::npos) << got.out;
    }

    struct TBadCase {
        std::string file;
        std::string value;  // what the line names
    };
    const TBadCase bad[] = {
        {"[budget]\ncycle_start=31\n",
         "Ung\xC3\xBCltiger Zyklusbeginn '31' (erlaubt ist ein Tag von 1 bis 28)\n"},
        // Any value that does not read rejects the whole section, the cycle's day with it.
        {"[budget]\ncycle_start=15\nhours=viel\n",
         "Ung\xC3\xBCltiges Stundenbudget 'viel' (erlaubt sind etwa 40, 40h, 40:30 oder 40,5h)\n"},
    };
    for (const TBadCase& c : bad) {
        // The folder exists by now, made by the loop above.
        write_bytes(settings_file, c.file);
        const TAnswer got = answer(by_cycle);
        // An unreadable [budget] gives status 2 and no output, instead of a report that silently
        // falls back to calendar months and looks right.
        EXPECT_EQ(got.answer.exit_status, 2) << c.file;
        // One line: the file, the section and the value, as the settings' reading words them.
        const std::string start = "tvl: " + settings_file + ", [budget]: ";
        EXPECT_EQ(got.err.rfind(start, 0), 0u) << got.err;
        EXPECT_TRUE(got.err.ends_with(c.value)) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        EXPECT_EQ(got.out, "") << c.file;
        // The other groupings do not read [budget].
        const TAnswer month =
            answer({"report", "--by", "month", "--format", "csv", "--log", dir.file("cycles.log")});
        // The bad settings file is still in place here, so this succeeds because grouping by month
        // has no use for the cycle's day.
        EXPECT_EQ(month.answer.exit_status, 0) << month.err;
        EXPECT_EQ(month.err, "");
        EXPECT_NE(month.out.find("\r\n2026-12,2,"), std::string::npos) << month.out;
    }

    // The help names the grouping and the file its day comes from.
    const TAnswer help = answer({"report", "--help"});
    EXPECT_NE(help.out.find(" cycle.\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("am Tag cycle_start"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  " + settings_file + "\n"), std::string::npos) << help.out;
}

// --system reads the system service's log and takes the cycle from its settings; --config takes
// it from the file named. The user's own settings, with another cycle, are not asked.
TEST_F(CommandLineTest, ReportAndStatusOfTheSystemServiceOrAnotherSettingsFile) {
    std::filesystem::create_directories(dir.file("etc"));
    std::filesystem::create_directories(dir.file("var"));
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    // The three settings files name the days 3, 15 and 28, so the rows of a report show which of
    // them was asked.
    write_bytes(dir.file("config/tarvelo/tarvelo.conf"), "[budget]\ncycle_start=3\n");
    write_bytes(dir.file("etc/tarvelo.conf"), "[budget]\nhours=40\ncycle_start=15\n");
    write_bytes(dir.file("other.conf"), "[budget]\ncycle_start=28\n");
    write_bytes(dir.file("var/tarvelo.log"),
                line(2026, 12, 14, 60, "wwan0") + line(2026, 12, 15, 120, "wwan0"));
    struct TCase {
        std::vector<std::string> options;
        std::vector<std::string> rows;  // the CSV's first fields and sessions, in order
    };
    // "--system" brings both the log and the settings. The other two cases name the log
    // themselves, as the user's own does not exist here. Sessions on 14 and 15 December fall into
    // two cycles for day 15, but into a single one for day 28 or day 3.
    const TCase cases[] = {
        {{"--system"}, {"2026-11-15..2026-12-14,1,", "2026-12-15..2027-01-14,1,"}},
        {{"--config", dir.file("other.conf"), "--log", dir.file("var/tarvelo.log")},
         {"2026-11-28..2026-12-27,2,"}},
        {{"--log", dir.file("var/tarvelo.log")}, {"2026-12-03..2027-01-02,2,"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> arguments{"report", "--by", "cycle", "--format", "csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const TAnswer got = answer(arguments);
        const std::string what = testing::PrintToString(c.options);
        EXPECT_EQ(got.answer.exit_status, 0) << what << got.err;
        EXPECT_EQ(got.err, "") << what;
        size_t at = 0;
        for (const std::string& row : c.rows) {
            at = got.out.find("\r\n" + row, at);
            EXPECT_NE(at, std::string::npos) << what << ": " << row << "\n" << got.out;
        }
    }
    // The system's log with no program holding it: its totals.
    const TAnswer status = answer({"status", "--system", "--format", "json"});
    EXPECT_EQ(status.answer.exit_status, 0) << status.err;
    // The system log's sessions of 60 and 120 seconds. Without "--system" the same command looks
    // at the user's own log, which is missing, and has to arrive at 0.
    EXPECT_NE(status.out.find("\"total\":180"), std::string::npos) << status.out;
    const TAnswer own = answer({"status", "--format", "json"});
    EXPECT_NE(own.out.find("\"total\":0"), std::string::npos) << own.out;

    // Both options choose the settings file, so giving both is a contradiction, and the three
    // commands refuse it with the same words.
    for (const char* command : {"report", "status", "budget"}) {
        const TAnswer both = answer({command, "--system", "--config", dir.file("other.conf")});
        EXPECT_EQ(both.answer.exit_status, 2) << command;
        EXPECT_EQ(both.err.rfind("tvl: --system und --config gehen nicht zusammen.\n", 0), 0u)
            << both.err;
    }
}

// Each command's help names the command and its own options, and the program's help every
// command, in German and in English alike.
TEST_F(CommandLineTest, EachHelpDescribesItsOwnCommandInTheInterfacesLanguage) {
    // holds lists parts that have to appear in the help, lacks parts that must not: words of the
    // other language, which would betray a text left untranslated, or a usage that belongs to
    // another program.
    struct TCase {
        bool english;
        std::vector<std::string> arguments;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    };
    const TCase cases[] = {
        {false,
         {"--help"},
         {"Aufruf: tvl [Optionen] [report] [status] [budget]\n", "\n  status  ", "\n  budget  "},
         {}},
        {true,
         {"--help"},
         {"Usage: tvl [options] [report] [status] [budget]\n", "\n  status  ", "Measures how long"},
         {"Misst"}},
        {false,
         {"budget", "--help"},
         {"Aufruf: tvl budget [Optionen] [stunden|off]\n", "--cycle-start <tag>", "--system"},
         {}},
        {true,
         {"budget", "--help"},
         {"Usage: tvl budget [options] [hours|off]\n", "--cycle-start <day>",
          "The hour budget per billing cycle", "Displays help on commandline options."},
         {"stunden", "Zyklus"}},
        {false,
         {"status", "--help"},
         {"Aufruf: tvl status [Optionen]\n", "--follow", "--format <form>", "--system"},
         {"tvl-service [--log"}},
        {true,
         {"status", "--help"},
         {"Usage: tvl status [options]\n", "The running session", "--format <format>",
          "Example:\n  tvl status\n"},
         {"tvl-service [--log", "Aufruf", "Sitzung"}},
        {true,
         {"report", "--help"},
         {"Usage: tvl report [options]\n", "--chart <file>", "--size <WxH>", "Exit codes:\n"},
         {"Rückgabewerte"}},
    };
    for (const TCase& c : cases) {
        // The language is a setting outside the fixture, so it outlives the test. It is put back
        // to German right after the call and before the checks, as other tests compare German
        // messages.
        use_english_texts(c.english);
        const TAnswer got = answer(c.arguments);
        use_english_texts(false);
        const std::string what = testing::PrintToString(c.arguments) + (c.english ? " en" : " de");
        EXPECT_EQ(got.answer.exit_status, 0) << what;
        EXPECT_EQ(got.err, "") << what;
        for (const std::string& part : c.holds) {
            EXPECT_NE(got.out.find(part), std::string::npos) << what << ": " << part << "\n"
                                                             << got.out;
        }
        for (const std::string& part : c.lacks) {
            EXPECT_EQ(got.out.find(part), std::string::npos) << what << ": " << part << "\n"
                                                             << got.out;
        }
    }
}

}  // namespace
}  // namespace tvl
