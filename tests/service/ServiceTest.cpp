// SPDX-License-Identifier: GPL-3.0-or-later
// The service's session without a window, and the state line a status bar gets from it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fakes.h"
#include "MountNamespace.h"
#include "NetNamespace.h"
#include "NotificationDaemon.h"
#include "PrivateBus.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogFiles.h"
#include "platform/Ansi.h"
#include "platform/DesktopNotifications.h"
#include "platform/Texts.h"
#include "service/Service.h"
#include "service/Status.h"
#include "session/SessionState.h"

namespace tvl {
namespace {

using test::connection_up;
using test::no_connection;
using test::read_bytes;
using test::write_bytes;

const std::string kName = "Firma VPN";
// The comment as the log holds it (Windows-1252) and as the journal shows it (UTF-8).
const std::string kLogged = "DF\xDC: Firma VPN";
const std::string kShown = "DF\xC3\x9C: Firma VPN";

class ServiceTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    test::TScriptedRasApi ras;
    test::TFlakyFileSystem files;
    std::ostringstream err;
    // A log named on the command line, without the ".log" the tray program's has.
    std::string log_path = dir.file("sitzungen.txt");
    std::string tmp_path = dir.file("sitzungen.tmp");
    TService service{{log_path, settings, clock, ras, files, err}};

