// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/TrayProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using test::connection_up;
using test::no_connection;
using test::read_bytes;
using test::write_bytes;

const std::string kEighty = "80 % des Stundenbudgets verbraucht";

// The window as a front end keeps it: panels, the tip, the notices; the session's refreshes
// show the panels, as the main window does while it is shown.
class TWindow final : public TSessionView, public TTrayView {
public:
    TTrayProgram* program = nullptr;
    std::map<TTimePanel, std::string> panels;
    std::vector<std::string> order;  // "jetzt", "aim", "tag" ...
    std::vector<std::string> tips;
    std::vector<std::string> notices;
    bool shown = false;

    void set_start_enabled(bool) override {}
    void set_stopp_enabled(bool) override {}
    void set_tray_icon_active(bool) override {}
    void show_times() override {
        if (shown) {
            program->show_times();
        }
    }
    void set_panel(TTimePanel panel, const std::string& text) override {
        static const std::map<TTimePanel, std::string> names{{TTimePanel::jetzt, "jetzt"},
                                                             {TTimePanel::tag, "tag"},
                                                             {TTimePanel::monat, "monat"},
                                                             {TTimePanel::gesamt, "gesamt"}};
        panels[panel] = text;
        order.push_back(names.at(panel));
    }
    void aim_clock_refresh() override { order.push_back("aim"); }
    void set_tip(const std::string& tip) override { tips.push_back(tip); }
    void notify(const std::string& summary, const std::string&) override {
        notices.push_back(summary);
    }
};

class TrayProgramTest : public testing::Test, protected test::TLogSetup {
protected:
    TWindow window;
    test::TScriptedRasApi ras;
    std::ostringstream diagnostics;
    std::unique_ptr<TTrayProgram> tray;

    void SetUp() override { clock.set(2026, 12, 16, 10, 0, 0); }
    void make(const TBudgetSettings& budget = {}) {
        tray =
            std::make_unique<TTrayProgram>(TTrayProgramSetup{program, settings, clock, ras, files,
                                                             budget, dir.file("budget-notified")},
                                           window, boxes, window, diagnostics);
        window.program = tray.get();
    }
    // One tick a second after the last, the enumeration answering as given.
    void tick(const test::TRasAnswer& answer = no_connection()) {
        clock.pass(1s);
        ras.then(answer);
        tray->tick();
    }
    long session_seconds() const { return std::lround(tray->session().elapsed() * 86400.0); }
};

// A session a crash left in the checkpoint is in the log before the first tick, and the budget
// counts it at once: its notice and the tip's line come with the start, not a second later.
TEST_F(TrayProgramTest, TheStartLogsACrashedSessionAndTheBudgetCountsItAtOnce) {
    write_bytes(tmp_path(), "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;manuell\r\n");
    make({3600, 1, {}, {80, 90, 100}});
    tray->start();
    EXPECT_EQ(read_bytes(log_path()), "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;manuell\r\n");
    EXPECT_FALSE(std::filesystem::exists(tmp_path()));
    EXPECT_EQ(window.notices, std::vector<std::string>{kEighty});
    ASSERT_EQ(window.tips.size(), 1u);
    EXPECT_EQ(window.tips[0].rfind(" Tarvelo \n00:50 von 01:00 h", 0), 0u) << window.tips[0];
    EXPECT_EQ(tray->tip(), window.tips[0]);
    EXPECT_TRUE(boxes.errors.empty());
}

// The watcher goes first in a tick and the budget looks after it, so the notice of a level comes
// in the very tick whose session time reaches it, and the tip's minute with it.
TEST_F(TrayProgramTest, ATickLetsTheBudgetSeeTheSessionTheWatcherJustAdvanced) {
    write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:47:50;00:47:50;manuell\r\n");
    make({3600, 1, {}, {80, 90, 100}});
    tray->start();
    ASSERT_TRUE(window.notices.empty()) << "47:50 of 60:00 is below 80 %";
    for (int n = 0; n < 20; ++n) {
        tick(connection_up("ppp0"));
        ASSERT_TRUE(tray->session().running());
        const bool reached = session_seconds() >= 10;  // 48:00 is 80 %
        EXPECT_EQ(window.notices.size(), reached ? 1u : 0u) << session_seconds() << " s";
        EXPECT_NE(window.tips.back().find(reached ? "00:48 von" : "00:47 von"), std::string::npos)
            << session_seconds() << " s: " << window.tips.back();
    }
    EXPECT_EQ(tray->session().comment(), "DF\xDC: ppp0");
}

// The tip is handed on only when it changes; without a budget it is the name alone, and a
// changed budget is followed at once, back to the name alone when it is taken away.
TEST_F(TrayProgramTest, TheTipChangesOnlyWithItsTextAndFollowsABudgetChangeAtOnce) {
    write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:30:00;00:30:00;manuell\r\n");
    make();
    tray->start();
    for (int n = 0; n < 3; ++n) {
        tick();
    }
    EXPECT_EQ(tray->tip(), " Tarvelo ");
    EXPECT_TRUE(window.tips.empty());

    tray->set_budget({3600, 1, {}, {80, 90, 100}});
    ASSERT_EQ(window.tips.size(), 1u);
    EXPECT_EQ(window.tips[0].rfind(" Tarvelo \n00:30 von 01:00 h", 0), 0u) << window.tips[0];
    for (int n = 0; n < 3; ++n) {
        tick();
    }
    EXPECT_EQ(window.tips.size(), 1u) << "an idle minute changes nothing";

    tray->set_budget({});
    ASSERT_EQ(window.tips.size(), 2u);
    EXPECT_EQ(window.tips[1], " Tarvelo ");
    EXPECT_TRUE(window.notices.empty());
}

