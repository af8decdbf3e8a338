#include "log/LogFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Fakes.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogEintrag.h"
#include "log/TextFile.h"

namespace tvl {
namespace {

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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_line(make_log_entry(c.start, c.stop, c.elapsed, c.comment, s)), c.line);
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
        EXPECT_EQ(error_report_text(e.message()), "Dateizugriff verweigert.");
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
    const std::string b_final = "Mo.;25.12.2000;09:00:00;09:05:00;00:05:00;DF\xDC: x";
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
        {"session already logged", b_final + "\r\n", b + "\r\n", b_final + "\r\n"},
        {"logged, not the last line", b_final + "\r\n" + a + "\r\n", b + "\r\n",
         b_final + "\r\n" + a + "\r\n" + b + "\r\n"},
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

}  // namespace
}  // namespace tvl
