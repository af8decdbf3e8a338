// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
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

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::read_bytes;

class SessionControlTest : public ::testing::Test, protected test::TLogSetup {
protected:
    test::TRecordingView view;
    // The session is built from the view, so the view has to be declared before it; log_files and
    // clock belong to the base class and already exist by then.
    TSessionControl session{view, log_files, clock};

    // Ticks that come apart on the clock, each advancing the session.
    void advance(int times, milliseconds apart = 1s) {
        for (int i = 0; i < times; ++i) {
            clock.pass(apart);
            session.advance();
        }
    }
    // The Dauer field of a log or checkpoint line.
    static std::string dauer(const std::string& line) {
        size_t pos = 0;
        for (int field = 0; field < 4; ++field) {
            pos = line.find(';', pos) + 1;
        }
        return line.substr(pos, line.find(';', pos) - pos);
    }
    long elapsed_seconds() const { return std::lround(session.elapsed() * 86400.0); }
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

    clock.pass(47min + 41s);
    view.calls.clear();
    session.btnStoppClick();
    EXPECT_FALSE(session.running());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"Start on", "Stopp off", "icon idle"}));
    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;20:15:03;21:02:44;00:47:41;manuell\r\n");
    EXPECT_FALSE(file_exists(tmp_path()));
}

