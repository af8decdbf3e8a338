// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ConnectionWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fakes.h"
#include "RecordingView.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/TextFile.h"
#include "platform/ProgramPath.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::connection_up;
using test::connection_up_since;
using test::name_pending;
using test::no_connection;
using test::poll_failed;
using test::TRasAnswer;
using test::two_connections;
using test::went_before_its_name;

const std::string kDfue = "DF\xDC: ";

// The whole session spine in a temp folder, the enumeration scripted tick by tick, the ticks a
// second apart.
class ConnectionWatcherTest : public testing::Test, protected test::TLogSetup {
protected:
    test::TRecordingView view;
    TSessionControl session{view, log_files, clock};
    test::TScriptedRasApi ras;
    TConnectionWatcher watcher{session, ras, boxes};

    void tick(TRasAnswer answer) {
        ras.then(std::move(answer));
        watcher.Timer1Timer();
        EXPECT_TRUE(ras.script.empty()) << "the tick did not poll";
        clock.pass(1s);
    }

    long elapsed_seconds() const { return std::lround(session.elapsed() * 86400.0); }

    // The comment of every logged session, oldest first.
    std::vector<std::string> logged_comments() const {
        std::vector<std::string> comments;
        const std::string text = test::read_bytes(log_files.log_file());
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            const std::string line = text.substr(start, end - start);
            size_t comment = 0;
            for (int field = 0; field < 5; ++field) {
                comment = line.find(';', comment) + 1;
            }
            comments.push_back(line.substr(comment));
            start = end == std::string::npos ? text.size() : end + 2;
        }
        return comments;
    }

    // The window shows what the session is doing.
    void expect_window_shows_running(bool running) {
        EXPECT_EQ(view.stopp_enabled, running);
        EXPECT_EQ(view.start_enabled, !running);
        EXPECT_EQ(view.icon_active, running);
    }
};

// Where the tick under test finds the watcher and the session.
enum class TBefore {
    idle,                    // nothing ever happened
    manual,                  // "Start" pressed three seconds ago
    connected,               // connection A came up three seconds ago, its session runs
    stopped_while_connected  // as connected, then "Stopp" pressed
};

struct TTickCase {
    const char* name;
    TBefore before;
    TRasAnswer answer;
    bool connected;
    bool running;
    std::string comment;
    long elapsed;                     // seconds
    std::vector<std::string> logged;  // comments of the sessions this tick logged
    bool refreshed;                   // the tick advanced the session
};

// Names the case in the test's name rather than dumping its bytes.
void PrintTo(const TTickCase& tick_case, std::ostream* out) {
    *out << tick_case.name;
}

class TickDecision : public ConnectionWatcherTest, public testing::WithParamInterface<TTickCase> {
protected:
    void arrange(TBefore before) {
        switch (before) {
            case TBefore::idle: break;
            case TBefore::manual:
                session.btnStartClick();
                for (int i = 0; i < 3; ++i) {
                    tick(no_connection());
                }
                break;
            case TBefore::connected:
            case TBefore::stopped_while_connected:
                for (int i = 0; i < 3; ++i) {
                    tick(connection_up("A"));
                }
                if (before == TBefore::stopped_while_connected) {
                    session.btnStoppClick();
                }
                break;
        }
    }
};

TEST_P(TickDecision, ActsAsTheTableSays) {
    const TTickCase& c = GetParam();
    arrange(c.before);
    const size_t logged_before = logged_comments().size();
    const int refreshes_before = view.refreshes;
    clock.set(2001, 1, 2, 3, 4, 5);  // set by the user: nothing to a session's time
    const TDateTime tick_time = now(clock);

    tick(c.answer);

    EXPECT_EQ(watcher.connected(), c.connected);
    EXPECT_EQ(session.running(), c.running);
    EXPECT_EQ(session.comment(), c.comment);
    EXPECT_EQ(elapsed_seconds(), c.elapsed);
    const std::vector<std::string> logged = logged_comments();
    EXPECT_EQ(
        std::vector<std::string>(logged.begin() + static_cast<long>(logged_before), logged.end()),
        c.logged);
    EXPECT_EQ(view.refreshes - refreshes_before, c.refreshed ? 1 : 0);
    // A session started by this tick starts now; any other keeps its start.
    EXPECT_EQ(session.start_time() == tick_time, c.running && c.elapsed == 0);
    expect_window_shows_running(c.running);
    EXPECT_TRUE(boxes.errors.empty());
}

