// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fakes.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/TextFile.h"

namespace tvl {
namespace {

using test::read_bytes;

// Drives a session by calling its click handlers and advance() directly, then checks three
// results: the calls made on a recording view, the session's own counters, and the bytes of the
// log and checkpoint files in a temporary folder. Each advance() stands for one counted second,
// while the fake clock moves only when a test sets it, so counted duration and clock times can
// differ on purpose. A typical test sets the clock, clicks Start, advances, sets the clock again,
// clicks Stopp and reads the files. Failures are provoked through the file system, the view or the
// message box.
class SessionControlTest : public ::testing::Test, protected test::TLogSetup {
protected:
    test::TRecordingView view;
    // The session is built from the view, so the view has to be declared before it; log_files and
    // clock belong to the base class and already exist by then.
    TSessionControl session{view, log_files, clock};

    void advance(int times) {
        for (int i = 0; i < times; ++i) {
            session.advance();
        }
    }
    // The Dauer field of a log or checkpoint line.
    static std::string dauer(const std::string& line) {
        size_t pos = 0;
        // Skips four semicolons to reach the fifth field: weekday, date, start and stop time come
        // first. Only the first line of a longer text is looked at.
        for (int field = 0; field < 4; ++field) {
            pos = line.find(';', pos) + 1;
        }
        return line.substr(pos, line.find(';', pos) - pos);
    }
};

TEST_F(SessionControlTest, FreshSessionIsIdle) {
    EXPECT_FALSE(session.running());
    EXPECT_EQ(session.elapsed(), 0.0);
    EXPECT_EQ(session.start_time(), 0.0);
    EXPECT_EQ(session.stop_time(), 0.0);
    EXPECT_EQ(session.tick_count(), 0);
    EXPECT_EQ(session.comment(), "");
}

TEST_F(SessionControlTest, StartAndStopSwitchTheWindowInOrder) {
    clock.set(2000, 12, 25, 20, 15, 3);
    session.btnStartClick();
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.comment(), "manuell");
    EXPECT_EQ(format_time(session.start_time(), settings), "20:15:03");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Start off", "Stopp on", "icon active"}));
    EXPECT_EQ(view.refreshes, 0) << "Start does not refresh the panels";