// Dauer is the time online: the monotonic clock's whole seconds from Start to Stop, however the
// ticks come and whatever the wall clock does.
TEST_F(SessionControlTest, DauerIsTheMonotonicTimeFromStartToStop) {
    struct Case {
        const char* what;
        int ticks;
        milliseconds apart;    // from Start or the last tick to the next
        int odd_tick = 0;      // the tick (ticks + 1: the Stop) before which...
        milliseconds late{0};  // ...it comes this much later
        milliseconds asleep{
            0};  // ...the machine sleeps this long (negative: the clock is set back)
        milliseconds to_stop{0};  // from the last tick to Stop
        const char* line;
    };
    const Case cases[] = {
        {"3600 ticks 990 ms apart", 3600, 990ms, 0, 0ms, 0ms, 0ms, "10:00:00;10:59:24;00:59:24"},
        {"one of them 5 s late", 3600, 990ms, 1800, 5s, 0ms, 0ms, "10:00:00;10:59:29;00:59:29"},
        {"a suspend of 8 hours", 70, 1s, 61, 0ms, 8h, 0ms, "10:00:00;18:01:10;00:01:10"},
        {"the wall clock set back an hour", 70, 1s, 61, 0ms, -1h, 0ms,
         "10:00:00;09:01:10;00:01:10"},
        {"a Stop between ticks", 61, 990ms, 0, 0ms, 0ms, 700ms, "10:00:00;10:01:01;00:01:01"},
        {"Start and Stop with no tick between", 0, 1s, 0, 0ms, 0ms, 999ms,
         "10:00:00;10:00:00;00:00:00"},
        {"Start and Stop with no tick, asleep between", 0, 1s, 1, 0ms, 7min, 0ms,
         "10:00:00;10:07:00;00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path().c_str());
        clock.set(2000, 12, 25, 10, 0, 0);
        session.btnStartClick();
        for (int tick = 1; tick <= c.ticks + 1; ++tick) {
            if (tick == c.odd_tick) {
                clock.pass(c.late);
                clock.suspend(c.asleep);
            }
            if (tick <= c.ticks) {
                clock.pass(c.apart);
                session.advance();
            }
        }
        clock.pass(c.to_stop);
        session.btnStoppClick();
        EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;" + std::string(c.line) + ";manuell\r\n");
    }
}

// Each tick shows the time since Start as it is then: a late tick catches up, a suspend adds
// nothing, and the next second comes with the tick after it is over.
TEST_F(SessionControlTest, EachAdvanceTakesTheTimeSinceStart) {
    struct Step {
        milliseconds runs;    // the machine runs this long...
        milliseconds asleep;  // ...and sleeps this long before the tick
        long shown;           // seconds after the tick
    };
    const Step steps[] = {
        {990ms, 0ms, 0}, {990ms, 0ms, 1},
        {990ms, 0ms, 2}, {5990ms, 0ms, 8},  // 5 s late: five seconds more than a tick on time
        {990ms, 0ms, 9}, {990ms, 2h, 10},   // asleep for two hours: nothing
        {10ms, 0ms, 10}, {990ms, 0ms, 11},
    };
    session.btnStartClick();
    for (const Step& step : steps) {
        clock.pass(step.runs);
        clock.suspend(step.asleep);
        session.advance();
        EXPECT_EQ(elapsed_seconds(), step.shown);
    }
    EXPECT_EQ(view.refreshes, static_cast<int>(std::size(steps)));
    EXPECT_EQ(session.tick_count(), static_cast<int>(std::size(steps))) << "one advance a tick";
}

// A manual session that a connection takes over ends at the connection's first sighting, so
// that the two lines do not overlap; one begun after that sighting ends at its own start.
TEST_F(SessionControlTest, AStopUntilAFirstSightingEndsTheSessionThere) {
    struct Case {
        const char* what;
        milliseconds sighted;  // after Start; the Stop comes a minute after Start
        const char* line;
    };
    const Case cases[] = {
        {"sighted within the session", 57'400ms, "10:00:00;10:00:57;00:00:57"},
        {"sighted at its start", 0ms, "10:00:00;10:00:00;00:00:00"},
        {"sighted before its start", -3s, "10:00:00;10:00:00;00:00:00"},
        {"sighted at the Stop", 60s, "10:00:00;10:01:00;00:01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path().c_str());
        clock.set(2000, 12, 25, 10, 0, 0);
        test::TFakeClock sighting = clock;
        sighting.pass(c.sighted);
        session.btnStartClick();
        advance(60);
        session.btnStoppClick(sighting.read());
        EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;" + std::string(c.line) + ";manuell\r\n");
    }
}

// Between ticks the window's clock is brought up to the session's time, aimed at its next whole
// second; nothing else moves.
TEST_F(SessionControlTest, ARefreshBetweenTicksShowsTheTimeAndNothingElse) {
    session.refresh();
    EXPECT_EQ(view.refreshes, 0) << "idle, nothing to show";
    EXPECT_FALSE(session.time_to_next_second());

    session.btnStartClick();
    const milliseconds start = clock.monotonic;
    const std::pair<milliseconds, milliseconds> aims[] = {
        {0ms, 1000ms}, {1ms, 999ms}, {999ms, 1ms}, {1000ms, 1000ms}, {59'300ms, 700ms},
    };
    for (const auto& [since_start, to_next] : aims) {
        clock.monotonic = start + since_start;
        EXPECT_EQ(session.time_to_next_second(), to_next) << since_start.count() << " ms";
    }

    clock.monotonic = start + 61'005ms;
    EXPECT_EQ(std::lround(session.elapsed_now() * 86400.0), 61) << "asked between ticks";
    EXPECT_EQ(elapsed_seconds(), 0) << "asking changes nothing";
    session.refresh();
    EXPECT_EQ(elapsed_seconds(), 61);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(session.tick_count(), 0);
    EXPECT_FALSE(file_exists(tmp_path()));

    session.btnStoppClick();
    EXPECT_FALSE(session.time_to_next_second());
    clock.pass(5s);
    session.refresh();
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(std::lround(session.elapsed_now() * 86400.0), 61) << "the finished session's";
}

// Every 61st advance, about once a minute, holds the time that advance shows.
TEST_F(SessionControlTest, CheckpointOnEvery61stAdvance) {
    session.btnStartClick();
    std::vector<std::pair<int, std::string>> checkpoints;  // advance, Dauer
    std::string last;
    for (int n = 1; n <= 183; ++n) {
        clock.pass(990ms);
        session.advance();
        const std::string now = file_exists(tmp_path()) ? read_bytes(tmp_path()) : "";
        if (now != last) {
            checkpoints.emplace_back(n, dauer(now));
            last = now;
        }
        if (n == 61) {
            EXPECT_EQ(session.tick_count(), 0);
        }
    }
    EXPECT_EQ(checkpoints, (std::vector<std::pair<int, std::string>>{
                               {61, "00:01:00"}, {122, "00:02:00"}, {183, "00:03:01"}}));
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
    EXPECT_EQ(session.tick_count(), 29) << "Stop leaves tick_count";

    session.btnStartClick();
    EXPECT_EQ(session.elapsed(), 0.0);
    EXPECT_EQ(session.tick_count(), 0);
    advance(60);
    EXPECT_FALSE(file_exists(tmp_path()));
    advance(1);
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
    view.on_show_times = [] { throw EConvertError("'' ist kein g\xFCltiges Datum"); };
    for (int n = 1; n <= 61; ++n) {
        clock.pass(1s);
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
    clock.pass(1s);
    EXPECT_THROW(session.advance(), EInOutError);
    EXPECT_EQ(session.tick_count(), 60);
    EXPECT_EQ(view.refreshes, 61) << "the panels show the new second all the same";
    rmdir(tmp_path().c_str());
    advance(1);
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