const TTickCase kTickCases[] = {
    // A connection comes up.
    {"UpWhileIdle", TBefore::idle, connection_up("B"), true, true, kDfue + "B", 0, {}, true},
    {"UpDuringManualSession",
     TBefore::manual,
     connection_up("B"),
     true,
     true,
     kDfue + "B",
     0,
     {"manuell"},
     true},
    // Still one or more: A replaced by B is not noticed.
    {"UpWhileConnected",
     TBefore::connected,
     connection_up("B"),
     true,
     true,
     kDfue + "A",
     3,
     {},
     true},
    {"UpAfterStopp",
     TBefore::stopped_while_connected,
     connection_up("B"),
     true,
     false,
     kDfue + "A",
     3,
     {},
     false},
    // None any more.
    {"DownWhileConnected",
     TBefore::connected,
     no_connection(),
     false,
     false,
     kDfue + "A",
     3,
     {kDfue + "A"},
     false},
    {"DownAfterStopp",
     TBefore::stopped_while_connected,
     no_connection(),
     false,
     false,
     kDfue + "A",
     3,
     {},
     false},
    {"NoneDuringManualSession",
     TBefore::manual,
     no_connection(),
     false,
     true,
     "manuell",
     3,
     {},
     true},
    {"NoneWhileIdle", TBefore::idle, no_connection(), false, false, "", 0, {}, false},
    // Two at once: the poll fails, everything stays, a running session advances.
    {"TwoWhileIdle", TBefore::idle, two_connections(), false, false, "", 0, {}, false},
    {"TwoDuringManualSession",
     TBefore::manual,
     two_connections(),
     false,
     true,
     "manuell",
     3,
     {},
     true},
    {"TwoWhileConnected",
     TBefore::connected,
     two_connections(),
     true,
     true,
     kDfue + "A",
     3,
     {},
     true},
    {"TwoAfterStopp",
     TBefore::stopped_while_connected,
     two_connections(),
     true,
     false,
     kDfue + "A",
     3,
     {},
     false},
    // Any other failure, whatever count it leaves behind.
    {"FailureSayingNoneWhileConnected",
     TBefore::connected,
     poll_failed(668),
     true,
     true,
     kDfue + "A",
     3,
     {},
     true},
    {"FailureSayingOneWhileIdle",
     TBefore::idle,
     TRasAnswer{632, 1, "B", std::nullopt},
     false,
     false,
     "",
     0,
     {},
     false},
    {"FailureDuringManualSession",
     TBefore::manual,
     poll_failed(1),
     false,
     true,
     "manuell",
     3,
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(ConnectionWatcher, TickDecision, testing::ValuesIn(kTickCases),
                         [](const testing::TestParamInfo<TTickCase>& tick_case) {
                             return std::string(tick_case.param.name);
                         });

TEST_F(ConnectionWatcherTest, AfterStoppTheSameConnectionStartsNothingUntilAnotherComesUp) {
    tick(connection_up("A"));
    session.btnStoppClick();  // the user ends the session while still online
    tick(connection_up("A"));
    tick(connection_up("A"));
    EXPECT_FALSE(session.running());
    EXPECT_TRUE(watcher.connected());

    // A manual session while connected is the watcher's to stop when the connection goes.
    session.btnStartClick();
    tick(connection_up("A"));
    tick(connection_up("A"));
    EXPECT_EQ(elapsed_seconds(), 1);
    tick(no_connection());
    EXPECT_FALSE(session.running());
    expect_window_shows_running(false);

    tick(connection_up("C"));
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.comment(), kDfue + "C");
    EXPECT_EQ(logged_comments(), (std::vector<std::string>{kDfue + "A", "manuell"}));
}

TEST_F(ConnectionWatcherTest, TheCommentIsTheEntryNameUpToItsNul) {
    struct Case {
        std::string entry;  // the record's field as the enumeration leaves it
        std::string comment;
    };
    const Case cases[] = {
        {"", kDfue},
        {"Mobilfunk", kDfue + "Mobilfunk"},
        {std::string("ab\0cd", 5), kDfue + "ab"},
        {"T-Online; B\xFCro", kDfue + "T-Online; B\xFCro"},  // bytes as they are
        {std::string(256, 'n'), kDfue + std::string(256, 'n')},
        {std::string(257, 'x'), kDfue + std::string(257, 'x')},  // no NUL: the whole field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.substr(0, 12));
        tick(connection_up(c.entry));
        EXPECT_EQ(session.comment(), c.comment);
        tick(no_connection());
        EXPECT_EQ(logged_comments().back(), c.comment);
    }
    EXPECT_EQ(kDfue.size(), 5u);
    EXPECT_EQ((kDfue + std::string(257, 'x')).size(), 262u);
}

TEST_F(ConnectionWatcherTest, AFailingStopWhenAConnectionComesUpLeavesItsLinePending) {
    session.btnStartClick();
    tick(no_connection());
    // The log cannot be written: a folder stands where it belongs (permissions would not
    // stop root).
    std::filesystem::create_directory(log_files.log_file());

    // The manual session's line waits; the new connection is timed all the same, and the one
    // failure is reported once, though Stop and Start both met it.
    tick(connection_up("A"));
    EXPECT_EQ(boxes.errors,
              std::vector<std::string>{log_files.log_file() + " ist ein Ordner, keine Datei."});
    EXPECT_TRUE(watcher.connected());
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.comment(), kDfue + "A");
    EXPECT_EQ(elapsed_seconds(), 0);
    expect_window_shows_running(true);
    EXPECT_EQ(log_files.pending_lines().size(), 1u);

    // The same connection is not acted on again, and nothing new is reported.
    tick(connection_up("A"));
    EXPECT_EQ(elapsed_seconds(), 1);
    EXPECT_EQ(boxes.errors.size(), 1u);

    // Once the log can be written, both sessions reach it in their order.
    std::filesystem::remove(log_files.log_file());
    tick(no_connection());
    EXPECT_EQ(logged_comments(), (std::vector<std::string>{"manuell", kDfue + "A"}));
    EXPECT_TRUE(log_files.pending_lines().empty());
    expect_window_shows_running(false);
}