    // 2890 advances are 48 minutes 10 seconds, while the clock moves only 47 minutes 41 seconds.
    // The expected 00:48:10 therefore shows that the two are independent.
    advance(2890);
    clock.set(2000, 12, 25, 21, 2, 44);
    view.calls.clear();
    session.btnStoppClick();
    EXPECT_FALSE(session.running());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Start on", "Stopp off", "icon idle"}));
    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;manuell\r\n");
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(SessionControlTest, DurationIsCountedNotMeasured) {
    struct Case {
        int advances;
        int clock_minutes;  // how far the clock moves meanwhile
        const char* dauer;
    };
    const Case cases[] = {
        {0, 7, "00:00:00"},  // Start and Stop with no tick between
        {60, 1, "00:01:00"},
        {600, 11, "00:10:00"},  // ticks are late: the clock ran ahead
        {600, 9, "00:10:00"},
    };
    for (const Case& c : cases) {
        // dauer() reads from the start of the file, so a line left by the previous case would be
        // checked instead of the new one.
        std::remove(log_path().c_str());
        clock.set(2000, 12, 25, 10, 0, 0);
        session.btnStartClick();
        advance(c.advances);
        clock.set(2000, 12, 25, 10, c.clock_minutes, 0);
        session.btnStoppClick();
        EXPECT_EQ(dauer(read_bytes(log_path())), c.dauer) << c.advances;
    }
}

TEST_F(SessionControlTest, CheckpointOnEvery61stAdvance) {
    session.btnStartClick();
    std::vector<std::pair<int, std::string>> checkpoints;  // advance, Dauer
    std::string last;
    for (int n = 1; n <= 183; ++n) {
        session.advance();
        const std::string now = file_exists(tmp_path()) ? read_bytes(tmp_path()) : "";
        // A checkpoint is recognised by changed file content. This works because the elapsed time
        // in it differs at each write, and the empty start value stands for no file yet.
        if (now != last) {
            checkpoints.emplace_back(n, dauer(now));
            last = now;
        }
        if (n == 61) {
            EXPECT_EQ(session.tick_count(), 0);
        }
    }
    // The 60th advance still writes nothing; the 61st writes and sets tick_count back to 0, so the
    // next ones fall on 122 and 183.
    EXPECT_EQ(checkpoints, (std::vector<std::pair<int, std::string>>{
                               {61, "00:01:01"}, {122, "00:02:02"}, {183, "00:03:03"}}));
    EXPECT_EQ(view.refreshes, 183);
}

TEST_F(SessionControlTest, StopBeforeTheFirstCheckpointLeavesNone) {
    session.btnStartClick();
    advance(60);
    EXPECT_FALSE(file_exists(tmp_path()));
    session.btnStoppClick();
    EXPECT_EQ(dauer(read_bytes(log_path())), "00:01:00");
    // Without a checkpoint, Stop must not even try to delete one.
    EXPECT_EQ(files.deletion_attempts, 0);
}

TEST_F(SessionControlTest, StopAndStartBeginAfresh) {
    session.btnStartClick();
    advance(90);
    session.btnStoppClick();
    EXPECT_EQ(format_time(session.elapsed(), settings), "00:01:30") << "Stop keeps elapsed";
    // The checkpoint at the 61st advance reset the count, and the remaining 90 - 61 = 29 advances
    // are still in it.
    EXPECT_EQ(session.tick_count(), 29) << "Stop leaves tick_count";

    session.btnStartClick();
    EXPECT_EQ(session.elapsed(), 0.0);
    EXPECT_EQ(session.tick_count(), 0);
    // Had the 29 ticks of the first session carried over, a checkpoint would appear within these
    // 60 advances.
    advance(60);
    EXPECT_FALSE(file_exists(tmp_path()));
    session.advance();
    EXPECT_EQ(dauer(read_bytes(tmp_path())), "00:01:01");
}

TEST_F(SessionControlTest, SessionsOfMoreThanADayKeepTheirHours) {
    session.btnStartClick();
    // 90000 seconds must come out as 25 hours, not wrap to 01:00:00 as a time of day would.
    advance(86400 + 3600);
    session.btnStoppClick();
    EXPECT_EQ(dauer(read_bytes(log_path())), "25:00:00");
}

TEST_F(SessionControlTest, FailedStopCanBeRepeated) {
    // A directory under the log's name makes opening it for writing fail, whatever rights the test
    // runs with.
    std::filesystem::create_directory(log_path());  // the log cannot be written
    clock.set(2000, 12, 25, 10, 0, 0);
    session.btnStartClick();
    advance(61);
    const std::string checkpoint = read_bytes(tmp_path());
    view.calls.clear();
    clock.set(2000, 12, 25, 10, 5, 0);
    EXPECT_THROW(session.btnStoppClick(), EInOutError);
    // The session has ended although the log line is not written. The untouched buttons let the
    // user click Stopp again, and the checkpoint stays as the only record on disk.
    EXPECT_FALSE(session.running());
    EXPECT_TRUE(view.calls.empty()) << "Stopp stays enabled, the icon active";
    EXPECT_EQ(read_bytes(tmp_path()), checkpoint);

    // The line keeps the stop time of the Stop that built it.
    rmdir(log_path().c_str());
    clock.set(2000, 12, 25, 10, 6, 0);
    session.btnStoppClick();
    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;10:00:00;10:05:00;00:01:01;manuell\r\n");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Start on", "Stopp off", "icon idle"}));
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(SessionControlTest, UnreadablePanelsStillGetTheCheckpoint) {
    session.btnStartClick();
    // The view throws on each refresh, yet counting and checkpoints must go on: after 61 failing
    // advances the elapsed time is 61 seconds and the file is there.
    view.on_show_times = [] { throw EConvertError("'' ist kein g\xFCltiges Datum"); };
    for (int n = 1; n <= 61; ++n) {
        EXPECT_THROW(session.advance(), EConvertError);
    }
    EXPECT_EQ(format_time(session.elapsed(), settings), "00:01:01");
    EXPECT_EQ(dauer(read_bytes(tmp_path())), "00:01:01");
    EXPECT_EQ(session.tick_count(), 0);
}

TEST_F(SessionControlTest, FailedCheckpointIsTriedAgainNextAdvance) {
    session.btnStartClick();
    advance(60);
    std::filesystem::create_directory(tmp_path());
    EXPECT_THROW(session.advance(), EInOutError);
    // The count stays at 60 when the write fails, so the very next advance is due again. The
    // second itself was counted, which is why the later checkpoint says 00:01:02 and not 00:01:01.
    EXPECT_EQ(session.tick_count(), 60);
    EXPECT_EQ(view.refreshes, 61) << "the panels show the new second all the same";
    rmdir(tmp_path().c_str());
    session.advance();
    EXPECT_EQ(session.tick_count(), 0);
    EXPECT_EQ(dauer(read_bytes(tmp_path())), "00:01:02");
}

TEST_F(SessionControlTest, SessionStartedUnderTheNoticeKeepsTheWindowRunning) {
    // The notice about an undeletable checkpoint is modal; a tick under it starts a session.
    session.btnStartClick();
    advance(61);
    files.failing_deletions = 2;
    // Runs inside show_message(), so this Start is nested in the Stop click below. When that Stop
    // resumes, it must not set the buttons and icon to idle over the new session.
    boxes.on_show = [&] { session.btnStartClick(); };
    session.btnStoppClick();
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_TRUE(session.running());
    EXPECT_FALSE(view.start_enabled);
    EXPECT_TRUE(view.stopp_enabled);
    EXPECT_TRUE(view.icon_active);
}

}  // namespace
}  // namespace tvl
