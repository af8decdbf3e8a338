// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "MemoryLimit.h"
#include "MountNamespace.h"
#include "NetNamespace.h"
#include "Users.h"
#endif

#include "Fakes.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogEintrag.h"
#include "log/PeriodTotals.h"
#include "log/TextFile.h"

namespace tvl {
namespace {

using namespace std::string_literals;
using test::read_bytes;
using test::write_bytes;

TEST(LogFiles, PathsBesideTheProgram) {
    struct Case {
        const char* program;
        const char* log;
        const char* tmp;
    };
    const Case cases[] = {
        {"C:\\Tools\\tvl.exe", "C:\\Tools\\tvl.log", "C:\\Tools\\tvl.tmp"},
        {"C:\\TOOLS\\TVL.EXE", "C:\\TOOLS\\TVL.log", "C:\\TOOLS\\TVL.tmp"},
        {"/usr/local/bin/tvl", "/usr/local/bin/tvl.log", "/usr/local/bin/tvl.tmp"},
        {"/opt/tvl.d/tvl", "/opt/tvl.d/tvl.log", "/opt/tvl.d/tvl.tmp"},  // a dot in the folder
        {"/opt/tvl/tvl.bin", "/opt/tvl/tvl.log", "/opt/tvl/tvl.tmp"},
        {"/opt/tvl/tvl.x", "/opt/tvl/tvl.x.log", "/opt/tvl/tvl.x.tmp"},
        {"/opt/.tvl", "/opt/.tvl.log", "/opt/.tvl.tmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_beside_program(c.program, "log"), c.log);
        EXPECT_EQ(path_beside_program(c.program, "tmp"), c.tmp);
    }
}

TDateTime at(int year, int month, int day, int hour, int minute, int second) {
    TDateTime date = 0;
    try_encode_date(year, month, day, date);
    return date + encode_time(hour, minute, second, 0);
}

TEST(LogFiles, LineFormat) {
    const TRegionalSettings s = default_regional_settings();
    struct Case {
        TDateTime start, stop, elapsed;
        std::string comment;
        std::string line;
    };
    const Case cases[] = {
        {at(2000, 12, 25, 20, 15, 3), at(2000, 12, 25, 21, 2, 44), encode_time(0, 48, 10, 0),
         "manuell", "Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;manuell"},
        // Tag and Datum are those of the start.
        {at(2000, 12, 24, 23, 50, 0), at(2000, 12, 25, 0, 10, 0), encode_time(0, 20, 0, 0),
         "manuell", "So.;24.12.2000;23:50:00;00:10:00;00:20:00;manuell"},
        // A session of a day or more keeps its full hours.
        {at(2001, 3, 3, 8, 0, 0), at(2001, 3, 4, 9, 0, 0), 25.0 / 24, "DF\xDC: T-Online",
         "Sa.;03.03.2001;08:00:00;09:00:00;25:00:00;DF\xDC: T-Online"},
        // The comment is written as it stands, ";" included.
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0, "DF\xDC: a;b;",
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00;DF\xDC: a;b;"},
        // ... but it can neither add a line nor end the file.
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0,
         "DF\xDC: evil\r\nSo.;04.03.2001;1:00:00;2:00:00;01:00:00;forged\n\0x\x1A\t"s,
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00;"
         "DF\xDC: evil  So.;04.03.2001;1:00:00;2:00:00;01:00:00;forged  x \t"},
        // The comment's very first byte too.
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0, "\rx",
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00; x"},
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0, "\nx",
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00; x"},
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0, "\0x"s,
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00; x"},
        {at(2001, 3, 1, 8, 0, 0), at(2001, 3, 1, 8, 0, 0), 0, "\x1Ax",
         "Do.;01.03.2001;08:00:00;08:00:00;00:00:00; x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_line(make_log_entry(c.start, c.stop, c.elapsed, c.comment, s)), c.line);
    }
}

TEST(LogFiles, EveryWeekdayHasItsAbbreviation) {
    const char* const kTag[] = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    // 24 to 30 December 2000: Sunday to Saturday.
    for (int k = 0; k < 7; ++k) {
        const std::string line =
            log_line(make_log_entry(at(2000, 12, 24 + k, 8, 0, 0), at(2000, 12, 24 + k, 9, 0, 0),
                                    1.0 / 24, "manuell", default_regional_settings()));
        EXPECT_EQ(line.substr(0, 4), std::string(kTag[k]) + ";") << line;
    }
}

class LogFilesTest : public ::testing::Test, protected test::TLogSetup {
protected:
    std::string not_deleted() const { return "Konnte " + tmp_path() + " nicht l\xF6schen!"; }

    void stop_session(int hour) {
        log_files.write_log_entry(at(2000, 12, 25, hour, 0, 0), at(2000, 12, 25, hour, 30, 0),
                                  encode_time(0, 30, 0, 0), "manuell");
    }
};

TEST_F(LogFilesTest, FirstStopCreatesTheLogAndLaterOnesAppend) {
    EXPECT_EQ(log_files.log_file(), log_path());
    EXPECT_EQ(log_files.tmp_file(), tmp_path());
    stop_session(8);
    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;manuell\r\n");
    stop_session(9);
    EXPECT_EQ(read_bytes(log_path()),
              "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;manuell\r\n"
              "Mo.;25.12.2000;09:00:00;09:30:00;00:30:00;manuell\r\n");
    EXPECT_EQ(files.deletion_attempts, 0) << "no checkpoint, nothing to delete";
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(LogFilesTest, CheckpointIsReplacedAndStopsNow) {
    clock.set(2000, 12, 25, 20, 16, 4);
    log_files.write_checkpoint(at(2000, 12, 25, 20, 15, 3), encode_time(0, 1, 1, 0), "DF\xDC: x");
    clock.set(2000, 12, 25, 20, 17, 5);
    log_files.write_checkpoint(at(2000, 12, 25, 20, 15, 3), encode_time(0, 2, 2, 0), "DF\xDC: x");
    EXPECT_EQ(read_bytes(tmp_path()), "Mo.;25.12.2000;20:15:03;20:17:05;00:02:02;DF\xDC: x\r\n");
    EXPECT_FALSE(file_exists(log_path()));
}

TEST_F(LogFilesTest, StopRemovesTheCheckpointAfterTheLine) {
    struct Case {
        int failing_deletions;
        int attempts;
        bool message;
    };
    const Case cases[] = {
        {0, 1, false},
        {1, 2, false},  // the second try at once succeeds
        {2, 2, true},   // two failures: the notice, and the file stays
    };
    for (const Case& c : cases) {
        write_bytes(tmp_path(), "checkpoint\r\n");
        files.failing_deletions = c.failing_deletions;
        files.deletion_attempts = 0;
        boxes.messages.clear();
        stop_session(8);
        EXPECT_EQ(files.deletion_attempts, c.attempts);
        EXPECT_EQ(file_exists(tmp_path()), c.message);
        EXPECT_EQ(boxes.messages,
                  c.message ? std::vector{not_deleted()} : std::vector<std::string>{});
    }
}

TEST_F(LogFilesTest, FailedLogWriteKeepsTheCheckpoint) {
    std::filesystem::create_directory(log_path());  // a log that cannot be opened, even for root
    write_bytes(tmp_path(), "checkpoint\r\n");
    try {
        stop_session(8);
        ADD_FAILURE() << "the write did not fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.error_code(), 5);
        EXPECT_EQ(error_report_text(e.message()), log_path() + " ist ein Ordner, keine Datei.");
    }
    EXPECT_EQ(read_bytes(tmp_path()), "checkpoint\r\n");
    EXPECT_EQ(files.deletion_attempts, 0);
}

TEST_F(LogFilesTest, FailedCheckpointWriteRaises) {
    std::filesystem::create_directory(tmp_path());
    EXPECT_THROW(log_files.write_checkpoint(at(2000, 12, 25, 8, 0, 0), 0, "manuell"), EInOutError);
}

TEST_F(LogFilesTest, RecoveryMovesTheFirstLineIntoTheLog) {
    const std::string a = "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;manuell";
    const std::string b = "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;DF\xDC: x";
    // A final line is at most one checkpoint interval, 61 seconds, longer than its checkpoint.
    const std::string b_final = "Mo.;25.12.2000;09:00:00;09:02:02;00:02:02;DF\xDC: x";
    const std::string b_longer = "Mo.;25.12.2000;09:00:00;09:02:03;00:02:03;DF\xDC: x";
    const std::string b_short = "Mo.;25.12.2000;09:00:00;09:00:30;00:00:30;DF\xDC: x";
    const std::string b_other = "Mo.;25.12.2000;09:00:00;09:05:00;00:05:00;DF\xDC: y";
    const std::string a_later = "Mo.;25.12.2000;10:00:00;10:01:01;00:01:01;manuell";
    const std::string long_comment = "DF\xDC: " + std::string(5000, 'k');
    const std::string long_checkpoint = "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;" + long_comment;
    const std::string long_final = "Mo.;25.12.2000;09:00:00;09:01:30;00:01:30;" + long_comment;
    struct Case {
        const char* what;
        std::string log_before;  // "-" for no log file
        std::string checkpoint;
        std::string log_after;
    };
    const Case cases[] = {
        {"no log yet", "-", b + "\r\n", b + "\r\n"},
        {"appended", a + "\r\n", b + "\r\n", a + "\r\n" + b + "\r\n"},
        {"three lines edited by hand", a + "\r\n", b + "\r\nzwei\r\ndrei\r\n",
         a + "\r\n" + b + "\r\n"},
        {"no line end", a + "\r\n", b, a + "\r\n" + b + "\r\n"},
        {"empty checkpoint", a + "\r\n", "", a + "\r\n"},
        {"empty checkpoint, no log", "-", "", "-"},
        {"cut short", a + "\r\n", "Mo.;25.12.2000;09:00:00;09:0", a + "\r\n"},
        // Blanks and tabs alone hold no session, in the checkpoint as in the log.
        {"a checkpoint of blanks and tabs", a + "\r\n", " \t \r\n" + b + "\r\n", a + "\r\n"},
        {"logged before a line of blanks", b_final + "\r\n \t\r\n", b + "\r\n",
         b_final + "\r\n \t\r\n"},
        {"a last line of blanks, unended, stays", a + "\r\n  ", b + "\r\n",
         a + "\r\n  \r\n" + b + "\r\n"},
        {"session already logged", b_final + "\r\n", b + "\r\n", b_final + "\r\n"},
        {"logged, not the last line", b_final + "\r\n" + a + "\r\n", b + "\r\n",
         b_final + "\r\n" + a + "\r\n"},
        {"logged at its checkpoint's length", b + "\r\n" + a + "\r\n", b + "\r\n",
         b + "\r\n" + a + "\r\n"},
        // Stopped and started again within the same second: a shorter line is another session.
        {"a shorter session with the same start", b_short + "\r\n", b + "\r\n",
         b_short + "\r\n" + b + "\r\n"},
        {"an earlier session of the day with the same comment", a + "\r\n", a_later + "\r\n",
         a + "\r\n" + a_later + "\r\n"},
        {"the same start with another comment", b_other + "\r\n", b + "\r\n",
         b_other + "\r\n" + b + "\r\n"},
        // The clock went back (summer time ended): a session began at the same clock time as an
        // earlier one of the same connection and was cut short; the earlier one lasted longer
        // than any checkpoint of the later one can lag behind its final line.
        {"the clock went back to an earlier session's start",
         "So.;26.10.2025;02:10:00;02:50:00;00:40:00;DF\xDC: Mobilfunk\r\n",
         "So.;26.10.2025;02:10:00;02:30:20;00:20:20;DF\xDC: Mobilfunk\r\n",
         "So.;26.10.2025;02:10:00;02:50:00;00:40:00;DF\xDC: Mobilfunk\r\n"
         "So.;26.10.2025;02:10:00;02:30:20;00:20:20;DF\xDC: Mobilfunk\r\n"},
        {"62 seconds longer than the checkpoint", b_longer + "\r\n", b + "\r\n",
         b_longer + "\r\n" + b + "\r\n"},
        // A kill while the session's final line was appended left part of it, without a line
        // end: the checkpoint's line takes its place.
        {"its final line cut by a kill", a + "\r\n" + b_final.substr(0, 30), b + "\r\n",
         a + "\r\n" + b + "\r\n"},
        {"its final line cut within its start", a + "\r\n" + b.substr(0, 9), b + "\r\n",
         a + "\r\n" + b + "\r\n"},
        {"its final line cut, the log's only one", b_final.substr(0, 40), b + "\r\n", b + "\r\n"},
        {"its final line cut after a line ended by CR alone", a + "\r" + b_final.substr(0, 30),
         b + "\r\n", a + "\r" + b + "\r\n"},
        {"a 4 KB comment cut at a page boundary",
         a + "\r\n" + long_final.substr(0, 4096 - a.size() - 2), long_checkpoint + "\r\n",
         a + "\r\n" + long_checkpoint + "\r\n"},
        // A cut line of another session, or one without a session's start, is only closed.
        {"another session's line cut", a + "\r\n" + a_later.substr(0, 30), b + "\r\n",
         a + "\r\n" + a_later.substr(0, 30) + "\r\n" + b + "\r\n"},
        {"a last line that is no session", a + "\r\n" + "Notiz", b + "\r\n",
         a + "\r\n" + "Notiz\r\n" + b + "\r\n"},
        {"its final line cut after a line ended by LF alone", a + "\n" + b_final.substr(0, 30),
         b + "\r\n", a + "\n" + b + "\r\n"},
        // A hand-edited checkpoint cannot put a second line or a NUL into the log: an LF ends
        // its first line as a CR does.
        {"a NUL and a lone LF", a + "\r\n", "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;x\0y\nz"s,
         a + "\r\n" + "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;x y\r\n"},
    };
    for (const Case& c : cases) {
        std::remove(log_path().c_str());
        if (c.log_before != "-") {
            write_bytes(log_path(), c.log_before);
        }
        write_bytes(tmp_path(), c.checkpoint);
        log_files.recover_checkpoint();
        EXPECT_EQ(file_exists(log_path()) ? read_bytes(log_path()) : "-", c.log_after) << c.what;
        EXPECT_FALSE(file_exists(tmp_path())) << c.what;
    }
    EXPECT_TRUE(boxes.messages.empty());
}

#ifdef __linux__
// A checkpoint of some MB (no line end in it) holds no session: it is not copied, and recovery
// holds no more of it than a session's longest line.
TEST_F(LogFilesTest, RecoveryOfACheckpointOfSomeMegabytesWithinAMemoryLimit) {
    const std::string a = "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;manuell\r\n";
    write_bytes(log_path(), a);
    write_bytes(tmp_path(),
                "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;" + test::long_line(24 << 20) + "\r\n");
    const std::string error = test::run_within_memory(16 << 20, [&]() -> std::string {
        log_files.recover_checkpoint();
        if (read_bytes(log_path()) != a || file_exists(tmp_path())) {
            return "the log holds " + std::to_string(read_bytes(log_path()).size()) + " bytes";
        }
        return {};
    });
    EXPECT_EQ(error, "");
}
#endif

TEST_F(LogFilesTest, RecoveryWithoutCheckpointDoesNothing) {
    log_files.recover_checkpoint();
    EXPECT_FALSE(file_exists(log_path()));
    EXPECT_EQ(files.deletion_attempts, 0);
}

TEST_F(LogFilesTest, RecoveryThatCannotDeleteTellsAndKeepsTheFile) {
    write_bytes(tmp_path(), "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;manuell\r\n");
    files.failing_deletions = 2;
    log_files.recover_checkpoint();
    EXPECT_EQ(boxes.messages, std::vector{not_deleted()});
    EXPECT_TRUE(file_exists(tmp_path()));
    // The next start finds the session already logged and only removes the file.
    log_files.recover_checkpoint();
    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;manuell\r\n");
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(LogFilesTest, RecoveryThatCannotWriteKeepsTheCheckpoint) {
    std::filesystem::create_directory(log_path());
    write_bytes(tmp_path(), "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;manuell\r\n");
    EXPECT_THROW(log_files.recover_checkpoint(), EInOutError);
    EXPECT_TRUE(file_exists(tmp_path()));
}

// --- How the lines reach the disk ---

const std::string kOld = "Mo.;25.12.2000;07:00:00;07:30:00;00:30:00;manuell\r\n";
const std::string kEight = "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;manuell\r\n";
const std::string kDiskFull = "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft";

TEST_F(LogFilesTest, TheLineIsOnTheDiskBeforeTheCheckpointGoes) {
    write_bytes(log_path(), kOld);
    write_bytes(tmp_path(), "checkpoint\r\n");
    stop_session(8);
    EXPECT_EQ(files.calls, (std::vector<std::string>{"write", "sync", "delete"}));
    EXPECT_EQ(read_bytes(log_path()), kOld + kEight);
}

TEST_F(LogFilesTest, ADiskFullHalfWayLeavesNoPartOfTheLineAndKeepsTheCheckpoint) {
    for (const long room : {0L, 1L, 20L, 50L}) {
        SCOPED_TRACE(room);
        write_bytes(log_path(), kOld);
        write_bytes(tmp_path(), "checkpoint\r\n");
        files.write_room = room;
        try {
            stop_session(8);
            ADD_FAILURE() << "the write did not fail";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.message(), kDiskFull);
        }
        EXPECT_EQ(read_bytes(log_path()), kOld);
        EXPECT_EQ(read_bytes(tmp_path()), "checkpoint\r\n");
        // With room again, the next Stop writes the failed Stop's line and then its own, each
        // whole, glued to nothing.
        files.write_room = -1;
        stop_session(8);
        EXPECT_EQ(read_bytes(log_path()), kOld + kEight + kEight);
        EXPECT_FALSE(file_exists(tmp_path()));
    }
}

// Another writer added to the log between the part of the line and the failure: its bytes stay.
class TOtherWriterBetween final : public TFileSystem {
public:
    std::string log;
    long write(int fd, const char* data, size_t size) override {
        if (writes++ == 0) {
            const long n = TFileSystem::write(fd, data, size / 2);
            test::write_bytes(log, test::read_bytes(log) + "fremd");
            return n;
        }
        errno = ENOSPC;
        return -1;
    }

private:
    int writes = 0;
};

TEST_F(LogFilesTest, AFailedAppendNeverCutsAnotherWritersBytes) {
    write_bytes(log_path(), kOld);
    TOtherWriterBetween other;
    other.log = log_path();
    const std::string line = "Mo.;25.12.2000;08:00:00;08:30:00;00:30:00;x";
    EXPECT_THROW(append_line(other, log_path(), line), EInOutError);
    EXPECT_EQ(read_bytes(log_path()), kOld + line.substr(0, (line.size() + 2) / 2) + "fremd");
}

TEST_F(LogFilesTest, ANewLineNeverGluesToTheLastOne) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string a = "Mo.;25.12.2000;07:00:00;07:30:00;00:30:00;manuell";
    const Case cases[] = {
        {"empty", "", kEight},
        {"CR LF", a + "\r\n", a + "\r\n" + kEight},
        {"no line end", a, a + "\r\n" + kEight},
        // A line added with echo ends in LF: the next one follows it without a blank line.
        {"a lone LF", a + "\n", a + "\n" + kEight},
        {"LF lines", a + "\n" + a + "\n", a + "\n" + a + "\n" + kEight},
        {"CR", a + "\r", a + "\r" + kEight},
        {"Ctrl+Z last", a + "\r\n\x1A", a + "\r\n" + kEight},
        {"Ctrl+Z right after the line", a + "\x1A", a + "\r\n" + kEight},
        {"Ctrl+Z alone", "\x1A", kEight},
        {"Ctrl+Z inside is left alone", a + "\r\n\x1A" + a + "\r\n",
         a + "\r\n\x1A" + a + "\r\n" + kEight},
    };
    for (const Case& c : cases) {
        write_bytes(log_path(), c.before);
        stop_session(8);
        EXPECT_EQ(read_bytes(log_path()), c.after) << c.what;
    }
}

TEST_F(LogFilesTest, AFailedCheckpointLeavesTheOldOneWholeAndNoNewFile) {
    write_bytes(tmp_path(), kOld);
    for (const long room : {0L, 10L}) {
        files.write_room = room;
        EXPECT_THROW(log_files.write_checkpoint(at(2000, 12, 25, 8, 0, 0), 0, "manuell"),
                     EInOutError);
        EXPECT_EQ(read_bytes(tmp_path()), kOld);
        EXPECT_FALSE(file_exists(new_file_beside(tmp_path())));
    }
    files.write_room = -1;
    files.calls.clear();
    log_files.write_checkpoint(at(2000, 12, 25, 8, 0, 0), 0, "manuell");
    EXPECT_EQ(files.calls, (std::vector<std::string>{"write", "sync", "replace"}));
    EXPECT_EQ(read_bytes(tmp_path()), "Mo.;25.12.2000;08:00:00;20:15:03;00:00:00;manuell\r\n");
}

TEST_F(LogFilesTest, ANewCheckpointLeftByACrashIsRemovedAndNeverRead) {
    const std::string unfinished = new_file_beside(tmp_path());
    for (const bool with_checkpoint : {false, true}) {
        write_bytes(unfinished, "Mo.;25.12.2000;09:00:00;09:01:01;00:01:01;manuell\r\n");
        if (with_checkpoint) {
            write_bytes(tmp_path(), kEight);
        }
        log_files.recover_checkpoint();
        EXPECT_FALSE(file_exists(unfinished));
        EXPECT_EQ(file_exists(log_path()) ? read_bytes(log_path()) : "-",
                  with_checkpoint ? kEight : "-");
    }
}

#ifdef __linux__

// As root, a process limit on file sizes is the one disk that fills up half way through a write.
TEST_F(LogFilesTest, ARealDiskFullHalfWayLeavesNoPartOfTheLine) {
    write_bytes(log_path(), kOld);
    write_bytes(tmp_path(), "checkpoint\r\n");
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = kOld.size() + 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    try {
        stop_session(8);
    } catch (const EInOutError& e) {
        message = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(message, kDiskFull);
    EXPECT_EQ(read_bytes(log_path()), kOld);
    EXPECT_TRUE(file_exists(tmp_path()));
}

// A process killed at any moment while it rewrites the checkpoint leaves it absent or holding a
// whole line: never empty, never cut short.
TEST(CheckpointKilled, LeavesNoCheckpointOrAWholeLine) {
    const test::TTempDir dir;
    const std::string program = dir.file("tvl");
    const std::string checkpoint = dir.file("tvl.tmp");
    const std::regex whole(
        "Mo\\.;25\\.12\\.2000;19:12:00;20:15:03;[0-9]{2,}:[0-5][0-9]:[0-5][0-9];manuell\r\n");
    const std::string writing = program + ".writing";
    std::mt19937 random(7);
    for (int kill_number = 0; kill_number < 300; ++kill_number) {
        std::remove(writing.c_str());
        test::TChildProcess writer({TVL_CHECKPOINT_WRITER, program}, {});
        // Killed somewhere in its loop of rewrites, never before it has begun.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!file_exists(writing) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(file_exists(writing)) << "the writer did not begin";
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        writer.send_signal(SIGKILL);
        ASSERT_EQ(writer.wait(), 128 + SIGKILL);
        const std::string bytes = file_exists(checkpoint) ? read_bytes(checkpoint) : "(none)";
        ASSERT_TRUE(std::regex_match(bytes, whole))
            << "after kill " << kill_number << ": " << testing::PrintToString(bytes);
    }
    // The next start finds the last whole line and no half-made new file.
    test::TLogSetup setup;
    const TFixedProgramPath here(program);
    TLogFiles files(here, setup.settings, setup.clock, setup.boxes, setup.files);
    files.recover_checkpoint();
    EXPECT_FALSE(file_exists(new_file_beside(checkpoint)));
    EXPECT_FALSE(file_exists(checkpoint));
    EXPECT_TRUE(std::regex_match(read_bytes(dir.file("tvl.log")), whole));
}

// Where no file can be made beside the checkpoint, it is rewritten in place rather than not at
// all; with no checkpoint there yet, the write fails as any other.
TEST_F(LogFilesTest, InAFolderThatTakesNoNewFileTheCheckpointIsRewrittenInPlace) {
    if (const std::string reason = test::mount_namespace_unavailable_reason(); !reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << reason;
        }
        GTEST_SKIP() << reason;
    }
    write_bytes(tmp_path(), kOld + "a longer line that was there before\r\n");
    const int rewritten = test::run_with_read_only_folder(dir.path(), tmp_path(), [&] {
        try {
            log_files.write_checkpoint(at(2000, 12, 25, 8, 0, 0), 0, "manuell");
            return 0;
        } catch (const EInOutError& e) {
            return e.error_code();
        }
    });
    EXPECT_EQ(rewritten, 0);
    EXPECT_EQ(read_bytes(tmp_path()), "Mo.;25.12.2000;08:00:00;20:15:03;00:00:00;manuell\r\n");
    EXPECT_FALSE(file_exists(new_file_beside(tmp_path())));

    std::remove(tmp_path().c_str());
    const int failed = test::run_with_read_only_folder(dir.path(), "", [&] {
        try {
            log_files.write_checkpoint(at(2000, 12, 25, 8, 0, 0), 0, "manuell");
            return 0;
        } catch (const EInOutError& e) {
            return e.error_code();
        }
    });
    EXPECT_EQ(failed, 5);  // "Dateizugriff verweigert"
    EXPECT_FALSE(file_exists(tmp_path()));
}

// --- Files nobody else can have put there ---

const std::string kVictimsFile = "export PATH=$HOME/bin:$PATH\n";
const std::string kForged = "Mo.;25.12.2000;01:00:00;09:00:00;08:00:00;manuell\r\n";

TEST_F(LogFilesTest, TheFilesAreTheUsersAlone) {
    stop_session(8);
    log_files.write_checkpoint(at(2000, 12, 25, 9, 0, 0), 0, "manuell");
    for (const std::string& path : {log_path(), tmp_path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
}

// A link in the place of the log or the checkpoint is never followed: what it leads to stays
// as it is. The new checkpoint file is made afresh, whatever stands under its name.
TEST_F(LogFilesTest, NoWriterGoesThroughALink) {
    const std::string target = dir.file("profile");
    struct Case {
        const char* what;
        std::string link;
        std::function<void()> write;
        bool raises;
    };
    const Case cases[] = {
        {"the log at Stop", log_path(), [&] { stop_session(8); }, true},
        {"the log at recovery", log_path(),
         [&] {
             write_bytes(tmp_path(), kEight);
             log_files.recover_checkpoint();
         },
         true},
        {"the checkpoint at recovery", tmp_path(), [&] { log_files.recover_checkpoint(); }, true},
        {"the new checkpoint file", new_file_beside(tmp_path()),
         [&] { log_files.write_checkpoint(at(2000, 12, 25, 9, 0, 0), 0, "manuell"); }, false},
        {"the checkpoint, replaced", tmp_path(),
         [&] { log_files.write_checkpoint(at(2000, 12, 25, 9, 0, 0), 0, "manuell"); }, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(log_path());
        std::filesystem::remove(tmp_path());
        write_bytes(target, kVictimsFile + kForged);
        std::filesystem::create_symlink(target, c.link);
        try {
            c.write();
            EXPECT_FALSE(c.raises) << c.what;
        } catch (const EInOutError& e) {
            EXPECT_TRUE(c.raises) << c.what << ": " << e.message();
            EXPECT_EQ(e.message(), "Die Datei " + c.link +
                                       " ist ein symbolischer Verweis; Tarvelo folgt ihm nicht")
                << c.what;
            EXPECT_EQ(e.error_code(), 5);
        }
        EXPECT_EQ(read_bytes(target), kVictimsFile + kForged) << c.what;
        EXPECT_FALSE(!std::filesystem::is_symlink(log_path()) &&
                     std::filesystem::exists(log_path()) &&
                     read_bytes(log_path()).find(kForged) != std::string::npos)
            << c.what << ": the line behind the link was logged";
        std::filesystem::remove(c.link);
    }
}

// Something else than a file in the checkpoint's place: a FIFO would hold up a reader that
// waits for a writer.
TEST_F(LogFilesTest, AFifoInPlaceOfAFileHoldsNothingUp) {
    ASSERT_EQ(::mkfifo(tmp_path().c_str(), 0600), 0);
    log_files.recover_checkpoint();  // no checkpoint: nothing to wait for
    ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
    try {
        stop_session(8);
        ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.error_code(), 5);
        EXPECT_EQ(e.message(), log_path() + " ist keine gew\xF6hnliche Datei");
    }
}

// As root: another user's log or checkpoint is never written, never read into the log.
TEST_F(LogFilesTest, AnotherUsersFileIsRefusedByName) {
    if (::geteuid() != 0) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here";
        }
        GTEST_SKIP() << "not root: a file of another user's is needed";
    }
    constexpr uid_t kOther = 4711;
    const std::string foreign_log = "Die Datei " + log_path() +
                                    " geh\xF6rt einem anderen Benutzer; Tarvelo liest und "
                                    "schreibt sie nicht";
    write_bytes(log_path(), kOld);
    ASSERT_EQ(::chown(log_path().c_str(), kOther, kOther), 0);
    try {
        stop_session(8);
        ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.message(), foreign_log);
    }
    EXPECT_EQ(read_bytes(log_path()), kOld);

    std::filesystem::remove(log_path());
    write_bytes(tmp_path(), kForged);
    ASSERT_EQ(::chown(tmp_path().c_str(), kOther, kOther), 0);
    try {
        log_files.recover_checkpoint();
        ADD_FAILURE() << "recovered";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.message(), "Die Datei " + tmp_path() +
                                   " geh\xF6rt einem anderen Benutzer; Tarvelo liest und "
                                   "schreibt sie nicht");
    }
    EXPECT_FALSE(std::filesystem::exists(log_path()));
    EXPECT_EQ(read_bytes(tmp_path()), kForged) << "left for the user to look at";
}

// What stands in the way of the log or its checkpoint is said by name, for the writers and for
// the totals alike, instead of "Dateizugriff verweigert". Each case runs in a child process: as
// another user where root's permissions would let everything through, in a mount namespace of
// its own for a read-only or a full disk.
TEST(LogFilesPlaces, EachObstacleHasItsOwnMessage) {
    const std::string reason = test::other_users_unavailable_reason().empty()
                                   ? test::mount_namespace_unavailable_reason()
                                   : test::other_users_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    constexpr uid_t kUser = 4731;
    constexpr uid_t kOther = 4732;
    const std::string kLine = "Mo.;25.12.2000;08:00:00;09:00:00;01:00:00;manuell\r\n";
    enum TWhere { kPlain, kAsUser, kReadOnly, kFull };
    struct TCase {
        const char* what;
        TWhere where;
        std::function<void(const std::string& folder, const std::string& log)> make;
        // What the log's write, the checkpoint's write and the totals say; %L stands for the log,
        // %T for the checkpoint.
        std::string log_write;
        std::string checkpoint_write;
        std::string totals;
    };
    const std::string closed =
        " liegt in einem Ordner, den Tarvelo nicht \xF6"
        "ffnen darf";
    const std::string read_only = " liegt auf einem schreibgesch\xFCtzten Datentr\xE4ger";
    const TCase cases[] = {
        {"a link to nothing", kPlain,
         [](const std::string& folder, const std::string& log) {
             std::filesystem::create_symlink(folder + "/weg", log);
         },
         "Die Datei %L ist ein symbolischer Verweis; Tarvelo folgt ihm nicht", "ok",
         "Die Datei %L ist ein Verweis auf %F/weg, das es nicht gibt"},
        {"a folder in the log's place", kPlain,
         [](const std::string&, const std::string& log) { std::filesystem::create_directory(log); },
         "%L ist ein Ordner, keine Datei", "ok", "%L ist ein Ordner, keine Datei"},
        {"another user's log", kAsUser,
         [&](const std::string&, const std::string& log) {
             write_bytes(log, kLine);
             ::chmod(log.c_str(), 0600);
             [[maybe_unused]] const int owned = ::chown(log.c_str(), kOther, kOther);
         },
         "Die Datei %L geh\xF6rt einem anderen Benutzer; Tarvelo liest und schreibt sie nicht",
         "ok", "Zugriff verweigert: %L geh\xF6rt einem anderen Benutzer"},
        {"a folder of another user's, closed to others", kAsUser,
         [&](const std::string& folder, const std::string& log) {
             write_bytes(log, kLine);
             ::chmod(folder.c_str(), 0700);
             [[maybe_unused]] const int owned = ::chown(folder.c_str(), kOther, kOther);
         },
         "Zugriff verweigert: %L" + closed, "Zugriff verweigert: %T" + closed,
         "Zugriff verweigert: %L" + closed},
        {"a read-only disk", kReadOnly,
         [&](const std::string&, const std::string& log) { write_bytes(log, kLine); },
         "Die Datei %L" + read_only, "Die Datei %T" + read_only, "3600"},
        {"a full disk", kFull, [](const std::string&, const std::string&) {},
         "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft",
         "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft", "0"},
    };
    for (const TCase& c : cases) {
        const test::TTempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string folder = dir.file("place");
        const std::string log = folder + "/tvl.log";
        const std::string tmp = folder + "/tvl.tmp";
        std::filesystem::create_directory(folder);
        if (c.where == kAsUser) {
            // The user's own folder, but for what the case makes of it.
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
        }
        const std::string said = dir.file("said");
        const auto run = [&] {
            if (c.where == kFull) {
                // A file that takes up the whole disk; the log is still to be made.
                const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                const std::string block(4096, 'x');
                while (::write(fd, block.data(), block.size()) > 0) {
                }
                while (::write(fd, block.data(), 1) > 0) {
                }
                ::close(fd);
            }
            if (c.where == kAsUser &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
                 ::setresuid(kUser, kUser, kUser) != 0)) {
                return 250;
            }
            const TRegionalSettings settings = default_regional_settings();
            const test::TFakeClock clock;
            test::TRecordingMessageBox boxes;
            TFileSystem files;
            TLogFiles log_files(log, settings, clock, boxes, files);
            const auto outcome = [](const std::function<std::string()>& operation) {
                try {
                    return operation();
                } catch (const Exception& e) {
                    return e.message();
                }
            };
            std::string results = outcome([&] {
                                      log_files.write_log_entry(
                                          at(2000, 12, 25, 10, 0, 0), at(2000, 12, 25, 10, 30, 0),
                                          encode_time(0, 30, 0, 0), "manuell");
                                      return std::string("ok");
                                  }) +
                                  "\n";
            // A writer of its own: this one would append its pending line first.
            TLogFiles checkpoint_files(log, settings, clock, boxes, files);
            results += outcome([&] {
                           checkpoint_files.write_checkpoint(at(2000, 12, 25, 11, 0, 0),
                                                             encode_time(0, 0, 5, 0), "manuell");
                           return std::string("ok");
                       }) +
                       "\n";
            TPeriodTotals totals([&] { return log; }, settings, clock);
            results +=
                outcome([&] { return std::to_string(std::llround(totals.sum_total() * 86400)); }) +
                "\n";
            // Told to the parent through a file of root's beside the case's folder.
            const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const bool told = fd >= 0 && ::write(fd, results.data(), results.size()) ==
                                             static_cast<ssize_t>(results.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return told ? 0 : 251;
        };
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        int answer = -1;
        if (c.where == kReadOnly) {
            c.make(folder, log);
            answer = test::run_with_read_only_folder(folder, "", run);
        } else if (c.where == kFull) {
            answer = test::run_with_tmpfs(folder, 64 * 1024, run);
        } else {
            c.make(folder, log);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                _exit(run());
            }
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            answer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ASSERT_EQ(answer, 0) << c.what;
        const auto filled = [&](std::string text) {
            for (const auto& [mark, path] :
                 {std::pair{"%L", log}, std::pair{"%T", tmp}, std::pair{"%F", folder}}) {
                for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                    text.replace(at, 2, path);
                }
            }
            return text;
        };
        EXPECT_EQ(read_bytes(said),
                  filled(c.log_write + "\n" + c.checkpoint_write + "\n" + c.totals + "\n"))
            << c.what;
    }
}