// A full disk when the connection goes down: the session's Stop cannot write its line. The
// checkpoint on the disk keeps that session until its line is in the log, however many
// sessions come meanwhile.
class PendingLineTest : public ConnectionWatcherTest {
protected:
    const std::string kFirst = "Mo.;25.12.2000;10:00:00;10:05:00;00:01:01;" + kDfue + "A";
    const std::string kDiskFull = "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft.";
    std::string first_checkpoint;

    void ticks(int count, const TRasAnswer& answer) {
        for (int i = 0; i < count; ++i) {
            tick(answer);
        }
    }
    // Connection A for 61 seconds, with its checkpoint; it goes down onto a full disk.
    void first_session_stops_on_a_full_disk() {
        clock.set(2000, 12, 25, 10, 0, 0);
        ticks(61, connection_up("A"));
        first_checkpoint = test::read_bytes(tmp_path());
        ASSERT_NE(first_checkpoint.find(";00:01:00;" + kDfue + "A"), std::string::npos);
        files.full_for = log_path();
        clock.set(2000, 12, 25, 10, 5, 0);
        tick(no_connection());
        ASSERT_EQ(boxes.errors, std::vector<std::string>{kDiskFull});
        ASSERT_FALSE(session.running());
        ASSERT_EQ(test::read_bytes(tmp_path()), first_checkpoint);
    }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        const std::string text = test::read_bytes(log_path());
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }
};