// A Stop that cannot write its line is reported and leaves the session unlogged; the program's
// end then stops once more: "Beenden" reports the failure in a box and stays, the end of the
// desktop session tells it on stderr. Once the log takes the line, either ends with it logged.
TEST_F(TrayProgramTest, AnEndWithTheLineUnwrittenFailsUntilTheLogTakesIt) {
    struct TCase {
        const char* name;
        bool (TTrayProgram::*end)();
        size_t boxes_at_the_end;
        bool told_on_stderr;
    };
    const TCase cases[] = {
        {"Beenden", &TTrayProgram::close, 2, false},
        {"end of the desktop session", &TTrayProgram::stop_for_shutdown, 1, true},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(log_path());
        boxes.errors.clear();
        diagnostics.str("");
        clock.set(2026, 12, 16, 10, 0, 0);
        make();
        tray->start();
        std::filesystem::create_directory(log_path());  // the log cannot be written
        tray->start_click();
        tick();
        tray->stop_click();
        EXPECT_EQ(boxes.errors.size(), 1u) << c.name;
        EXPECT_TRUE(tray->session().unlogged()) << c.name;

        EXPECT_FALSE((*tray.*c.end)()) << c.name;
        EXPECT_EQ(boxes.errors.size(), c.boxes_at_the_end) << c.name;
        EXPECT_EQ(diagnostics.str().rfind("tvl: ", 0) == 0, c.told_on_stderr)
            << c.name << ": " << diagnostics.str();
        EXPECT_TRUE(tray->session().unlogged()) << c.name;

        std::filesystem::remove(log_path());
        EXPECT_TRUE((*tray.*c.end)()) << c.name;
        EXPECT_FALSE(tray->session().unlogged()) << c.name;
        EXPECT_EQ(read_bytes(log_path()), "Mi.;16.12.2026;10:00:00;10:00:01;00:00:01;manuell\r\n")
            << c.name;
        EXPECT_EQ(boxes.errors.size(), c.boxes_at_the_end) << c.name;
    }
}

// The panels: today's, this month's and all sessions' totals, each with the running session in;
// the clock's refresh is aimed before the totals are read, so a log line that does not read
// stops the panels after the session's clock, not the clock.
TEST_F(TrayProgramTest, ThePanelsAddTheRunningSessionAndABadLineLeavesTheClockGoing) {
    const std::string earlier =
        "Mo.;16.11.2026;08:00:00;09:00:00;01:00:00;manuell\r\n"
        "Di.;15.12.2026;08:00:00;08:10:00;00:10:00;manuell\r\n"
        "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;manuell\r\n";
    write_bytes(log_path(), earlier);
    make();
    tray->start();
    window.shown = true;
    tray->start_click();
    for (int n = 0; n < 5; ++n) {
        tick();
    }
    EXPECT_EQ(window.panels, (std::map<TTimePanel, std::string>{{TTimePanel::jetzt, "00:00:05"},
                                                                {TTimePanel::tag, "00:50:05"},
                                                                {TTimePanel::monat, "01:00:05"},
                                                                {TTimePanel::gesamt, "02:00:05"}}));
    EXPECT_TRUE(boxes.errors.empty());

    write_bytes(log_path(), earlier + "Mi.;16.12.2026;09:00:00;09:10:00;kaputt;manuell\r\n");
    window.panels.clear();
    window.order.clear();
    clock.pass(1s);
    EXPECT_FALSE(tray->report_errors([this] { tray->show_times(); }));
    EXPECT_EQ(window.order, (std::vector<std::string>{"jetzt", "aim"}));
    EXPECT_EQ(window.panels.at(TTimePanel::jetzt), "00:00:05");
    EXPECT_EQ(boxes.errors.size(), 1u);
}

TEST(TrayActionTest, ALeftPressTogglesTheWindowAndARightPressOpensAMenuNotOpenYet) {
    struct TCase {
        TTrayPress press;
        bool window_shown;
        bool menu_open;
        TTrayAction action;
    };
    const TCase cases[] = {
        {TTrayPress::left, false, false, TTrayAction::show_window},
        {TTrayPress::left, true, false, TTrayAction::hide_window},
        {TTrayPress::left, true, true, TTrayAction::hide_window},
        {TTrayPress::right, false, false, TTrayAction::open_menu},
        {TTrayPress::right, true, false, TTrayAction::open_menu},
        {TTrayPress::right, true, true, TTrayAction::none},
        {TTrayPress::other, false, false, TTrayAction::none},
        {TTrayPress::other, true, true, TTrayAction::none},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(tray_action(c.press, c.window_shown, c.menu_open), c.action)
            << static_cast<int>(c.press) << " " << c.window_shown << " " << c.menu_open;
    }
}

}  // namespace
}  // namespace tvl