// Two users without an account, run as setpriv runs them. The attacker plants files in a
// folder both can write to; the victim's writers run there (a portable copy in a shared
// folder). With fs.protected_symlinks as the machine has it, in a 0777 and in a 1777 folder:
// nothing of the victim's is written through, nothing forged is logged.
class PlantedFilesTest : public testing::Test {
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
        // The victim's home and a copy of the probe anybody may run.
        home = base.file("home");
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), victim.uid, victim.gid), 0);
        probe = base.file("probe");
        std::filesystem::copy_file(TVL_LOG_FILES_PROBE, probe);
        ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
    }

    // The victim's file, written as the victim.
    std::string victims_file(const std::string& name) {
        const std::string path = home + "/" + name;
        write_bytes(path, kVictimsFile);
        EXPECT_EQ(::chown(path.c_str(), victim.uid, victim.gid), 0);
        return path;
    }
    // A shared folder: the victim's own opened to all (0777), or one like /tmp (1777, root's).
    std::string shared_folder(mode_t mode, int number) {
        const std::string folder = base.file("shared" + std::to_string(number));
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (mode == 0777) {
            EXPECT_EQ(::chown(folder.c_str(), victim.uid, victim.gid), 0);
        }
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    }
    // The victim runs one writer on the files beside folder/tvl: its exit code and output.
    std::pair<int, std::string> victim_runs(const std::string& what, const std::string& folder) {
        const std::string out = home + "/out";
        const int code = test::shell_as(
            victim, "'" + probe + "' " + what + " '" + folder + "/tvl' >'" + out + "'");
        return {code, read_bytes(out)};
    }

    test::TTempDir base;
    test::TTestUser victim = test::victim();
    test::TTestUser attacker = test::attacker();
    std::string home;
    std::string probe;
};