TEST_F(PendingLineTest, TheNextSessionsStartWritesItFirst) {
    first_session_stops_on_a_full_disk();
    files.full_for.clear();  // space freed

    clock.set(2000, 12, 25, 11, 0, 0);
    tick(connection_up("B"));
    EXPECT_EQ(log_lines(), std::vector<std::string>{kFirst});
    EXPECT_FALSE(file_exists(tmp_path())) << "the first session's checkpoint went with its line";
    ticks(99, connection_up("B"));
    clock.set(2000, 12, 25, 11, 2, 0);
    tick(no_connection());
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{
                  kFirst, "Mo.;25.12.2000;11:00:00;11:02:00;00:01:40;" + kDfue + "B"}));
    EXPECT_EQ(boxes.errors.size(), 1u);
}

TEST_F(PendingLineTest, WhileItCannotBeWrittenTheOldCheckpointStands) {
    first_session_stops_on_a_full_disk();

    // The disk is still full: B is timed, but none of its checkpoints replaces A's.
    clock.set(2000, 12, 25, 11, 0, 0);
    tick(connection_up("B"));
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.comment(), kDfue + "B");
    ticks(130, connection_up("B"));
    EXPECT_EQ(test::read_bytes(tmp_path()), first_checkpoint);
    EXPECT_EQ(elapsed_seconds(), 130);
    EXPECT_FALSE(file_exists(new_file_beside(tmp_path())));
    EXPECT_EQ(boxes.errors, std::vector<std::string>(boxes.errors.size(), kDiskFull));

    // Space again: the next tick writes A's line, then B's checkpoint; B's Stop its own line.
    files.full_for.clear();
    tick(connection_up("B"));
    EXPECT_EQ(log_lines(), std::vector<std::string>{kFirst});
    EXPECT_NE(test::read_bytes(tmp_path()).find(";00:02:11;" + kDfue + "B"), std::string::npos);
    tick(no_connection());
    ASSERT_EQ(log_lines().size(), 2u);
    EXPECT_EQ(log_lines()[1].rfind("Mo.;25.12.2000;11:00:00;", 0), 0u) << log_lines()[1];
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(PendingLineTest, StoppPressedAgainWritesTheLineWithItsOwnStopTime) {
    first_session_stops_on_a_full_disk();
    expect_window_shows_running(true);  // "Stopp" is left for another try

    clock.set(2000, 12, 25, 10, 30, 0);
    EXPECT_THROW(session.btnStoppClick(), EInOutError);
    EXPECT_EQ(test::read_bytes(tmp_path()), first_checkpoint);
    files.full_for.clear();
    session.btnStoppClick();
    EXPECT_EQ(log_lines(), std::vector<std::string>{kFirst});
    EXPECT_FALSE(file_exists(tmp_path()));
    expect_window_shows_running(false);
    // Nothing is left to write twice.
    session.btnStartClick();
    session.btnStoppClick();
    EXPECT_EQ(log_lines().size(), 2u);
}

// A link whose name comes late is held back by the enumeration; the session it gets in the end
// is dated and timed from the link's first sighting, at 10:00:00, and a manual session it takes
// over from ends there.
struct TNameWaitCase {
    const char* name;
    std::optional<int> manual;       // "Start" pressed this many seconds after the sighting
    std::vector<TRasAnswer> ticks;   // one a second from 10:00:00 on
    std::vector<std::string> lines;  // the log after the ticks
    bool connected;                  // the link's session runs
    bool running;
    long elapsed;  // seconds
};

