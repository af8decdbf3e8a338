// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

#ifndef _WIN32
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tvl {
namespace {

using test::read_bytes;
using test::TTempDir;
using test::write_bytes;

// The folders are handed in as a struct, so the test touches no environment variable. An absolute
// config home is used with /tarvelo added to it; an empty or relative one counts as not given, and
// the path is then built from the home folder, here /home/anna/.config/tarvelo.
TEST(SettingsPlaces, AConfigHomeThatIsNotAbsoluteFallsBackToHomeConfig) {
    struct TCase {
        const char* xdg_config_home;
        const char* folder;
    };
    const TCase cases[] = {
        {"/srv/anna/cfg", "/srv/anna/cfg/tarvelo"},
        {"", "/home/anna/.config/tarvelo"},
        // Relative to whatever folder the program was started in: no place to keep settings.
        {"cfg", "/home/anna/.config/tarvelo"},
        {"./cfg", "/home/anna/.config/tarvelo"},
    };
    for (const TCase& c : cases) {
        const TUserFolders folders{"", "/home/anna", c.xdg_config_home};
        // The settings file and the budget record belong in one folder, so each case holds both
        // against the same expected folder.
        EXPECT_EQ(settings_file_of(folders), std::string(c.folder) + "/tarvelo.conf")
            << c.xdg_config_home;
        EXPECT_EQ(budget_record_file_of(folders), std::string(c.folder) + "/budget-notified")
            << c.xdg_config_home;
    }
}

// The comments and the order a person gave the file, a key set by hand with blanks around "=",
// a key Tarvelo does not know and one in a section it does not read.
constexpr const char* kHandWritten =
    "# Settings of Tarvelo\n"
    "#\n"
    "; old style comment\n"
    "ignore=wg*, tailscale*\n"
    "\n"
    "[budget]\n"
    "# per billing cycle\n"
    "hours = 40\n"
    "future_key=1\n"
    "\n"
    "# the next one is someone else's\n"
    "[other]\n"
    "hours=7\n";

// with_setting works on text alone: the whole old text goes in, the whole new text comes out.
// Whole strings are compared, so a lost blank, comment or line end fails a case even where the
// value itself is right.
TEST(SettingsText, AKeyChangesOnItsLineAndEveryOtherByteStays) {
    struct TCase {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        // nullopt takes the key away. All its lines have to go, not just the last: with only
        // hours=2 removed, an earlier hours=1 would begin to count again.
        std::optional<std::string> value;
        std::string after;
    };
    const std::string text = kHandWritten;
    // Builds the expected text from the original by changing the first match only. The piece must
    // be in the text, or find gives npos and replace throws. "hours = 40" with its blanks cannot
    // hit the "hours=7" of [other].
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // The expected texts fix where new lines go. A new key follows the last key of its section,
    // ahead of the blank line and the comment that lead to the next header; in a section without
    // keys it comes right below the header. A new section is set off by a blank line, but not in
    // an empty file. A new key takes over the line end in use, and if the last line had none, the
    // text still ends without one.
    const TCase cases[] = {
        {"a value on its line", text, "budget", "hours", "20",
         replaced("hours = 40", "hours = 20")},
        {"a new key after the section's last", text, "budget", "cycle_start", "15",
         replaced("future_key=1\n", "future_key=1\ncycle_start=15\n")},
        {"a new section at the end", text, "extra", "key", "1", text + "\n[extra]\nkey=1\n"},
        {"a key taken away", text, "budget", "hours", std::nullopt, replaced("hours = 40\n", "")},
        {"[General] is the keys before the first section", text, "General", "ignore", "x*",
         replaced("ignore=wg*, tailscale*", "ignore=x*")},
        {"the last of a key counts, so it is the one changed", "[budget]\nhours=1\nhours=2\n",
         "budget", "hours", "3", "[budget]\nhours=1\nhours=3\n"},
        {"every line of a key taken away", "[budget]\nhours=1\nwarn=50\n[budget]\nhours=2\n",
         "budget", "hours", std::nullopt, "[budget]\nwarn=50\n[budget]\n"},
        {"the lines' CR LF kept and given to a new key", "[budget]\r\nhours=1\r\n", "budget",
         "warn", "50", "[budget]\r\nhours=1\r\nwarn=50\r\n"},
        {"a last line without a line end", "[budget]\nhours=1", "budget", "warn", "50",
         "[budget]\nhours=1\nwarn=50"},
        {"a value changed before no line end", "[budget]\nhours=1", "budget", "hours", "2",
         "[budget]\nhours=2"},
        {"a key in an empty section", "[budget]\n[other]\n", "budget", "hours", "2",
         "[budget]\nhours=2\n[other]\n"},
        {"an empty file", "", "budget", "hours", "20", "[budget]\nhours=20\n"},
        {"a commented-out key stays a comment", "[budget]\n#hours=5\n", "budget", "hours", "6",
         "[budget]\nhours=6\n#hours=5\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(with_setting(c.before, c.section, c.key, c.value), c.after) << c.name;
    }
    // The keys as the readers see them.
    const auto budget = section_of(text, "budget");
    // The blanks around "=" are not part of the value. The size of 2 shows that neither the
    // comments nor the hours=7 of [other] are counted in.
    EXPECT_EQ(budget.at("hours"), "40");
    EXPECT_EQ(budget.at("future_key"), "1");
    EXPECT_EQ(budget.size(), 2u);
    EXPECT_EQ(section_of(text, "other").at("hours"), "7");
    // Keys ahead of the first header are read under the name General, the same name with_setting
    // takes for them. The value is still one raw text here; splitting it at the commas is left to
    // setting_list.
    EXPECT_EQ(section_of(text, "General").at("ignore"), "wg*, tailscale*");
}

// A comma or a semicolon puts an item in quotes, because it would otherwise split the item on
// reading. Reading turns a leading "@@" into "@", so the writer adds one "@" to an item that
// begins with two: "@@x" is written "@@@x" and reads back as "@@x". "@x" begins with only one and
// needs nothing.
TEST(SettingsText, AListReadsBackAsItWasGiven) {
    struct TCase {
        std::vector<std::string> items;
        const char* text;
    };
    const TCase cases[] = {
        {{"Firma*"}, "Firma*"},
        {{"Firma*", "ppp?"}, "Firma*, ppp?"},
        // As written, and "@x" is no type to be doubled.
        {{"@x"}, "@x"},
        {{"@@x"}, "@@@x"},
        {{"a, b"}, "\"a, b\""},
        {{"x\\*\"y"}, "\"x\\\\*\\\"y\""},
        {{"a;b"}, "\"a;b\""},
        {{"B\xC3\xBCro*"}, "B\xC3\xBCro*"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(setting_list_text(c.items), c.text) << c.text;
        // Comparing the text alone would not show that the reader agrees with the writer, so the
        // written text is parsed again and must give the same items.
        EXPECT_EQ(setting_list(setting_list_text(c.items)), c.items) << c.text;
    }
}

// What 1.1 wrote through Qt's settings writer: lists quoted where an item holds a comma, a
// backslash doubled and a quote escaped, a leading "@" doubled.
TEST(SettingsText, WhatQtsWriterWroteReadsAsItWasGiven) {
    const TTempDir dir;
    const std::string file = dir.file("tarvelo.conf");
    // The third connection holds escapes without quotes around it, so a reader has to resolve them
    // outside quotes too. The last one has its doubled "@" inside the quotes, where it must be
    // halved just the same.
    write_bytes(file,
                "[General]\n"
                "ignore=@@wg, tailscale*\n"
                "\n"
                "[budget]\n"
                "connections=Firma*, \"a, b\", x\\\\*\\\"y, @@home*, \"@@c;d\"\n"
                "cycle_start=15\n"
                "hours=40:30\n");
    const TBudgetReading read = configured_budget(file);
    EXPECT_EQ(read.error, "");
    // 40:30 is hours and minutes: 40 * 3600 + 30 * 60 = 145800 seconds. The file has no key for
    // the closing list 80, 90, 100, so those values are the defaults.
    EXPECT_EQ(read.settings,
              (TBudgetSettings{
                  145800, 15, {"Firma*", "a, b", "x\\*\"y", "@home*", "@c;d"}, {80, 90, 100}}));
    EXPECT_EQ(configured_ignore(file), (std::vector<std::string>{"@wg", "tailscale*"}));
}

// change_settings_file hands the file's present text to the callback and writes what it returns;
// an empty string as result means success. Here the file and two levels of folders are missing,
// and the callback's result is the one with_setting gives for an empty text.
TEST(SettingsFile, AChangeReplacesTheFileAndLeavesItAsItIsWhenNothingChanges) {
    const TTempDir dir;
    const std::string file = dir.file("config/tarvelo/tarvelo.conf");
    // The folder is made when missing.
    EXPECT_EQ(change_settings_file(file,
                                   [](const std::string& text) {
                                       return with_setting(text, "budget", "hours", "20");
                                   }),
              "");
    EXPECT_EQ(read_bytes(file), "[budget]\nhours=20\n");
    // nullopt from the callback means there is nothing to write. That is no failure, so the result
    // is empty as well.
    EXPECT_EQ(change_settings_file(file, [](const std::string&) { return std::nullopt; }), "");
    EXPECT_EQ(read_bytes(file), "[budget]\nhours=20\n");
    // Nothing left beside it but the lock.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("config/tarvelo"))) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tarvelo.conf", "tarvelo.conf.lock"}));
}

TEST(SettingsFile, AFileLargerThan64KiBIsRefused) {
    const TTempDir dir;
    const std::string file = dir.file("tarvelo.conf");
    // Two characters in front, kMostSettingsBytes - 3 in the middle and the line feed make exactly
    // kMostSettingsBytes, the largest size still accepted.
    const std::string comment = "# " + std::string(kMostSettingsBytes - 3, 'x') + "\n";
    write_bytes(file, comment);
    EXPECT_EQ(read_settings_file(file).error, "");
    EXPECT_EQ(read_settings_file(file).text, comment);

    // Now 18 bytes over the limit, with a valid key at the end. The file is refused as a whole: no
    // shortened text comes back, and the budget below keeps its default values.
    write_bytes(file, comment + "[budget]\nhours=20\n");
    const TSettingsText read = read_settings_file(file);
    EXPECT_EQ(read.text, "");
    EXPECT_NE(read.error.find(file), std::string::npos) << read.error;
    // The message is in Windows-1252. The literal is split after \xDF because the "e" that follows
    // is a hex digit and would be read as part of the escape.
    EXPECT_NE(read.error.find("gr\xF6\xDF"
                              "er als 64 KiB"),
              std::string::npos)
        << read.error;
    const TBudgetReading budget = configured_budget(file);
    EXPECT_EQ(budget.error, read.error);
    EXPECT_TRUE(budget.refused);
    EXPECT_EQ(budget.settings, TBudgetSettings{});
    // The change must stop at the reading's error. Carried on with the empty text of a refused
    // reading, it would replace the whole file with just the added section.
    EXPECT_EQ(change_settings_file(
                  file, [](const std::string& text) { return text + "[other]\nkey=1\n"; }),
              read.error);
    EXPECT_EQ(read_bytes(file), comment + "[budget]\nhours=20\n");
}

#ifndef _WIN32

// Each of these would hold a reader up or fill its memory: refused at once, with a line that
// names it, and left as it is by a change.
TEST(SettingsFile, WhatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
    const TTempDir dir;
    const std::string fifo = dir.file("fifo.conf");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, which nobody
    // does here. A reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link_to_zero = dir.file("zero.conf");
    std::filesystem::create_symlink("/dev/zero", link_to_zero);
    const std::string folder = dir.file("folder.conf");
    std::filesystem::create_directory(folder);
    // The link is judged by what it points to: one to /dev/zero is refused, while one to a regular
    // file is accepted, as the link.conf test below shows.
    for (const std::string& file : {fifo, link_to_zero, folder, std::string("/dev/zero")}) {
        const TSettingsText read = read_settings_file(file);
        EXPECT_EQ(read.text, "") << file;
        EXPECT_NE(read.error.find(file), std::string::npos) << read.error;
        // No split is needed in this literal: "h" is no hex digit, so \xF6 ends by itself.
        EXPECT_NE(read.error.find("keine gew\xF6hnliche Datei"), std::string::npos) << read.error;
        EXPECT_EQ(configured_budget(file).error, read.error);
        EXPECT_TRUE(configured_budget(file).refused) << file;
        EXPECT_TRUE(configured_ignore(file).empty()) << file;
    }
    EXPECT_NE(change_settings_file(
                  fifo, [](const std::string& text) { return text + "[budget]\nhours=1\n"; }),
              "");
    struct stat info {};
    // lstat looks at the entry without opening it. A change that went ahead and renamed a new file
    // into place would have left a regular file here.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Root changing the system service's file leaves it the service's to read, and a file that is
// a link (a dotfile kept elsewhere) stays a link to the changed file.
TEST(SettingsFile, TheNewFileTakesTheOldOnesOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    const TTempDir dir;
    const std::string file = dir.file("tarvelo.conf");
    write_bytes(file, "# the service's\n[budget]\nhours=1\n");
    // As root, chown takes any number, whether or not an account has it. Both differ from root's
    // own 0, so a new file that did not take over owner and group would be noticed.
    ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(change_settings_file(file,
                                   [](const std::string& text) {
                                       return with_setting(text, "budget", "hours", "2");
                                   }),
              "");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written over
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 8765u);
    // The mask drops the file type bits of st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes(file), "# the service's\n[budget]\nhours=2\n");

    const std::string link = dir.file("link.conf");
    std::filesystem::create_symlink(file, link);
    // A rename onto the link's own name would put a regular file in its place and leave the target
    // unchanged. The link has to be followed first, and the target replaced.
    EXPECT_EQ(change_settings_file(link,
                                   [](const std::string& text) {
                                       return with_setting(text, "budget", "hours", "3");
                                   }),
              "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_bytes(file), "# the service's\n[budget]\nhours=3\n");
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Two processes let go at the same moment, each changing its own key, round after round: the
// lock held from the reading to the rename keeps both changes every time.
TEST(SettingsFile, TwoProcessesChangingDifferentKeysAtOnceKeepBoth) {
    const TTempDir dir;
    const std::string file = dir.file("tarvelo.conf");
    write_bytes(file, "# kept\n[budget]\na=0\nb=0\n");
    int lost = 0;
    constexpr int kRounds = 300;
    for (int round = 1; round <= kRounds; ++round) {
        // The pipe is a starting gate. Nobody writes to it; both children wait in read until the
        // last write end is closed, and then both get the end of file at once. That is why each
        // child closes its own copy of start[1] first: with that copy open its read would never
        // return.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = ::fork();
            ASSERT_GE(children[k], 0);
            // The child leaves through _exit, so it runs none of the parent's destructors or exit
            // handlers and never returns into the test. Its exit status tells the parent whether
            // the change reported an error.
            if (children[k] == 0) {
                ::close(start[1]);
                char byte;
                (void)!::read(start[0], &byte, 1);  // the end of the pipe lets both go
                const std::string error = change_settings_file(file, [&](const std::string& text) {
                    return with_setting(text, "budget", k == 0 ? "a" : "b", std::to_string(round));
                });
                ::_exit(error.empty() ? 0 : 1);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        // Both children must have ended before the file is read, or a change still under way would
        // be counted as lost.
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        }
        const auto budget = settings_section(file, "budget");
        // Without the lock both could start from the same old text, and the later rename would
        // undo the other's key: in round 5 the file might hold a=5 and b=4. Such rounds are
        // counted rather than ending the test, so the message tells how often it happened.
        if (budget.at("a") != std::to_string(round) || budget.at("b") != std::to_string(round)) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "changes lost in " << lost << " of " << kRounds << " rounds";
    // rfind with position 0 looks only at the start of the text, so this checks a prefix: the
    // comment and the header have come through 600 changes in place.
    EXPECT_EQ(read_bytes(file).rfind("# kept\n[budget]\n", 0), 0u);
}

#endif

}  // namespace
}  // namespace tvl