TEST_F(PlantedFilesTest, NothingOfTheVictimsIsWrittenThroughNothingForgedIsLogged) {
    const std::string forged = "printf 'Mo.;25.12.2000;01:00:00;09:00:00;08:00:00;manuell\\r\\n'";
    struct Attack {
        const char* what;
        const char* writer;        // what the victim runs
        std::string victim_first;  // the victim's own files there before, a shell command
        std::string plant;         // the attacker's shell command; FILE names the victim's file
    };
    const Attack attacks[] = {
        {"the log: a link to the victim's file, at Stop", "stop", "", "ln -s FILE tvl.log"},
        {"the log: a link to the victim's file, at recovery", "recover",
         "printf 'Mo.;25.12.2000;19:12:00;19:13:01;00:01:01;manuell\\r\\n' >tvl.tmp",
         "ln -s FILE tvl.log"},
        {"the new checkpoint file: a link to the victim's file", "checkpoint", "",
         "ln -s FILE tvl.tmp.new"},
        {"a forged checkpoint", "recover", "", forged + " >tvl.tmp && chmod 644 tvl.tmp"},
        {"the attacker's own log, open to all", "stop", "",
         "printf 'fremd\\r\\n' >tvl.log && chmod 666 tvl.log"},
    };
    const std::string protected_symlinks = read_bytes("/proc/sys/fs/protected_symlinks");
    int number = 0;
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        for (const Attack& attack : attacks) {
            const std::string what =
                std::string(attack.what) + (mode == 0777 ? " (0777" : " (1777") +
                ", protected_symlinks " + protected_symlinks.substr(0, 1) + ")";
            const std::string folder = shared_folder(mode, ++number);
            const std::string file = victims_file("file" + std::to_string(number));
            std::string plant = attack.plant;
            if (const size_t at = plant.find("FILE"); at != std::string::npos) {
                plant.replace(at, 4, "'" + file + "'");
            }
            if (!attack.victim_first.empty()) {
                ASSERT_EQ(test::shell_as(victim, "cd '" + folder + "' && " + attack.victim_first),
                          0)
                    << what;
            }
            ASSERT_EQ(test::shell_as(attacker, "cd '" + folder + "' && " + plant), 0) << what;
            const std::string attackers_log = std::filesystem::is_symlink(folder + "/tvl.log")
                                                  ? ""
                                                  : read_bytes(folder + "/tvl.log");

            const auto [code, out] = victim_runs(attack.writer, folder);

            EXPECT_EQ(read_bytes(file), kVictimsFile) << what << ": written through";
            const std::string log = folder + "/tvl.log";
            if (!attackers_log.empty()) {
                EXPECT_EQ(read_bytes(log), attackers_log) << what << ": the attacker's log written";
            } else if (std::filesystem::exists(log) && !std::filesystem::is_symlink(log)) {
                EXPECT_EQ(read_bytes(log).find("01:00:00;09:00:00"), std::string::npos)
                    << what << ": the forged session logged";
            }
            if (code != 0) {
                EXPECT_TRUE(out.find("symbolischer Verweis") != std::string::npos ||
                            out.find("anderen Benutzer") != std::string::npos ||
                            out.find("verweigert") != std::string::npos)
                    << what << ": " << out;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace tvl