void PrintTo(const TNameWaitCase& wait_case, std::ostream* out) {
    *out << wait_case.name;
}

const TClockReading kSighting{{2000, 12, 25, 10, 0, 0, 0}, 7'200'000ms};
const TRasAnswer kWaiting = name_pending("tvlppp0", kSighting);

class NameWait : public ConnectionWatcherTest, public testing::WithParamInterface<TNameWaitCase> {};

TEST_P(NameWait, TheSessionStartsWhenTheNameIsThereFromTheFirstSighting) {
    const TNameWaitCase& c = GetParam();
    clock.time = kSighting.local;
    clock.monotonic = kSighting.monotonic;
    if (c.manual && *c.manual < 0) {
        clock.pass(std::chrono::seconds(*c.manual));
        session.btnStartClick();
        clock.pass(std::chrono::seconds(-*c.manual));
    }
    for (size_t second = 0; second < c.ticks.size(); ++second) {
        if (c.manual && *c.manual == static_cast<int>(second)) {
            session.btnStartClick();
        }
        const bool waiting = c.ticks[second].result == kRasNamePending;
        const bool manual_runs = session.running();
        const int refreshes = view.refreshes;
        tick(c.ticks[second]);
        if (waiting) {
            EXPECT_FALSE(watcher.connected()) << "second " << second;
            EXPECT_EQ(session.running(), manual_runs) << "second " << second;
            // Nothing but a manual session moves while the link waits.
            EXPECT_EQ(view.refreshes - refreshes, manual_runs ? 1 : 0) << "second " << second;
        }
    }
    EXPECT_EQ(test::read_bytes(log_path()),
              std::accumulate(c.lines.begin(), c.lines.end(), std::string(),
                              [](std::string all, const std::string& line) {
                                  return std::move(all) + line + "\r\n";
                              }));
    EXPECT_EQ(watcher.connected(), c.connected);
    EXPECT_EQ(session.running(), c.running);
    EXPECT_EQ(elapsed_seconds(), c.elapsed);
    if (c.connected) {
        EXPECT_EQ(
            session.start_time(), encode_time(10, 0, 0, 0) + [] {
                TDateTime date = 0;
                try_encode_date(2000, 12, 25, date);
                return date;
            }());
    }
    expect_window_shows_running(c.running);
    EXPECT_TRUE(boxes.errors.empty());
}

const TNameWaitCase kNameWaitCases[] = {
    // The three seconds it waited are the session's.
    {"NameComes",
     std::nullopt,
     {kWaiting, kWaiting, kWaiting, connection_up_since("Mobilfunk", kSighting)},
     {},
     true,
     true,
     3},
    {"NameComesDuringManualSession",
     -60,
     {kWaiting, kWaiting, connection_up_since("Mobilfunk", kSighting)},
     {"Mo.;25.12.2000;09:59:00;10:00:00;00:01:00;manuell"},
     true,
     true,
     2},
    // "Start" pressed while the link waited: nothing of that session is outside the link's.
    {"NameComesDuringManualSessionStartedWhileItWaited",
     1,
     {kWaiting, kWaiting, kWaiting, connection_up_since("Mobilfunk", kSighting)},
     {"Mo.;25.12.2000;10:00:01;10:00:01;00:00:00;manuell"},
     true,
     true,
     3},
    {"GoesBeforeItsNameCame",
     std::nullopt,
     {kWaiting, kWaiting, kWaiting, went_before_its_name("tvlppp0", kSighting)},
     {"Mo.;25.12.2000;10:00:00;10:00:03;00:00:03;" + kDfue + "tvlppp0"},
     false,
     false,
     3},
    {"GoesBeforeItsNameCameDuringManualSession",
     -60,
     {kWaiting, went_before_its_name("tvlppp0", kSighting)},
     {"Mo.;25.12.2000;09:59:00;10:00:00;00:01:00;manuell",
      "Mo.;25.12.2000;10:00:00;10:00:01;00:00:01;" + kDfue + "tvlppp0"},
     false,
     false,
     1},
    // Its name, once there, is one the user left out.
    {"IgnoredByItsName", std::nullopt, {kWaiting, kWaiting, no_connection()}, {}, false, false, 0},
    {"IgnoredByItsNameDuringManualSession",
     -60,
     {kWaiting, kWaiting, no_connection(), no_connection()},
     {},
     false,
     true,
     63},
};