    // n ticks of the script's answers, a second of the clock each.
    void ticks(int n, const test::TRasAnswer& answer) {
        for (int k = 0; k < n; ++k) {
            ras.then(answer);
            service.Timer1Timer();
            clock.pass(std::chrono::seconds(1));
        }
    }
    std::vector<std::string> err_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(err.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(ServiceTest, ASessionIsLoggedWithOneLineAtItsStartAndOneAtItsEnd) {
    clock.set(2026, 12, 16, 10, 0, 0);
    ticks(3, connection_up(kName));
    EXPECT_TRUE(service.session().running());
    ticks(1, no_connection());
    EXPECT_EQ(read_bytes(log_path),
              "Mi.;16.12.2026;10:00:00;10:00:03;00:00:03;" + kLogged + "\r\n");
    EXPECT_EQ(err_lines(), (std::vector<std::string>{
                               "tvl-service: Sitzung beginnt: " + kShown,
                               "tvl-service: Sitzung beendet: " + kShown + ", 00:00:03",
                           }));
}

TEST_F(ServiceTest, AFailingWriteIsSaidOnStderrAndTheCheckpointStays) {
    clock.set(2026, 12, 16, 10, 0, 0);
    ticks(62, connection_up(kName));  // the 61st advance writes the checkpoint
    ASSERT_TRUE(std::filesystem::exists(tmp_path));
    const std::string checkpoint = read_bytes(tmp_path);
    write_bytes(log_path, "");
    files.full_for = log_path;
    ticks(1, no_connection());
    EXPECT_FALSE(service.session().running());
    EXPECT_EQ(read_bytes(tmp_path), checkpoint);
    const std::vector<std::string> lines = err_lines();
    ASSERT_EQ(lines.size(), 2u) << err.str();
    // The box's text, as the tray program would show it.
    EXPECT_EQ(lines[1],
              "tvl-service: " + utf8_from_ansi(error_report_text(in_out_error_text(101))));
    // The end still finds the line pending and says it stays unwritten.
    EXPECT_FALSE(service.stop_for_end());
    EXPECT_EQ(read_bytes(tmp_path), checkpoint);
    files.full_for.clear();
    EXPECT_TRUE(service.stop_for_end());
    const std::string log = read_bytes(log_path);
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
    EXPECT_EQ(log.rfind(";00:01:02;" + kLogged + "\r\n"), log.size() - kLogged.size() - 12) << log;
    EXPECT_FALSE(std::filesystem::exists(tmp_path));
}

TEST_F(ServiceTest, TheEndLogsARunningSession) {
    clock.set(2026, 12, 16, 23, 59, 0);
    ticks(5, connection_up(kName));
    EXPECT_TRUE(service.stop_for_end());
    EXPECT_EQ(read_bytes(log_path),
              "Mi.;16.12.2026;23:59:00;23:59:05;00:00:05;" + kLogged + "\r\n");
}

TEST_F(ServiceTest, RecoveryMendsACutLineAndLogsTheCheckpointOnce) {
    const std::string earlier = "Di.;15.12.2026;08:00:00;08:30:00;00:30:00;manuell\r\n";
    const std::string session = "Mi.;16.12.2026;09:00:00;09:01:01;00:01:01;" + kLogged;
    write_bytes(log_path, earlier + session.substr(0, 30));  // killed within the append
    write_bytes(tmp_path, session + "\r\n");
    service.recover();
    EXPECT_EQ(read_bytes(log_path), earlier + session + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(tmp_path));
    EXPECT_EQ(err.str(), "");
}

TEST_F(ServiceTest, TheStateHasThePanelsTimes) {
    write_bytes(log_path,
                "Mi.;16.12.2026;08:00:00;08:10:00;00:10:00;manuell\r\n"
                "Mo.;14.12.2026;08:00:00;09:00:00;01:00:00;manuell\r\n"
                "Mo.;30.11.2026;08:00:00;10:00:00;02:00:00;manuell\r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    EXPECT_EQ(service.state(), (TSessionState{false, "", 0, 600, 4200, 11400}));
    ticks(4, connection_up(kName));
    EXPECT_EQ(service.state(), (TSessionState{true, kShown, 4, 604, 4204, 11404}));
    ticks(1, no_connection());
    EXPECT_EQ(service.state(), (TSessionState{false, "", 0, 604, 4204, 11404}));
}

TEST(SessionState, TheAnswerReadsBackAndNothingElseDoes) {
    const TSessionState states[] = {
        {true, kShown, 5025, 7800, 90000, 3600000},
        {false, "", 0, 0, 0, 0},
        {true, "Mit  zwei Leerzeichen ", 1, 1, 1, 1},
        {false, "", 0, -1, -1, 12},  // totals that could not be read
    };
    for (const TSessionState& state : states) {
        EXPECT_EQ(read_state_answer(state_answer(state)), state) << state_answer(state);
    }
    // A connection's name never breaks the line.
    EXPECT_EQ(state_answer({true, "a\nb\rc", 1, 1, 1, 1}), "state 1 1 1 1 1 a b c\n");
    for (const std::string bad : {"", "state\n", "state 2 1 1 1 1 x\n", "state 1 1 1 1 x\n",
                                  "state 1 1 1 1\n", "show\n", "state 1 1x 1 1 1 a\n"}) {
        EXPECT_FALSE(read_state_answer(bad)) << bad;
    }
}

TEST(SessionState, StatusLinesForTheBar) {
    const TRegionalSettings settings = default_regional_settings();
    struct TCase {
        TSessionState state;
        std::string text;
        std::string json;
    };
    const TCase cases[] = {
        {{true, "DF\xC3\x9C: Firma VPN", 5025, 12825, 100000, 400000},
         "\xE2\x97\x8F 01:23:45 DF\xC3\x9C: Firma VPN",
         "{\"running\":true,\"comment\":\"DF\xC3\x9C: Firma VPN\",\"elapsed\":5025,"
         "\"today\":12825,\"month\":100000,\"total\":400000}"},
        {{false, "", 0, 7800, 7800, 7800},
         "\xE2\x97\x8B heute 02:10:00",
         "{\"running\":false,\"comment\":\"\",\"elapsed\":0,\"today\":7800,\"month\":7800,"
         "\"total\":7800}"},
        {{false, "", 0, 360000, 360000, 360000}, "\xE2\x97\x8B heute 100:00:00", ""},
        {{false, "", 0, -1, -1, -1}, "\xE2\x97\x8B heute ?", ""},
        {{true, "say \"hi\" \\ \t", 1, 1, 1, 1},
         "\xE2\x97\x8F 00:00:01 say \"hi\" \\ \t",
         "{\"running\":true,\"comment\":\"say \\\"hi\\\" \\\\ \\u0009\",\"elapsed\":1,"
         "\"today\":1,\"month\":1,\"total\":1}"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(status_text(c.state, settings), c.text);
        if (!c.json.empty()) {
            EXPECT_EQ(status_json(c.state), c.json);
        }
    }
}

// Records the notices instead of showing them, and answers as told.
class TRecordingNotifier final : public TDesktopNotifier {
public:
    std::vector<std::string> summaries;  // UTF-8, for readable failures
    std::vector<std::string> bodies;
    TNotifyResult result = TNotifyResult::sent;

    TNotifyResult notify(const std::string& summary, const std::string& body) override {
        summaries.push_back(utf8_from_ansi(summary));
        bodies.push_back(utf8_from_ansi(body));
        return result;
    }
};

// The service with an hour budget of one hour, counted from the 1st of the month.
// The service's ticks come every 990 ms and stop in a suspend; its sessions are timed by the
// monotonic clock all the same, and the state tells the time up to the question.
TEST_F(ServiceTest, ASessionIsTheTimeOnlineHoweverTheTicksCome) {
    clock.set(2026, 12, 16, 10, 0, 0);
    for (int k = 0; k < 101; ++k) {
        ras.then(connection_up(kName));
        service.Timer1Timer();
        if (k == 50) {
            clock.suspend(std::chrono::hours(1));  // the wall clock goes on, the session not
        }
        clock.pass(std::chrono::milliseconds(990));
    }
    clock.pass(std::chrono::milliseconds(500));
    EXPECT_EQ(service.state().elapsed, 100) << "100.49 s since the start";
    EXPECT_EQ(std::lround(service.session().elapsed() * 86400), 99) << "99 s at the last tick";
    ticks(1, no_connection());
    EXPECT_EQ(read_bytes(log_path),
              "Mi.;16.12.2026;10:00:00;11:01:40;00:01:40;" + kLogged + "\r\n");
}

class ServiceBudgetTest : public ServiceTest {
protected:
    TBudgetSettings budget{3600, 1, {}, {80, 90, 100}};
    std::string record = dir.file("config/tarvelo/budget-notified");
    TRecordingNotifier recorder;

    std::unique_ptr<TService> started(TDesktopNotifier* notifier) {
        auto started = std::make_unique<TService>(
            TServiceSetup{log_path, settings, clock, ras, files, err, budget, record, notifier});
        started->recover();
        return started;
    }
    void ticks_of(TService& budgeted, int n, const test::TRasAnswer& answer) {
        for (int k = 0; k < n; ++k) {
            ras.then(answer);
            budgeted.Timer1Timer();
            clock.pass(std::chrono::seconds(1));
        }
    }
    size_t err_count(const std::string& line) const {
        const std::vector<std::string> lines = err_lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

const std::string kEighty = "tvl-service: Stundenbudget: 80 % des Stundenbudgets verbraucht";

// What the service tells the desktop with a logged 50-minute session of a one-hour budget: one
// notice at 80 %, recorded, so that a restart tells nothing again.
TEST_F(ServiceBudgetTest, FiftyLoggedMinutesOfAnHourGiveOneNoticeAtEightyPercentOnTheBus) {
    const std::string reason = test::notification_daemon_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI installs what this needs, so it must run there: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const test::TPrivateBus bus;
    const test::TNotificationDaemon daemon(bus);
    TDesktopNotifications notifications(bus.address());
    write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;" + kLogged + "\r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    {
        const std::unique_ptr<TService> budgeted = started(&notifications);
        ticks_of(*budgeted, 3, no_connection());
    }
    EXPECT_EQ(daemon.notify_calls(),
              std::vector<std::string>{"Notify \"Tarvelo\" 0 \"io.github.tarvelo.Tarvelo\" "
                                       "\"80 % des Stundenbudgets verbraucht\" "
                                       "\"00:50 von 01:00 h, noch 00:10 h bis 31.12.\" [] "
                                       "{\"image-data\": <image>} -1"});
    EXPECT_EQ(err_count(kEighty), 1u) << err.str();
    const std::unique_ptr<TService> restarted = started(&notifications);
    ticks_of(*restarted, 3, no_connection());
    EXPECT_EQ(daemon.notify_calls().size(), 1u);
    EXPECT_EQ(err_count(kEighty), 1u) << err.str();
}

// A running session counts from its start; it crosses the next level at the tick that reaches
// it. The session's own start at 100 % tells again, every time.
TEST_F(ServiceBudgetTest, ARunningSessionCrossesTheLevelsAtTheTicksThatReachThem) {
    write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;" + kLogged + "\r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    const std::unique_ptr<TService> budgeted = started(&recorder);
    ticks_of(*budgeted, 1, no_connection());
    EXPECT_EQ(recorder.summaries, std::vector<std::string>{"80 % des Stundenbudgets verbraucht"});
    // The running seconds when the next notice comes, as the tick that told it took them:
    // 54:00 is 90 %, 60:00 all of it.
    const auto elapsed_at_next_notice = [&] {
        const size_t told = recorder.summaries.size();
        for (int k = 0; k < 1000 && recorder.summaries.size() == told; ++k) {
            ticks_of(*budgeted, 1, connection_up(kName));
        }
        return std::lround(budgeted->session().elapsed() * 86400);
    };
    EXPECT_EQ(elapsed_at_next_notice(), 240);
    EXPECT_EQ(elapsed_at_next_notice(), 600);
    ASSERT_EQ(recorder.summaries.size(), 3u);
    EXPECT_EQ(recorder.summaries[1], "90 % des Stundenbudgets verbraucht");
    EXPECT_EQ(recorder.summaries[2], "Stundenbudget aufgebraucht");
    EXPECT_EQ(recorder.bodies[2], "01:00 von 01:00 h, noch 00:00 h bis 31.12.");
    ticks_of(*budgeted, 5, connection_up(kName));
    ticks_of(*budgeted, 1, no_connection());
    EXPECT_EQ(recorder.summaries.size(), 3u) << "the end of a session tells nothing";
    ticks_of(*budgeted, 2, connection_up(kName));
    ASSERT_EQ(recorder.summaries.size(), 4u) << "a new session past the budget";
    EXPECT_EQ(recorder.summaries[3], "Stundenbudget aufgebraucht");
    ticks_of(*budgeted, 3, connection_up(kName));
    EXPECT_EQ(recorder.summaries.size(), 4u);
}

// The wakes a sleeping service plans for a running session: each planned tick does what it was
// woken for (a checkpoint written, a level told), and the ticks slept through before it, run
// when it comes, do nothing but count.
TEST_F(ServiceBudgetTest, ARunningSessionWakesTheServiceOnlyForItsCheckpointsAndLevels) {
    struct TCase {
        const char* what;
        TBudgetSettings budget;
        std::vector<int64_t> wakes;
        std::vector<std::string> told;  // at the end
    };
    const TCase cases[] = {
        {"no budget", {}, {60, 61, 61}, {}},
        // 47:50 logged of one hour: 80 % in 10 s, 90 % at 54:00.
        {"a level before the checkpoint",
         {3600, 1, {}, {80, 90, 100}},
         {10, 50, 61, 61, 61, 61, 61, 5},
         {"80 % des Stundenbudgets verbraucht", "90 % des Stundenbudgets verbraucht"}},
        {"a session the budget does not count",
         {3600, 1, {"Andere*"}, {80, 90, 100}},
         {60, 61, 61},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(record);
        write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:47:50;00:47:50;" + kLogged + "\r\n");
        clock.set(2026, 12, 16, 10, 0, 0);
        ras.told_of_changes = true;
        budget = c.budget;
        TRecordingNotifier told;
        const std::unique_ptr<TService> budgeted = started(&told);
        ticks_of(*budgeted, 1, connection_up(kName));
        ASSERT_TRUE(budgeted->session().running());
        std::vector<int64_t> wakes;
        for (size_t wake = 0; wake < c.wakes.size(); ++wake) {
            const std::optional<int64_t> next = budgeted->ticks_to_next_wake();
            ASSERT_TRUE(next.has_value());
            wakes.push_back(*next);
            const std::string checkpoint = read_bytes(tmp_path);
            const size_t notices = told.summaries.size();
            ticks_of(*budgeted, static_cast<int>(*next - 1), connection_up(kName));
            ASSERT_EQ(read_bytes(tmp_path), checkpoint) << "a tick slept through wrote one";
            ASSERT_EQ(told.summaries.size(), notices) << "a tick slept through told a level";
            ticks_of(*budgeted, 1, connection_up(kName));
            EXPECT_TRUE(read_bytes(tmp_path) != checkpoint || told.summaries.size() > notices)
                << "woken for nothing at wake " << wake;
        }
        EXPECT_EQ(wakes, c.wakes);
        EXPECT_EQ(told.summaries, c.told);
        ticks_of(*budgeted, 1, no_connection());
    }
}

// Without a session nothing wakes the service but a change: of the links, the budget or the day.
TEST_F(ServiceTest, AnIdleServiceSleepsUntilSomethingChanges) {
    EXPECT_EQ(service.ticks_to_next_wake(), 1) << "the first tick looks at everything";
    ticks(1, no_connection());
    EXPECT_EQ(service.ticks_to_next_wake(), 1) << "an enumeration not told of changes is asked";
    ras.told_of_changes = true;
    ticks(1, no_connection());
    EXPECT_EQ(service.ticks_to_next_wake(), std::nullopt);

    ras.then(connection_up(kName));
    EXPECT_EQ(service.ticks_to_next_wake(), 1) << "a link came";
    service.Timer1Timer();
    ticks(1, no_connection());
    EXPECT_EQ(service.ticks_to_next_wake(), std::nullopt) << "it went and was logged";

    service.day_changed();
    EXPECT_EQ(service.ticks_to_next_wake(), 1);
    ticks(1, no_connection());
    service.set_budget({3600, 1, {}, {80}});
    EXPECT_EQ(service.ticks_to_next_wake(), 1);
    ticks(1, test::poll_failed(5));
    EXPECT_EQ(service.ticks_to_next_wake(), 1) << "a failed poll is tried again";
    ticks(1, no_connection());
    EXPECT_EQ(service.ticks_to_next_wake(), std::nullopt);
}

// A session that a kill left in the checkpoint is logged at the start; the first tick tells
// the level it crossed.
TEST_F(ServiceBudgetTest, ALevelCrossedByARecoveredSessionIsToldAtTheFirstTick) {
    write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:30:00;00:30:00;" + kLogged + "\r\n");
    write_bytes(tmp_path, "Mi.;16.12.2026;09:00:00;09:25:00;00:25:00;" + kLogged + "\r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    const std::unique_ptr<TService> budgeted = started(&recorder);
    EXPECT_TRUE(recorder.summaries.empty());
    ticks_of(*budgeted, 1, no_connection());
    EXPECT_EQ(recorder.summaries, std::vector<std::string>{"90 % des Stundenbudgets verbraucht"})
        << "80 and 90 crossed at once are told as 90";
}

// Only the cycle's sessions of the budget's connections count, the running one as well.
TEST_F(ServiceBudgetTest, OnlyTheCyclesSessionsOfTheBudgetsConnectionsCount) {
    budget.cycle_start = 15;
    budget.connections = {"DF\xC3\x9C: Firma*"};
    write_bytes(log_path,
                "Fr.;11.12.2026;08:00:00;09:00:00;01:00:00;" + kLogged +
                    "\r\n"  // last cycle
                    "Di.;15.12.2026;08:00:00;08:20:00;00:20:00;" +
                    kLogged +
                    "\r\n"                                                           // counts
                    "Mi.;16.12.2026;08:00:00;09:00:00;01:00:00;manuell\r\n"          // not Firma
                    "Mi.;16.12.2026;09:00:00;09:27:00;00:27:00;DF\xDC: Firma\r\n");  // counts
    clock.set(2026, 12, 16, 10, 0, 0);
    const std::unique_ptr<TService> budgeted = started(&recorder);
    ticks_of(*budgeted, 1, no_connection());
    EXPECT_TRUE(recorder.summaries.empty()) << "47 minutes are 78 %";
    ticks_of(*budgeted, 60, connection_up("Privat"));
    EXPECT_TRUE(recorder.summaries.empty()) << "another connection's minute";
    ticks_of(*budgeted, 1, no_connection());
    // Started at the first tick, the session is a minute old at the 61st.
    ticks_of(*budgeted, 60, connection_up(kName));
    EXPECT_TRUE(recorder.summaries.empty()) << "47:59 are not 80 %";
    ticks_of(*budgeted, 1, connection_up(kName));
    EXPECT_EQ(recorder.summaries, std::vector<std::string>{"80 % des Stundenbudgets verbraucht"});
}

// The journal tells each notice once; what became of it on the desktop only where there is
// something to do about it.
TEST_F(ServiceBudgetTest, TheJournalSaysANoticeAndWhatKeptItFromTheDesktop) {
    const std::string no_bus =
        "tvl-service: Kein Sitzungsbus: Hinweise zum Stundenbudget nur im Journal.";
    const std::string failed =
        "tvl-service: Der Sitzungsbus antwortet nicht: Hinweis nicht gezeigt.";
    struct TCase {
        TNotifyResult result;
        std::vector<std::string> after_two_notices;
    };
    const std::string ninety = "tvl-service: Stundenbudget: 90 % des Stundenbudgets verbraucht";
    const TCase cases[] = {
        {TNotifyResult::sent, {kEighty, ninety}},
        {TNotifyResult::no_owner, {kEighty, ninety}},
        {TNotifyResult::no_bus, {kEighty, no_bus, ninety}},  // said once
        {TNotifyResult::failed, {kEighty, failed, ninety, failed}},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(record);
        err.str("");
        recorder.result = c.result;
        write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;" + kLogged + "\r\n");
        clock.set(2026, 12, 16, 10, 0, 0);
        const std::unique_ptr<TService> budgeted = started(&recorder);
        ticks_of(*budgeted, 1, no_connection());
        // A session the service did not write itself: the totals read the file again.
        write_bytes(log_path,
                    read_bytes(log_path) + "Mi.;16.12.2026;09:00:00;09:05:00;00:05:00;manuell\r\n");
        ticks_of(*budgeted, 2, no_connection());
        EXPECT_EQ(err_lines(), c.after_two_notices) << static_cast<int>(c.result);
    }
}

// A record of notices that cannot be written is said once in the journal, by what stands in
// its way, in the log's own words; the notices themselves are told all the same, and what is in
// the record's place stays as it was. A read-only or a full disk is a mount in a process of its
// own (root writes through any mode); root is refused another user's file all the same.
TEST_F(ServiceBudgetTest, ANoticeRecordInAnUnwritableFolderIsOneJournalLine) {
    const std::string reason = test::mount_namespace_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    constexpr uid_t kOther = 4732;
    // All of this cycle given: were it read, both notices would be kept back.
    const std::string kGivenRecord = "cycle=2026-12-01..2026-12-31\nlevel=100\n";
    enum TWhere { kPlain, kReadOnly, kFull };
    struct TCase {
        const char* what;
        TWhere where;
        std::function<void(const std::string& folder, const std::string& file)> make;
        std::string said;  // %R stands for the record
    };
    const TCase cases[] = {
        {"a read-only disk", kReadOnly, [](const std::string&, const std::string&) {},
         "Die Datei %R liegt auf einem schreibgesch\xC3\xBCtzten Datentr\xC3\xA4ger"},
        {"a full disk", kFull,
         [](const std::string& folder, const std::string&) {
             const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
             const std::string block(4096, 'x');
             while (::write(fd, block.data(), block.size()) > 0) {
             }
             while (::write(fd, block.data(), 1) > 0) {
             }
             ::close(fd);
         },
         "Konnte %R nicht schreiben: Kapazit\xC3\xA4t der Diskette/Festplatte ersch\xC3\xB6pft"},
        {"a folder in its place", kPlain,
         [](const std::string&, const std::string& file) {
             std::filesystem::create_directory(file);
         },
         "%R ist ein Ordner, keine Datei"},
        {"a link to nothing", kPlain,
         [](const std::string& folder, const std::string& file) {
             std::filesystem::create_symlink(folder + "/weg", file);
         },
         "Die Datei %R ist ein symbolischer Verweis; Tarvelo folgt ihm nicht"},
        {"another user's record", kPlain,
         [&](const std::string&, const std::string& file) {
             write_bytes(file, kGivenRecord);
             [[maybe_unused]] const int owned = ::chown(file.c_str(), kOther, kOther);
         },
         "Die Datei %R geh\xC3\xB6rt einem anderen Benutzer; Tarvelo liest und schreibt sie "
         "nicht"},
    };
    const auto filled = [](std::string text, const std::string& file) {
        return text.replace(text.find("%R"), 2, file);
    };
    // What stands under a name, to tell whether it was changed.
    const auto place_of = [](const std::string& path) -> std::string {
        const auto status = std::filesystem::symlink_status(path);
        if (std::filesystem::is_symlink(status)) {
            return "link to " + std::filesystem::read_symlink(path).string();
        }
        if (std::filesystem::is_directory(status)) {
            return "folder";
        }
        return std::filesystem::exists(status) ? "file " + read_bytes(path) : "none";
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file(std::string("config-") + std::to_string(&c - cases));
        record = folder + "/budget-notified";
        std::filesystem::create_directories(folder);
        write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;" + kLogged + "\r\n");
        clock.set(2026, 12, 16, 10, 0, 0);
        err.str("");
        recorder.summaries.clear();
        const std::string journal = folder + "-journal";
        // Seen from here, a mount's record is none before and after.
        std::string before = "none";
        const auto body = [&] {
            c.make(folder, record);
            if (c.where == kPlain) {
                before = place_of(record);
            }
            const std::unique_ptr<TService> budgeted = started(&recorder);
            ticks_of(*budgeted, 2, no_connection());
            write_bytes(log_path, read_bytes(log_path) +
                                      "Mi.;16.12.2026;09:00:00;09:05:00;00:05:00;manuell\r\n");
            ticks_of(*budgeted, 3, no_connection());
            write_bytes(journal, err.str());
            return recorder.summaries.size() == 2 ? 0 : 1;
        };
        const int ran = c.where == kReadOnly ? test::run_with_read_only_folder(folder, "", body)
                        : c.where == kFull   ? test::run_with_tmpfs(folder, 64 * 1024, body)
                                             : body();
        EXPECT_EQ(ran, 0) << "80 and 90 % were not both told";
        err.str(read_bytes(journal));
        EXPECT_EQ(err_lines(),
                  (std::vector<std::string>{
                      "tvl-service: Stundenbudget: " + filled(c.said, record), kEighty,
                      "tvl-service: Stundenbudget: 90 % des Stundenbudgets verbraucht"}));
        EXPECT_EQ(place_of(record), before) << "the record's place was changed";
    }
}

// A log line that does not read is said once, and the service times on. Its lines are the
// user's language: the service's own texts and the libraries' alike.
TEST_F(ServiceBudgetTest, ALogLineTheBudgetCannotReadIsSaidOnce) {
    struct TCase {
        bool english;
        std::vector<std::string> said;
    };
    const TCase cases[] = {
        {false,
         {"tvl-service: Sitzung beginnt: " + kShown,
          "tvl-service: Stundenbudget: Zeile 2 \xE2\x80\x9EMi.;16.12.2026;08:00:00;"
          "08:50:00;kaputt;DF\xC3\x9C: Firma VPN\xE2\x80\x9C: 'kaputt' ist keine "
          "g\xC3\xBCltige Zeit",
          "tvl-service: Sitzung beendet: " + kShown + ", 00:00:03"}},
        {true,
         {"tvl-service: Session begins: " + kShown,
          "tvl-service: Hour budget: Line 2 \xE2\x80\x9CMi.;16.12.2026;08:00:00;"
          "08:50:00;kaputt;DF\xC3\x9C: Firma VPN\xE2\x80\x9D: 'kaputt' is not a valid time",
          "tvl-service: Session ended: " + kShown + ", 00:00:03"}},
    };
    for (const TCase& c : cases) {
        use_english_texts(c.english);
        write_bytes(log_path, " \t\r\nMi.;16.12.2026;08:00:00;08:50:00;kaputt;" + kLogged + "\r\n");
        clock.set(2026, 12, 16, 10, 0, 0);
        err.str("");
        const std::unique_ptr<TService> budgeted = started(&recorder);
        ticks_of(*budgeted, 3, connection_up(kName));
        ticks_of(*budgeted, 1, no_connection());
        EXPECT_EQ(err_lines(), c.said) << (c.english ? "English" : "German");
    }
    use_english_texts(false);
    EXPECT_TRUE(recorder.summaries.empty());
}

// A line of blanks an editor left holds no session: the service keeps its budget and tells its
// level, and says nothing of the line.
TEST_F(ServiceBudgetTest, ALineOfBlanksLeavesTheBudgetAsItIs) {
    write_bytes(log_path, "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;" + kLogged + "\r\n  \r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    const std::unique_ptr<TService> budgeted = started(&recorder);
    ticks_of(*budgeted, 3, no_connection());
    EXPECT_EQ(recorder.summaries, std::vector<std::string>{"80 % des Stundenbudgets verbraucht"});
    EXPECT_EQ(err_lines(), std::vector<std::string>{kEighty});
}

// What a status bar shows of a log nobody holds with a line of blanks in it: the day's, month's
// and log's totals, and the budget.
TEST(ServiceStatusOfTheLog, ALineOfBlanksHoldsNoSession) {
    const test::TTempDir dir;
    const std::string log = dir.file("tvl.log");
    write_bytes(log, "Mo.;20.12.2026;10:00:00;11:00:00;01:00:00;manuell\r\n  \r\n");
    const std::string config = dir.file("tarvelo.conf");
    write_bytes(config, "[budget]\nhours=10\n");
    const TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    clock.set(2026, 12, 20, 12, 0, 0);
    std::ostringstream json;
    EXPECT_EQ(run_status(log, config, true, false, settings, clock, json), 0);
    EXPECT_EQ(json.str().rfind("{\"running\":false,\"comment\":\"\",\"elapsed\":0,\"today\":3600,"
                               "\"month\":3600,\"total\":3600,\"budget\":{\"budget\":36000,"
                               "\"used\":3600,",
                               0),
              0u)
        << json.str();
    std::ostringstream text;
    EXPECT_EQ(run_status(log, config, false, false, settings, clock, text), 0);
    EXPECT_EQ(text.str(), "\u25CB heute 01:00:00\n");
}

// The status call's budget: the log's sessions of the cycle and the holder's running session,
// which began its elapsed seconds before now, counted only when that lies in the cycle and its
// connection is the budget's.
TEST(StatusBudget, TheRunningSessionCountsWhenItBeganInTheCycleOnTheBudgetsConnection) {
    const test::TTempDir dir;
    const std::string log = dir.file("tvl.log");
    write_bytes(log, "Mo.;14.12.2026;08:00:00;09:00:00;01:00:00;" + kLogged + "\r\n" +
                         "Di.;15.12.2026;08:00:00;08:20:00;00:20:00;" + kLogged + "\r\n" +
                         "Di.;15.12.2026;09:00:00;09:30:00;00:30:00;manuell\r\n");
    const TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    clock.set(2026, 12, 16, 10, 0, 0);
    const TBudgetSettings budget{3600, 15, {"DF\xC3\x9C: Firma*"}, {80, 90, 100}};
    TPeriodTotals totals([&] { return log; }, settings, clock);
    totals.set_billing_cycle(budget.cycle_start, comment_patterns(budget.connections));
    struct TCase {
        TSessionState state;
        int64_t used;
    };
    const TCase cases[] = {
        {{false, "", 0, 0, 0, 0}, 1200},
        {{true, kShown, 600, 0, 0, 0}, 1800},
        {{true, "Privat", 600, 0, 0, 0}, 1200},
        // Began on the cycle's first day at 00:00, and a second before it.
        {{true, kShown, 122400, 0, 0, 0}, 1200 + 122400},
        {{true, kShown, 122401, 0, 0, 0}, 1200},
    };
    for (const TCase& c : cases) {
        const TBudgetUse use = budget_use_of(budget, c.state, totals, clock);
        EXPECT_EQ(use.used, c.used) << c.state.comment << " " << c.state.elapsed;
        EXPECT_EQ(use.cycle, billing_cycle(today(clock), 15));
        EXPECT_EQ(use.budget, 3600);
    }
}

}  // namespace
}  // namespace tvl
