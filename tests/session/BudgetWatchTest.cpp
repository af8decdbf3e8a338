// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/BudgetWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "RecordingView.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"
#include "session/ConnectionWatcher.h"

namespace tvl {
namespace {

using test::connection_up;
using test::no_connection;

// The watch over the session spine as the tray program ticks it: the watcher's poll, then one
// look; the notices it gives are kept by summary.
class BudgetWatchTest : public testing::Test, protected test::TLogSetup {
protected:
    test::TRecordingView view;
    TSessionControl session{view, log_files, clock};
    test::TScriptedRasApi ras;
    TConnectionWatcher watcher{session, ras, boxes};
    TPeriodTotals totals{[this] { return log_files.log_file(); }, settings, clock,
                         &log_files.own_appends()};
    std::vector<std::string> notices;

    std::unique_ptr<TBudgetWatch> watch;

    void SetUp() override { clock.set(2026, 12, 16, 10, 0, 0); }
    void watch_with(const TBudgetSettings& budget) {
        watch = std::make_unique<TBudgetWatch>(budget, dir.file("budget-notified"), totals,
                                               settings, clock);
    }
    void look() {
        const TBudgetWatch::TLook seen = watch->look(session);
        EXPECT_EQ(seen.error, "");
        if (seen.notice) {
            notices.push_back(seen.notice->summary);
        }
    }
    // n ticks of the script's answer, a second of the clock each.
    void ticks(int n, const test::TRasAnswer& answer) {
        for (int k = 0; k < n; ++k) {
            ras.then(answer);
            watcher.Timer1Timer();
            look();
            if (++clock.time.second == 60) {
                clock.time.second = 0;
                ++clock.time.minute;
            }
        }
    }
};

const std::string kEighty = "80 % des Stundenbudgets verbraucht";
const std::string kUsedUp = "Stundenbudget aufgebraucht";

// A budget lowered below what the cycle has used while nothing runs: the used seconds stay the
// same, yet the next look tells the level the new budget puts them at, and only once.
TEST_F(BudgetWatchTest, ABudgetLoweredWhileIdleGivesItsNoticeAtTheNextLook) {
    test::write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;manuell\r\n");
    watch_with({2 * 3600, 1, {}, {80, 90, 100}});
    ticks(3, no_connection());
    EXPECT_TRUE(notices.empty()) << "50 of 120 minutes";
    watch->set_budget({3600, 1, {}, {80, 90, 100}});
    EXPECT_TRUE(notices.empty());
    ticks(1, no_connection());
    EXPECT_EQ(notices, std::vector<std::string>{kEighty});
    ticks(3, no_connection());
    EXPECT_EQ(notices, std::vector<std::string>{kEighty});
    // Lowered once more, past all of it.
    watch->set_budget({40 * 60, 1, {}, {80, 90, 100}});
    ticks(2, no_connection());
    EXPECT_EQ(notices, (std::vector<std::string>{kEighty, kUsedUp}));
}

// With the budget used up every new session's start is told, once: a connection that comes in
// the tick after a click on Start (the manual session never looked at), or one that takes over a
// manual session the watch has seen already (a switch within one tick, idle at no look).
TEST_F(BudgetWatchTest, AConnectionSessionStartingInTheTickOfAManualOneIsToldOnce) {
    struct TCase {
        const char* name;
        int manual_ticks;  // looks at the manual session before the connection comes
        std::vector<std::string> told;
    };
    const TCase cases[] = {
        {"started in the same tick", 0, {kUsedUp}},
        {"taking over a running manual session", 3, {kUsedUp, kUsedUp}},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(dir.file("budget-notified"));
        notices.clear();
        test::write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;09:10:00;01:10:00;manuell\r\n");
        watch_with({3600, 1, {}, {80, 90, 100}});
        ticks(1, no_connection());
        ASSERT_EQ(notices, std::vector<std::string>{kUsedUp}) << c.name << ": 70 of 60 minutes";
        notices.clear();
        session.btnStartClick();
        ticks(c.manual_ticks, no_connection());
        ticks(1, connection_up("ppp0"));
        ASSERT_TRUE(session.running());
        EXPECT_EQ(session.comment(), "DF\xDC: ppp0") << c.name;
        ticks(5, connection_up("ppp0"));
        EXPECT_EQ(notices, c.told) << c.name;
        ticks(1, no_connection());
        EXPECT_FALSE(session.running());
    }
}

}  // namespace
}  // namespace tvl