INSTANTIATE_TEST_SUITE_P(ConnectionWatcher, NameWait, testing::ValuesIn(kNameWaitCases),
                         [](const testing::TestParamInfo<TNameWaitCase>& wait_case) {
                             return std::string(wait_case.param.name);
                         });

TEST_F(ConnectionWatcherTest, AnErrorEndsTheTickGoesToTheReportAndTheNextTickRuns) {
    struct Case {
        std::function<void()> raise;
        std::string report;
    };
    const Case cases[] = {
        {[] { throw EConvertError("'00:00:01' ist keine g\xFCltige Zeit"); },
         "'00:00:01' ist keine g\xFCltige Zeit."},
        {[] { throw std::runtime_error("kaputt"); }, "kaputt."},
        // A text read from the log may hold a NUL; the report shows all of it.
        {[] { throw EConvertError("'00:1\0x' ist keine g\xFCltige Zeit"s); },
         "'00:1\0x' ist keine g\xFCltige Zeit."s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        boxes.errors.clear();
        view.on_show_times = c.raise;
        tick(connection_up("A"));  // started, then the panels fail in advance
        EXPECT_EQ(boxes.errors, std::vector<std::string>{c.report});
        EXPECT_TRUE(watcher.connected());
        EXPECT_TRUE(session.running());

        view.on_show_times = nullptr;
        tick(connection_up("A"));  // the same session goes on, not a new one
        EXPECT_EQ(elapsed_seconds(), 1);
        EXPECT_EQ(boxes.errors.size(), 1u);
        tick(no_connection());
    }
    EXPECT_EQ(logged_comments(), std::vector<std::string>(std::size(cases), kDfue + "A"));
}

// An enumeration that tells of its changes is asked only when it told one, or when its last
// answer wants a second look; the ticks between go on with the last answer as if it were asked.
TEST_F(ConnectionWatcherTest, AnEnumerationThatToldNoChangeIsNotAskedAndTheSessionGoesOn) {
    ras.told_of_changes = true;
    tick(connection_up("A"));
    ASSERT_EQ(ras.calls, 1);
    for (int i = 0; i < 122; ++i) {
        tick(connection_up("A"));
    }
    EXPECT_EQ(ras.calls, 1) << "asked while nothing was told";
    EXPECT_EQ(elapsed_seconds(), 122);
    EXPECT_EQ(session.tick_count(), 1) << "the second checkpoint came on the 122nd advance";
    EXPECT_NE(test::read_bytes(log_files.tmp_file()).find(";00:02:01;"), std::string::npos);

    tick(no_connection());
    EXPECT_EQ(ras.calls, 2);
    EXPECT_FALSE(session.running());
    EXPECT_EQ(logged_comments(), std::vector<std::string>{kDfue + "A"});

    // A failure, and a name still awaited, are looked at again on every tick.
    const TClockReading since = clock.read();
    const TRasAnswer second_looks[] = {poll_failed(5), poll_failed(5), name_pending("B", since),
                                       name_pending("B", since)};
    for (const TRasAnswer& answer : second_looks) {
        const int calls = ras.calls;
        tick(answer);
        EXPECT_EQ(ras.calls, calls + 1);
    }
    EXPECT_FALSE(session.running());
    tick(connection_up_since("B", since));
    EXPECT_EQ(session.comment(), kDfue + "B");
}

}  // namespace
}  // namespace tvl
