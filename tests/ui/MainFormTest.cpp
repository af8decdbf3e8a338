// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/uMainForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <string>

#include <QBarSet>
#include <QChart>
#include <QTabWidget>
#include <QToolTip>
#include "Fakes.h"
#include "GuiFakes.h"
#include "GuiWait.h"
#include "TempDir.h"
#include "chart/ChartDrawing.h"
#include "chart/uStatistik.h"
#include "log/DateTime.h"
#include "platform/qt/Taskbar.h"
#include "ui/ClockPanel.h"
#include "ui/ProgramIcons.h"
#include "ui/uInfoForm.h"
#include "viewer/uLogView.h"

namespace tvl {
namespace {

using test::open_boxes;
using test::read_bytes;
using test::wait_until;
using test::write_bytes;

// Drives the main window on fakes and checks what a user would meet: panels, tray icon and tip,
// menu, message boxes, the log and the checkpoint beside it. A test first prepares what start-up
// reads (log, checkpoint, budget, tray state), then calls create(), then moves time with ticks(),
// which advances the fake clock and runs the form's tick by hand. The four windows share one
// clock, one settings object and the log path, which the viewer and the statistics ask of the
// form. A session that ends goes from the form to the log and by signal to the statistics window.
// TearDown() takes the windows down in the opposite order to their making.
const std::string kToday1h = "Mo.;25.12.2000;10:00:00;11:00:00;01:00:00;manuell\r\n";

// The program as main.cpp puts it together, on the fakes: clock at 25.12.2000 20:15:03, a
// switchable connection, a tray the test controls, the files in a temp folder.
class MainFormTest : public ::testing::Test, protected test::TLogSetup {
protected:
    // Setting up to a name makes a connection of that name appear, resetting it drops the
    // connection. The form notices either at its next tick, not at once. The fakes stand before
    // the windows in this class because members are destroyed in reverse order, so the form never
    // outlives what it refers to.
    test::TSwitchRasApi ras;
    test::TFakeTray tray;
    // Has to be changed before create(), which hands it to the form. Five seconds is long enough
    // that a test which does not shorten it won't see the window stand in for a lost tray in the
    // middle of its steps.
    std::chrono::milliseconds tray_wait{5000};
    TBudgetSettings budget;  // none
    test::TRecordingNotifier notifier;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TLogView> log_view;
    std::unique_ptr<TAboutBox> about_box;
    std::unique_ptr<TStatistik> statistik;

    // Not part of SetUp(), because many tests must first write the log or checkpoint, set the
    // clock or change the tray. It can be called again after TearDown() to play a second start of
    // the program on the same files.
    void create() {
        // A box left by an earlier test would be counted by the checks on open_boxes() here. The
        // failure names its text and creation goes on, so the cause shows up beside any later
        // wrong count.
        for (QMessageBox* box : open_boxes()) {
            ADD_FAILURE() << "left open: " << box->text().toStdString();
        }
        // The form comes first since the viewer and the statistics call form->log_file() through
        // their lambdas. The notified file lies in the test's folder under a fixed name, so a
        // second create() finds what the first one told about the budget.
        form = std::make_unique<TMainForm>(TMainFormSetup{program, settings, clock, ras, files,
                                                          tray, tray_wait, budget,
                                                          dir.file("budget-notified"), &notifier});
        // The viewer's boxes are recorded: a missing log's notice is its own business.
        log_view = std::make_unique<TLogView>([this] { return form->log_file(); }, settings, clock,
                                              boxes, [](QWidget&) {});
        about_box = std::make_unique<TAboutBox>();
        statistik = std::make_unique<TStatistik>([this] { return form->log_file(); }, settings,
                                                 clock, boxes, [](QWidget&) {});
        form->set_windows(log_view.get(), about_box.get(), statistik.get());
        // Without this link the statistics window would learn nothing of a session logged while it
        // is open; it would keep showing its earlier reading of the log.
        QObject::connect(form.get(), &TMainForm::session_logged, statistik.get(),
                         &TStatistik::log_changed);
    }
    // The form goes last because the other windows hold lambdas that dereference it. Resetting an
    // empty pointer does nothing, so a test may drop the form itself or call this in its middle,
    // and the framework's own call afterwards still works.
    void TearDown() override {
        statistik.reset();
        about_box.reset();
        log_view.reset();
        form.reset();
    }

    // Looks through all descendants of the form by object name and class. T must therefore fit the
    // object: "Timer1" is found as a QTimer, while the default QWidget would pass it by, since a
    // timer is no widget.
    template <typename T = QWidget>
    T& widget(const char* name) {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QString panel(const char* name) { return widget<QLabel>(name).text(); }
    QAction& action(const char* name) { return widget<QAction>(name); }
    // Ticks a second apart, the first a second after the test's last step.
    void ticks(int count) {
        // The clock moves before the tick, so the tick sees the new second. After a click on
        // Start, n ticks make a session of n seconds. After a connection comes up the first tick
        // merely starts the session, so n ticks make n - 1 seconds.
        for (int i = 0; i < count; ++i) {
            clock.pass(std::chrono::seconds(1));
            form->Timer1Timer();
        }
    }
    // Counts line feeds, so a last line without its ending would not be counted; sessions in these
    // logs end with CR LF and count as one line apiece.
    int log_lines() {
        const std::string log = read_bytes(log_path());
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    // Asks for any directory entry of that name, so a folder put in the log's place counts as
    // existing too.
    bool file_exists(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }
};

TEST_F(MainFormTest, StartsHiddenAndIdleWithTheIdleIconAndTheClockRunning) {
    // Taken before create(), as the fake tray notes the number of widgets alive at the first add.
    // The difference tells how much of the window had been built by then, without measuring time.
    const qsizetype widgets_before = QApplication::allWidgets().size();
    create();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(tray.adds, 1);
    // Building the widgets loads the fonts, the longest part of a start.
    EXPECT_EQ(tray.widgets_at_first_add, widgets_before + 1)
        << "the icon goes to the tray before the window's widgets are built";
    EXPECT_EQ(tray.menu, &form->popup_menu());
    EXPECT_EQ(tray.tip, QStringLiteral(" Tarvelo "));
    EXPECT_TRUE(test::same_picture(tray.icon, program_icon(kIconIdle)));
    EXPECT_FALSE(test::same_picture(tray.icon, program_icon(kIconActive)));
    EXPECT_TRUE(widget<QPushButton>("btnStart").isEnabled());
    EXPECT_FALSE(widget<QPushButton>("btnStopp").isEnabled());
    auto& timer = widget<QTimer>("Timer1");
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 990);
    // Qt's default coarse timers may be off by about 5 %. For 990 ms that is up to 50 ms, enough
    // to pass a full second and let the clock skip one; the precise type keeps the tick below a
    // second.
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(test::same_picture(form->windowIcon(), program_icon(kMainIcon)));
    EXPECT_TRUE(test::same_picture(program_icon(kMainIcon), program_icon(kIconActive)));
    EXPECT_TRUE(open_boxes().empty());

    // Destroys the form alone, ahead of TearDown(), so the removal of the icon can be counted
    // while the fake tray still exists.
    form.reset();
    EXPECT_EQ(tray.removes, 1) << "FormDestroy removes the icon";
}

TEST_F(MainFormTest, ALeftOverCheckpointIsLoggedAtCreationAndTheIconStaysIdle) {
    write_bytes(tmp_path(), kToday1h);
    create();
    // The checkpoint holds a complete log line, so recovery carries its bytes over unchanged.
    // Comparing the whole file also shows that nothing was added before or after it and that it
    // was not written twice.
    EXPECT_EQ(read_bytes(log_path()), kToday1h);
    EXPECT_FALSE(file_exists(tmp_path()));
    EXPECT_TRUE(test::same_picture(tray.icon, program_icon(kIconIdle)));
    EXPECT_TRUE(open_boxes().empty());
}

TEST_F(MainFormTest, TheBudgetsLineIsInTheTipAndALevelCrossedByATickIsToldOnce) {
    clock.set(2026, 12, 16, 12, 0, 0);
    // One hour of budget, counting connections that match ppp*. The first line of the log matches
    // with 47:55, which is 2875 of 3600 seconds or 79.9 %, just below the first level; the hour of
    // wg0 would have used up the budget if it were counted.
    budget = {3600, 1, {"ppp*"}, {80, 90, 100}};
    write_bytes(log_path(),
                "Mi.;16.12.2026;08:00:00;08:47:55;00:47:55;DF\xDC: ppp0\r\n"
                "Mi.;16.12.2026;09:00:00;10:00:00;01:00:00;wg0\r\n");  // not counted
    create();
    // The tip shows whole minutes. The used time is cut from 47:55 to 00:47 and the rest of 12:05
    // appears as 00:13, so the two always add up to the budget shown.
    EXPECT_EQ(tray.tip, QStringLiteral(" Tarvelo \n00:47 von 01:00 h, noch 00:13 h bis 31.12."));
    ras.up = "ppp1";
    ticks(5);  // the session starts and runs 4 s: 47:59, 79 %
    EXPECT_TRUE(notifier.notices.empty());
    // The sixth tick makes the session 5 seconds old: 47:55 and 0:05 are 48:00, or 2880 of 3600
    // seconds. That is exactly 80 %, so reaching a level is enough to have it told.
    ticks(1);
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].first, QStringLiteral("80 % des Stundenbudgets verbraucht"));
    EXPECT_EQ(notifier.notices[0].second,
              QStringLiteral("00:48 von 01:00 h, noch 00:12 h bis 31.12."));
    EXPECT_EQ(tray.tip, QStringLiteral(" Tarvelo \n00:48 von 01:00 h, noch 00:12 h bis 31.12."));
    // A further minute brings the sum to 49:00, or 81.7 %. The level stays crossed at every one of
    // these ticks, and still no second notice may come.
    ticks(60);
    EXPECT_EQ(notifier.notices.size(), 1u);

    // The running session is logged at the end; started again, the program does not tell 80 %
    // a second time.
    form->close();
    // Called by hand to end the first program. The log, with the session of 65 seconds now in it,
    // and the record of told levels stay in the folder for the next create().
    TearDown();
    notifier.notices.clear();
    // With the connection still up the new program would start a session of its own, and the tip
    // would no longer come from the log alone.
    ras.up.reset();
    create();
    ticks(3);
    EXPECT_TRUE(notifier.notices.empty());
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo \n00:49 von 01:00 h, noch 00:11 h bis 31.12.");
}

TEST_F(MainFormTest, ALevelCrossedByARecoveredSessionIsToldAtStartUpAndUsedUpAtEachStart) {
    clock.set(2026, 12, 16, 12, 0, 0);
    budget = {3600, 1, {}, {80, 90, 100}};
    write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:47:00;00:47:00;ppp0\r\n");
    // A crash left a session of 8 minutes: 55 of 60, over 80 and 90 % at once.
    write_bytes(tmp_path(), "Mi.;16.12.2026;09:00:00;09:08:00;00:08:00;ppp0\r\n");
    create();
    // The recovered line must be in the log before the budget is first looked at. Two levels are
    // crossed in one step, and the higher one alone is told: one notice for 90 %, none for 80 %.
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].first, QStringLiteral("90 % des Stundenbudgets verbraucht"));

    // Past 100 %, each new session is told so.
    ras.up = "ppp0";
    // The first tick starts the session and the other 300 add five minutes. 55:00 and 5:00 make
    // 60:00, which is exactly 100 %.
    ticks(301);
    ASSERT_EQ(notifier.notices.size(), 2u);
    EXPECT_EQ(notifier.notices[1].first, QStringLiteral("Stundenbudget aufgebraucht"));
    ras.up.reset();
    // The form must see the connection down at a tick, or setting the name again would look like
    // the same session going on and no new start would be told.
    ticks(1);
    ras.up = "ppp0";
    // Unlike the lower levels, a used-up budget is told again for a new session. The five ticks
    // further down make sure that it is told once for that session and not at every tick.
    ticks(2);
    ASSERT_EQ(notifier.notices.size(), 3u);
    EXPECT_EQ(notifier.notices[2].first, QStringLiteral("Stundenbudget aufgebraucht"));
    ticks(5);
    EXPECT_EQ(notifier.notices.size(), 3u);
}

TEST_F(MainFormTest, ABudgetSetOrTakenAwayWhileTheProgramRunsIsFollowedAtOnce) {
    clock.set(2026, 12, 16, 12, 0, 0);
    write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:50:00;00:50:00;manuell\r\n");
    create();
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo ");
    // 50 of 60 minutes are 83.3 %, so the 80 % level counts as crossed the moment the budget is
    // set; no tick is needed for the tip or the notice.
    form->set_budget({3600, 1, {}, {80, 90, 100}});
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo \n00:50 von 01:00 h, noch 00:10 h bis 31.12.");
    ASSERT_EQ(notifier.notices.size(), 1u);
    // Against two hours the same 50 minutes are 41.7 %, below the lowest level, so the tip changes
    // and the number of notices stays at one.
    form->set_budget({7200, 1, {}, {80, 90, 100}});
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo \n00:50 von 02:00 h, noch 01:10 h bis 31.12.");
    // An empty budget takes the second line out of the tip again. The two ticks after it show that
    // the ordinary refresh does not bring the line back.
    form->set_budget({});
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo ");
    ticks(2);
    EXPECT_EQ(tray.tip.toStdString(), " Tarvelo ");
    EXPECT_EQ(notifier.notices.size(), 1u);
}

TEST_F(MainFormTest, WithoutABudgetTheTipIsTheProgramsName) {
    write_bytes(log_path(), "Mi.;16.12.2026;08:00:00;08:47:00;00:47:00;ppp0\r\n");
    create();
    ras.up = "ppp0";
    ticks(3);
    EXPECT_EQ(tray.tip, QStringLiteral(" Tarvelo "));
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(MainFormTest, AFailingRecoveryIsReportedAndStartUpGoesOn) {
    write_bytes(tmp_path(), kToday1h);
    // A folder in the log's place makes opening for writing fail for every user. Taking away write
    // permission would not do, because root may write regardless.
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);  // the log cannot be opened for appending
    create();
    EXPECT_EQ(tray.adds, 1) << "the icon comes before the recovery";
    EXPECT_EQ(open_boxes().size(), 1u);
    // Removing the checkpoint before its line is safely in the log would lose the session. The
    // order is write first, remove after success, and a failure leaves the file where it was.
    EXPECT_TRUE(file_exists(tmp_path())) << "the checkpoint stays for the next start";
    EXPECT_TRUE(widget<QTimer>("Timer1").isActive());
}

TEST_F(MainFormTest, ButtonsAndTrayIconFollowTheSession) {
    create();
    auto& start = widget<QPushButton>("btnStart");
    auto& stopp = widget<QPushButton>("btnStopp");
    struct Step {
        const char* what;
        std::function<void()> act;
        bool running;
    };
    // The steps build on one another: each begins in the state the one before left, so their order
    // matters. The two kinds of session, by button and by connection, must give the same picture
    // in the buttons and the tray.
    const Step steps[] = {
        {"Start clicked", [&] { start.click(); }, true},
        {"Stopp clicked", [&] { stopp.click(); }, false},
        {"connection up",
         [&] {
             ras.up = "ppp0";
             ticks(1);
         },
         true},
        {"connection down",
         [&] {
             ras.up.reset();
             ticks(1);
         },
         false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(form->session().running(), step.running) << step.what;
        EXPECT_EQ(start.isEnabled(), !step.running) << step.what;
        EXPECT_EQ(stopp.isEnabled(), step.running) << step.what;
        EXPECT_TRUE(
            test::same_picture(tray.icon, program_icon(step.running ? kIconActive : kIconIdle)))
            << step.what;
    }
    // Two sessions give two lines. The clock did not move between the clicks on Start and Stopp,
    // so a session of no length at all is logged too.
    EXPECT_EQ(log_lines(), 2);
    // The log is written in a single-byte encoding where 0xDC is the capital U umlaut; in UTF-8 it
    // would take two bytes and this search would fail.
    EXPECT_NE(read_bytes(log_path()).find(";DF\xDC: ppp0\r\n"), std::string::npos);
}

TEST_F(MainFormTest, ShowTimesAddsTheRunningSessionAndKeepsTheSumsAfterStop) {
    write_bytes(log_path(), kToday1h);
    create();
    form->show();  // a hidden window is not drawn
    widget<QPushButton>("btnStart").click();
    // 300 seconds are five minutes. The sums are the logged hour plus the running session, which
    // is not in the log yet: 01:00:00 and 00:05:00 give 01:05:00.
    ticks(300);
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:05:00"));
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:05:00"));
    EXPECT_EQ(panel("pMonat"), QStringLiteral("01:05:00"));
    EXPECT_EQ(panel("pGesamt"), QStringLiteral("01:05:00"));

    widget<QPushButton>("btnStopp").click();
    EXPECT_EQ(log_lines(), 2);
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:05:00")) << "Stop does not refresh";
    ticks(3);
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:05:00")) << "idle ticks do not refresh";

    // Showing the window reads the log anew. The five minutes are now one of its lines and no
    // longer a running session; if they were still added on top, the sums would read 01:10:00.
    form->hide();
    form->show();  // now read from the log alone
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:05:00"));
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:05:00"));
    EXPECT_EQ(panel("pGesamt"), QStringLiteral("01:05:00"));
}

TEST_F(MainFormTest, AHiddenWindowIsNotDrawnAndShowsTheTimesWhenItComesBack) {
    write_bytes(log_path(), kToday1h);
    create();
    widget<QPushButton>("btnStart").click();
    ticks(2);
    form->hide();
    // Read after hiding, so it holds whatever was drawn last. The 300 ticks that follow must leave
    // this text alone while the session itself grows from 2 to 302 seconds.
    const QString before = panel("pJetzt");
    ticks(300);
    EXPECT_EQ(panel("pJetzt"), before) << "drawn while hidden";
    EXPECT_EQ(form->session_state().elapsed, 302) << "the session counts on all the same";
    form->show();
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:05:02"));
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:05:02"));
}

// The 990 ms tick alone would show a second twice now and then: while the window shows a
// running session, its panels are refreshed just after each whole second of the session, with
// nothing else of a tick. Hidden or idle, nothing is aimed.
TEST_F(MainFormTest, TheShownClockIsRefreshedJustAfterEachWholeSecondOfTheSession) {
    write_bytes(log_path(), kToday1h);
    create();
    // The real timer runs on wall time and would tick within a second, aiming the refresh anew and
    // raising the tick count that is compared further down.
    widget<QTimer>("Timer1").stop();  // only the test's ticks
    auto& refresh = widget<QTimer>("clock_refresh");
    EXPECT_EQ(refresh.timerType(), Qt::PreciseTimer);
    widget<QPushButton>("btnStart").click();
    ticks(1);
    EXPECT_FALSE(refresh.isActive()) << "hidden";

    clock.pass(std::chrono::milliseconds(300));
    form->show();
    ASSERT_TRUE(refresh.isActive());
    EXPECT_TRUE(refresh.isSingleShot());
    EXPECT_EQ(refresh.interval(), 710) << "the session is 1.3 s old: 0.7 s and a little";
    // The session is now 1.75 s old, so 250 ms are missing to the next whole second. With the same
    // margin of 10 ms as before, the interval becomes 260.
    clock.pass(std::chrono::milliseconds(450));
    form->Timer1Timer();  // a tick at 1.75 s aims anew
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:00:01"));
    EXPECT_EQ(refresh.interval(), 260);

    // The second is over when the refresh comes: the panels show it, no tick comes.
    const int tick_count = form->session().tick_count();
    // Brings the fake clock to 2.001 s. The refresh timer itself runs on real time, so the wait
    // below has to let its 260 ms pass; when it fires, the clock already stands past the second.
    clock.pass(std::chrono::milliseconds(251));
    ASSERT_TRUE(test::wait_until([&] { return panel("pJetzt") == QStringLiteral("00:00:02"); }));
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:00:02"));
    EXPECT_EQ(form->session().tick_count(), tick_count);
    // At 2.001 s there are 999 ms left to the third second, and the margin of 10 ms makes 1009.
    // Aiming from the session's true age keeps small delays from adding up.
    EXPECT_EQ(refresh.interval(), 1009) << "aimed at the next one";

    form->hide();
    EXPECT_FALSE(refresh.isActive());
    widget<QPushButton>("btnStopp").click();
    form->show();
    EXPECT_FALSE(refresh.isActive()) << "idle";
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:00:02"));
}

TEST_F(MainFormTest, PanelsShowWholeHoursPastOneDay) {
    // 31 hours this month, 55 in all: the panels never wrap at 24 hours.
    std::string log;
    for (int i = 0; i < 31; ++i) {
        log += "Mo.;04.12.2000;10:00:00;11:00:00;01:00:00;manuell\r\n";
    }
    // The times of this line are 23:59:59 apart, but its duration field says 24:00:00. The sums
    // take the field: 31 and 24 hours give 55 for the total, while the month leaves November out
    // and stays at 31.
    log += "Mo.;04.11.2000;00:00:00;23:59:59;24:00:00;manuell\r\n";
    write_bytes(log_path(), log);
    create();
    form->show();
    EXPECT_EQ(panel("pTag"), QStringLiteral("00:00:00"));
    EXPECT_EQ(panel("pMonat"), QStringLiteral("31:00:00"));
    EXPECT_EQ(panel("pGesamt"), QStringLiteral("55:00:00"));
    EXPECT_TRUE(open_boxes().empty());
}

// Lines of blanks and tabs an editor left hold no session: the panels show the sessions, and
// nothing is reported.
TEST_F(MainFormTest, PanelsPassOverLinesOfBlanksAndTabs) {
    write_bytes(log_path(), kToday1h + "  \r\n\t \r\n");
    create();
    form->show();
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:00:00"));
    EXPECT_EQ(panel("pMonat"), QStringLiteral("01:00:00"));
    EXPECT_EQ(panel("pGesamt"), QStringLiteral("01:00:00"));
    EXPECT_TRUE(open_boxes().empty());
}

// Waits for the lead's format_duration: below one day it must not follow a 12-hour clock.
TEST_F(MainFormTest, PanelsShowDurationsWithoutAmPmUnderATwelveHourClock) {
    // Under this format a time of day below one o'clock would be written with the hour 12 and an
    // AM behind it. A duration of 48 minutes passed through it would read 12:48:10 AM instead of
    // 00:48:10.
    settings.long_time_format = "h:mm:ss tt";
    settings.time_am_string = "AM";
    settings.time_pm_string = "PM";
    create();
    form->show();
    widget<QPushButton>("btnStart").click();
    ticks(48 * 60 + 10);
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:48:10"));
    EXPECT_EQ(panel("pTag"), QStringLiteral("00:48:10"));
}

TEST_F(MainFormTest, AFailingMonthTotalEndsTheRefreshAtItsPanelAndIsReportedOnce) {
    write_bytes(log_path(), kToday1h);
    create();
    form->show();
    // The first showing puts a known value into the panels. Without it, a panel that was never
    // reached could not be told from one that was refreshed.
    ASSERT_EQ(panel("pMonat"), QStringLiteral("01:00:00"));
    form->hide();

    // Today's total reads on; the month's meets a date that does not exist.
    write_bytes(log_path(), kToday1h + "Mo.;25.12.2000;12:00:00;12:30:00;00:30:00;manuell\r\n" +
                                "Mo.;31.02.2000;12:00:00;12:10:00;00:10:00;manuell\r\n");
    // The panels are filled in order: session, day, month, total. The day comes to 01:30:00, the
    // month fails, and the total is then not reached, so both keep the 01:00:00 of the earlier
    // showing. The window opens in spite of the error.
    form->show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(panel("pJetzt"), QStringLiteral("00:00:00"));
    EXPECT_EQ(panel("pTag"), QStringLiteral("01:30:00"));
    EXPECT_EQ(panel("pMonat"), QStringLiteral("01:00:00"));
    EXPECT_EQ(panel("pGesamt"), QStringLiteral("01:00:00"));
    const auto reports = open_boxes();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->text(),
              QStringLiteral("Zeile 3 „Mo.;31.02.2000;12:00:00;12:10:00;00:10:00;manuell“: "
                             "'31.02.2000' ist kein gültiges Datum."));
    EXPECT_EQ(reports[0]->icon(), QMessageBox::Critical);
    EXPECT_EQ(reports[0]->windowTitle(), QStringLiteral("Tarvelo"));
}

TEST_F(MainFormTest, TheClockGoesOnUnderAnOpenReportAndTheSameReportDoesNotStack) {
    write_bytes(log_path(), "Mo.;31.02.2000;12:00:00;12:10:00;00:10:00;manuell\r\n");
    create();
    form->show();  // the panels of a shown window meet the line
    widget<QPushButton>("btnStart").click();
    // Every real tick now fails in the month's total and reports it again.
    ASSERT_TRUE(wait_until([&] { return form->session().tick_count() >= 3; }, 8000));
    const auto reports = open_boxes();
    ASSERT_EQ(reports.size(), 1u) << "one report for the same text, however often it comes";
    EXPECT_TRUE(reports[0]->isModal());
    EXPECT_EQ(reports[0]->windowModality(), Qt::ApplicationModal);

    // Another text opens its own box; once the first is closed, its text may open one again.
    form->show_error("Anderer Fehler.");
    EXPECT_EQ(open_boxes().size(), 2u);
    // Accepting the box frees its text to be reported again. The session still runs and the bad
    // line is still in the log, so the next real tick brings a new box beside the one with the
    // other text.
    reports[0]->accept();
    ASSERT_TRUE(wait_until([&] {
        return open_boxes().size() == 2u && open_boxes()[0] != reports[0];
    })) << "the next tick reports again";
}

TEST_F(MainFormTest, MinimisingHidesTheWindowAndTheTrayShowsItAgain) {
    create();
    tray.press(TTrayMouse::left_press);
    ASSERT_TRUE(form->isVisible());
    // With a tray present, minimising means going back to the icon. The form has to hide and also
    // drop the minimised state, or the next press on the icon would show a window that stays
    // iconic.
    form->setWindowState(Qt::WindowMinimized);
    test::settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isMinimized()) << "a minimised state left behind would map nothing";
    tray.press(TTrayMouse::left_press);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    // Hiding and showing again must not shift the window from the place its design gives it.
    EXPECT_EQ(form->pos(), QPoint(200, 108));
}

TEST_F(MainFormTest, ClosingWithARunningSessionLogsItOnceAndEndsTheProgram) {
    create();
    // The spy has to be connected before close(), since it records only what is emitted after it
    // was made.
    QSignalSpy ends(form.get(), &TMainForm::program_end);
    widget<QPushButton>("btnStart").click();
    ticks(61);  // a checkpoint exists
    ASSERT_TRUE(file_exists(tmp_path()));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(log_lines(), 1);
    // The whole session of 61 seconds is logged, not the state of the last checkpoint. One line in
    // the log and no checkpoint left mean that the next start will not log the same session a
    // second time.
    EXPECT_NE(read_bytes(log_path()).find(";00:01:01;manuell\r\n"), std::string::npos);
    EXPECT_FALSE(file_exists(tmp_path()));
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(MainFormTest, ClosingWhileIdleWritesNothing) {
    create();
    QSignalSpy ends(form.get(), &TMainForm::program_end);
    // The menu's end goes the same way as closing the window. With no session there is nothing to
    // log, and not even an empty log file may be created.
    action("Beenden1").trigger();
    EXPECT_FALSE(file_exists(log_path()));
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(MainFormTest, AFailingStopOnCloseIsReportedAndTheProgramGoesOn) {
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);
    create();
    QSignalSpy ends(form.get(), &TMainForm::program_end);
    form->show();
    widget<QPushButton>("btnStart").click();
    ticks(61);
    // close() returns false when the form refuses the close event. Ending here would leave the
    // session in the checkpoint alone, so the program stays, reports the failure and does not emit
    // program_end.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(ends.count(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(open_boxes().size(), 1u);
    EXPECT_TRUE(file_exists(tmp_path())) << "the checkpoint keeps the session";
    EXPECT_TRUE(widget<QPushButton>("btnStopp").isEnabled()) << "Stopp stays for another try";
    EXPECT_TRUE(widget<QTimer>("Timer1").isActive());
}

// The session whose Stop failed on closing has only its pending line; the next close writes it.
TEST_F(MainFormTest, AfterAFailingStopOnCloseTheNextCloseWritesTheSession) {
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);
    create();
    QSignalSpy ends(form.get(), &TMainForm::program_end);
    widget<QPushButton>("btnStart").click();
    ticks(61);
    EXPECT_FALSE(form->close());
    // The session is stopped although its line could not be written. The next close therefore has
    // no running session to end and must remember the unwritten line by itself, or it would let
    // the program go.
    ASSERT_FALSE(form->session().running());
    EXPECT_FALSE(form->close()) << "still unwritable: the program stays";
    EXPECT_EQ(ends.count(), 0);

    // Clears the way for the log file. The line written afterwards still says 00:01:01, the length
    // at the first failed stop, however long the failure lasted.
    ASSERT_EQ(::rmdir(log_path().c_str()), 0);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(log_lines(), 1);
    EXPECT_NE(read_bytes(log_path()).find(";00:01:01;manuell\r\n"), std::string::npos);
    EXPECT_FALSE(file_exists(tmp_path()));
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(MainFormTest, StopForShutdownWritesALineAFailedStopLeft) {
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);
    create();
    widget<QPushButton>("btnStart").click();
    ticks(61);
    widget<QPushButton>("btnStopp").click();  // reported in a box
    ASSERT_FALSE(form->session().running());
    // The result says whether the session is safe in the log. It is false as long as the line
    // cannot be written, even with no session running, and a later call tries again.
    EXPECT_FALSE(form->stop_for_shutdown());
    ASSERT_EQ(::rmdir(log_path().c_str()), 0);
    EXPECT_TRUE(form->stop_for_shutdown());
    EXPECT_EQ(log_lines(), 1);
    EXPECT_FALSE(file_exists(tmp_path()));
}

TEST_F(MainFormTest, StopForShutdownLogsTheSessionWithoutABox) {
    create();
    widget<QPushButton>("btnStart").click();
    ticks(61);
    // Used where nobody may be there to answer a box, so success and failure are told by the
    // return value alone. A repeated call finds nothing to do, returns true and adds no second
    // line.
    EXPECT_TRUE(form->stop_for_shutdown());
    EXPECT_EQ(log_lines(), 1);
    EXPECT_FALSE(file_exists(tmp_path()));
    EXPECT_TRUE(open_boxes().empty());
    EXPECT_TRUE(form->stop_for_shutdown()) << "idle: nothing to do";
    EXPECT_EQ(log_lines(), 1);
}

TEST_F(MainFormTest, AFailingStopForShutdownKeepsTheCheckpointAndOpensNoBox) {
    ASSERT_EQ(::mkdir(log_path().c_str(), 0700), 0);
    create();
    widget<QPushButton>("btnStart").click();
    ticks(61);
    // The ticks said that the log is a folder; the stop adds no box of its own.
    const auto reports = open_boxes();
    for (QMessageBox* box : reports) {
        EXPECT_EQ(box->text().toStdString(), log_path() + " ist ein Ordner, keine Datei.");
    }
    // The boxes opened by the ticks are counted beforehand, so the comparison below isolates what
    // this call does. The checkpoint has to survive, being the one copy of the session on disk.
    EXPECT_FALSE(form->stop_for_shutdown());
    EXPECT_TRUE(file_exists(tmp_path()));
    EXPECT_EQ(open_boxes().size(), reports.size());
    for (QMessageBox* box : reports) {
        box->close();
    }
}

// One row of the table: the window's state before, the mouse message, and what must be visible
// afterwards. The two results are checked for every message, so a press with the wrong side effect
// fails as well.
struct TrayCase {
    bool shown_before;
    TTrayMouse message;
    bool shown_after;
    bool menu_open;
};

class TrayPressTest : public MainFormTest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayPressTest, OnlyTheLeftPressTogglesAndOnlyTheRightPressOpensTheMenu) {
    const TrayCase& c = GetParam();
    create();
    // Set directly and not by a press on the icon, so that a case with another button does not
    // depend on the left press working.
    form->setVisible(c.shown_before);
    tray.press(c.message);
    test::settle();
    EXPECT_EQ(form->isVisible(), c.shown_after);
    EXPECT_EQ(form->popup_menu().isVisible(), c.menu_open);
    // An open popup menu takes the mouse and keyboard for itself, so it is closed before the next
    // case runs. Closing one that is not open changes nothing.
    form->popup_menu().close();
}

// Makes a readable name for each case: {false, right_press} becomes HiddenRightPress. The
// message's enum value is the index into the names, so their order must follow the enum, and a new
// message needs a name here.
std::string tray_case_name(const ::testing::TestParamInfo<TrayCase>& param) {
    static const char* const kMessages[] = {"LeftPress", "RightPress", "Other"};
    return std::string(param.param.shown_before ? "Shown" : "Hidden") +
           kMessages[static_cast<int>(param.param.message)];
}

INSTANTIATE_TEST_SUITE_P(Presses, TrayPressTest,
                         ::testing::Values(TrayCase{false, TTrayMouse::left_press, true, false},
                                           TrayCase{true, TTrayMouse::left_press, false, false},
                                           TrayCase{false, TTrayMouse::right_press, false, true},
                                           TrayCase{true, TTrayMouse::right_press, true, true},
                                           TrayCase{false, TTrayMouse::other, false, false},
                                           TrayCase{true, TTrayMouse::other, true, false}),
                         tray_case_name);

// An XEmbed tray has Qt open the menu where the button went down, then tells of the right
// press; the menu stays where Qt put it.
TEST_F(MainFormTest, ARightPressLeavesAMenuTheTrayOpenedWhereItIs) {
    create();
    // Well away from the cursor on purpose: if the right press opened the menu again at the
    // cursor, its position would visibly change.
    const QPoint opened_at = QCursor::pos() + QPoint(150, 120);
    form->popup_menu().popup(opened_at);
    ASSERT_TRUE(form->popup_menu().isVisible());
    // Read back from the menu, since Qt may shift a popup to keep it on the screen; the point
    // asked for is not necessarily the one it got.
    const QPoint placed = form->popup_menu().pos();
    tray.press(TTrayMouse::right_press);
    test::settle();
    EXPECT_TRUE(form->popup_menu().isVisible());
    EXPECT_EQ(form->popup_menu().pos(), placed);
    form->popup_menu().close();
}

TEST_F(MainFormTest, TheMenuHoldsItsItemsInOrder) {
    create();
    EXPECT_EQ(tray.menu, &form->popup_menu()) << "a host that shows menus itself gets it";
    const QList<QAction*> items = form->popup_menu().actions();
    // Fatal, because the loop below reads five entries by index. Entry 3 is the separator, which
    // has a name but no caption.
    ASSERT_EQ(items.size(), 5);
    const char* names[] = {"Info1", "LogdateiBetrachter1", "Statistik1", "N1", "Beenden1"};
    const char* captions[] = {"&Info...", "&Logdatei-Betrachter", "&Statistik...", "", "&Beenden"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->objectName(), QLatin1String(names[i]));
        EXPECT_EQ(items[i]->text(), QLatin1String(captions[i]));
        EXPECT_EQ(items[i]->isSeparator(), i == 3);
    }
}

TEST_F(MainFormTest, MenuItemsShowTheirWindowsWhetherTheMainWindowIsShownOrNot) {
    create();
    for (const bool main_shown : {false, true}) {
        form->setVisible(main_shown);
        // All three are hidden again in both rounds, so their showing comes from the menu item and
        // is not left over from the round before.
        about_box->hide();
        log_view->hide();
        statistik->hide();
        action("Info1").trigger();
        EXPECT_TRUE(about_box->isVisible());
        action("LogdateiBetrachter1").trigger();
        EXPECT_TRUE(log_view->isVisible());
        action("Statistik1").trigger();
        EXPECT_TRUE(statistik->isVisible());
        EXPECT_EQ(form->isVisible(), main_shown);
        action("Info1").trigger();  // shown already: only brought to the front
        EXPECT_TRUE(about_box->isVisible());
    }
    EXPECT_EQ(log_view->windowTitle(), QStringLiteral("Logdatei-Betrachter"));
}

// Window managers minimise a window whatever Qt's hints say, and show() and raise() leave it
// iconic: the menu and the tray show each window normal again.
TEST_F(MainFormTest, EachWindowComesBackFromMinimisedWhenTheMenuOrTheTrayShowsIt) {
    create();
    // Pairs a window with the way a user brings it up, so the same steps can be played for all
    // four windows, the main window by the icon and the others by their menu items.
    struct TWay {
        const char* what;
        QWidget* window;
        std::function<void()> show;
    };
    const TWay ways[] = {
        {"Info...", about_box.get(), [&] { action("Info1").trigger(); }},
        {"Logdatei-Betrachter", log_view.get(), [&] { action("LogdateiBetrachter1").trigger(); }},
        {"Statistik...", statistik.get(), [&] { action("Statistik1").trigger(); }},
        {"tray", form.get(), [&] { tray.press(TTrayMouse::left_press); }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.what);
        way.show();
        // windowHandle() exists once the window has been shown, and the system puts it on the
        // screen some time later. Minimising before it is exposed might be overtaken by that first
        // showing.
        ASSERT_TRUE(wait_until([&] { return way.window->windowHandle()->isExposed(); }));
        // As the window manager does it: the system window's state changes, not the widget's.
        way.window->windowHandle()->showMinimized();
        test::settle();
        // For the tray this second press must show the window and not hide it: a minimised main
        // window has to count as not shown, although the first press had opened it.
        way.show();
        test::settle();
        EXPECT_TRUE(way.window->isVisible());
        EXPECT_FALSE(way.window->isMinimized());
        EXPECT_FALSE(way.window->windowHandle()->windowStates() & Qt::WindowMinimized);
    }
}

// The window "Statistik": three charts from one reading of the log, each bar's tip with the
// log's full hours, and a session the program logs while it is open.
TEST_F(MainFormTest, StatistikShowsTheLogAndASessionLoggedWhileOpen) {
    // The clock stands at 25.12.2000 20:15:03.
    write_bytes(log_path(),
                "Fr.;24.11.2000;10:00:00;11:00:00;01:00:00;DF\xDC: A\r\n"
                "Sa.;25.11.2000;23:00:00;00:30:00;25:30:00;DF\xDC: A\r\n"
                "Mo.;25.12.2000;10:00:00;11:00:00;01:00:00;manuell\r\n"
                "Mo.;25.12.1999;10:00:00;11:00:00;01:00:00;manuell\r\n");
    create();
    action("Statistik1").trigger();
    ASSERT_TRUE(statistik->isVisible());
    EXPECT_EQ(statistik->windowTitle(), QStringLiteral("Statistik"));
    QTabWidget& tabs = statistik->tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Letzte 31 Tage"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Letzte 12 Monate"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("Dieser Monat"));

    const report::TChartData& days = statistik->chart_data(0);
    // The 31 days run from 25 November to 25 December, both included: 6 in November and 25 in
    // December. The session of 24 November lies one day before the first bar and must be missing.
    ASSERT_EQ(days.bars.size(), 31u);
    EXPECT_EQ(days.bars.front(), "2000-11-25");
    EXPECT_EQ(days.bars.back(), "2000-12-25");
    EXPECT_EQ(days.bar_seconds.front(), 25 * 3600 + 1800) << "counted for its Datum";
    EXPECT_EQ(days.bar_seconds[1], 0);
    const report::TChartData& months = statistik->chart_data(1);
    ASSERT_EQ(months.bars.size(), 12u);
    EXPECT_EQ(months.bars.front(), "2000-01");
    EXPECT_EQ(months.bars[10], "2000-11");
    // November gets both of its sessions, 1:00 and 25:30, which make 26:30. The day chart shows
    // just the second of them, as the first is too old for it.
    EXPECT_EQ(months.bar_seconds[10], 26 * 3600 + 1800);
    EXPECT_EQ(months.bar_seconds.front(), 0) << "a year ago is not in it";
    EXPECT_EQ(statistik->chart(1).title(),
              QStringLiteral("Online-Zeit nach Monat, 2000-01 bis 2000-12"));
    const report::TChartData& month = statistik->chart_data(2);
    // The third chart has its bars by kind of session and not by date. November's connection is
    // not in this month, so manual sessions are the one kind left.
    EXPECT_EQ(month.bars, std::vector<std::string>{"manuell"});

    // Hovering November's segment of "DFÜ: A" tells its time past 24 hours and its sessions.
    ASSERT_EQ(months.series.front().name, "DF\xC3\x9C: A");
    QBarSet* set = chart_series_set(statistik->chart(1), 0);
    ASSERT_NE(set, nullptr);
    // Emits the chart's own signal in place of a mouse movement. Index 10 is the bar for 2000-11;
    // the second hovered, with false, plays the mouse leaving it.
    emit set->hovered(true, 10);
    const QString tip = QStringLiteral(
        "2000-11\nDF\u00DC: A: 26:30:00 (2 Sitzungen)\n"
        "zusammen: 26:30:00 (2 Sitzungen)");
    EXPECT_EQ(statistik->last_tip(), tip);
    EXPECT_EQ(QToolTip::text(), tip);
    emit set->hovered(false, 10);

    // A session logged while the window is open is in its charts at once.
    form->btnStartClick();
    // The session starts at the call before, so 90 ticks are 90 seconds. Together with the hour
    // already logged today the last day's bar and the manual bar grow to 3690, without the window
    // being opened again.
    ticks(90);
    form->btnStoppClick();
    EXPECT_EQ(statistik->chart_data(2).bar_seconds, std::vector<int64_t>{3600 + 90});
    EXPECT_EQ(statistik->chart_data(0).bar_seconds.back(), 3600 + 90);
    EXPECT_TRUE(boxes.errors.empty());
}

// Closed and opened again within a run, the window is where the user left it, at his size.
TEST_F(MainFormTest, StatistikKeepsItsSizeAndPlace) {
    create();
    action("Statistik1").trigger();
    const QRect chosen(QPoint(123, 77), QSize(640, 420));
    statistik->setGeometry(chosen);
    // The window system may apply a new geometry with a delay. Closing earlier could save or
    // restore a rectangle that was never in effect.
    ASSERT_TRUE(wait_until([&] { return statistik->geometry() == chosen; }));
    statistik->close();
    EXPECT_FALSE(statistik->isVisible());
    action("Statistik1").trigger();
    ASSERT_TRUE(statistik->isVisible());
    EXPECT_EQ(statistik->geometry(), chosen);
}

// A log that cannot be read is reported as every error is; the window stays with what it had.
TEST_F(MainFormTest, StatistikReportsALogThatCannotBeReadAndStays) {
    create();
    // Made after create(), so start-up itself does not meet the folder. The error goes to the
    // recording boxes given to the statistics window, which is why no real message box is looked
    // for.
    std::filesystem::create_directory(log_path());
    action("Statistik1").trigger();
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_TRUE(statistik->isVisible());
    EXPECT_EQ(statistik->tabs().count(), 3);
}

// Every window shows the program's icon in its title bar, the boxes and the viewer included;
// the info window shows none.
TEST_F(MainFormTest, EveryWindowButTheInfoWindowCarriesTheProgramsIcon) {
    use_program_icon_for_all_windows();
    create();
    form->show_error("Fehler.");
    ASSERT_EQ(open_boxes().size(), 1u);
    const QIcon main_icon = program_icon(kMainIcon);
    EXPECT_TRUE(test::same_picture(open_boxes()[0]->windowIcon(), main_icon));
    EXPECT_TRUE(test::same_picture(log_view->windowIcon(), main_icon));
    EXPECT_TRUE(test::same_picture(form->windowIcon(), main_icon));
    // The window carries an icon of its own that is fully transparent. An icon without any picture
    // would not do: Qt would then fall back to the icon of the application, so the picture must
    // exist and have no visible pixel.
    const QImage info_icon = about_box->windowIcon().pixmap(16).toImage();
    ASSERT_FALSE(info_icon.isNull());
    for (int y = 0; y < info_icon.height(); ++y) {
        for (int x = 0; x < info_icon.width(); ++x) {
            ASSERT_EQ(qAlpha(info_icon.pixel(x, y)), 0) << "the info window shows no picture";
        }
    }
    open_boxes()[0]->accept();
    // The icon was set for the whole application and would otherwise still be there for the tests
    // that follow.
    QGuiApplication::setWindowIcon(QIcon());
}

// Durations keep their full hours, so the totals' panels must hold "99999:59:59" whole, in the
// window's font and in a larger one.
TEST_F(MainFormTest, TheWidestTotalFitsEachPanel) {
    create();
    const QString widest = QStringLiteral("99999:59:59");
    // 8 points is the form's own size, 10 stands for a larger system font. Setting it on the form
    // passes it down to the labels, whose width must follow.
    for (const int points : {8, 10}) {
        QFont font = form->font();
        font.setPointSize(points);
        form->setFont(font);
        for (const char* name : {"pTag", "pMonat", "pGesamt"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(points) + " points");
            QLabel& panel = widget<QLabel>(name);
            EXPECT_LE(QFontMetrics(panel.font()).horizontalAdvance(widest),
                      panel.contentsRect().width());
            // A label's geometry is given in its parent's coordinates, so it is compared with the
            // group box's own rectangle. Top and height stay as designed; room for longer text may
            // come from the width alone.
            EXPECT_TRUE(panel.parentWidget()->rect().contains(panel.geometry()));
            EXPECT_EQ(panel.geometry().top(), 16);
            EXPECT_EQ(panel.height(), 25);
        }
    }
}

// The clock's digits lie whole inside pJetzt whatever the font: its line is taller than the
// panel, so they are placed by their ink, and where even the ink is taller the font is made
// smaller. Drawn, the ink is where the font's metrics put it: nothing is cut.
TEST_F(MainFormTest, TheClocksDigitsLieWhollyInsideItsPanel) {
    create();
    auto& pJetzt = widget<TClockPanel>("pJetzt");
    ASSERT_EQ(pJetzt.size(), QSize(342, 33));
    struct TFont {
        const char* family;  // none: the form's own choice
        int pixels;
        bool keeps_its_size;
    };
    const TFont fonts[] = {
        {nullptr, 48, true},
        // Courier New's widths, installed with the program; its digits' ink is 33 pixels.
        {"Liberation Mono", 48, true},
        // The fallback: its digits are taller than the panel.
        {"DejaVu Sans Mono", 48, false},
        {"DejaVu Sans Mono", 24, true},
    };
    // Kept because the loop changes the panel's font; every round starts from the designed one,
    // bold included, and not from what the round before left.
    const QFont designed = pJetzt.font();
    for (const TFont& f : fonts) {
        QFont font = designed;
        if (f.family != nullptr) {
            font.setFamilies({QString::fromLatin1(f.family)});
            // QFontInfo tells the font really used. If the family were missing, Qt would quietly
            // take another and the round would measure the wrong digits.
            ASSERT_EQ(QFontInfo(font).family(), QLatin1String(f.family)) << "not installed";
        }
        font.setPixelSize(f.pixels);
        pJetzt.setFont(font);
        for (const char* text : {"00:00:00", "99999:59:59"}) {
            SCOPED_TRACE(std::string(f.family != nullptr ? f.family : "form's font") + ", " +
                         std::to_string(f.pixels) + " px, " + text);
            pJetzt.setText(QString::fromLatin1(text));
            // Two independent measures are compared: the rectangle computed from the font's
            // metrics, which must lie inside the panel, and below it the pixels found in a real
            // drawing. Metrics alone would not notice digits that are painted elsewhere or cut
            // off.
            const QRect ink = pJetzt.ink_rect();
            EXPECT_TRUE(pJetzt.rect().contains(ink)) << ink.top() << " " << ink.bottom();
            if (f.keeps_its_size) {
                EXPECT_EQ(pJetzt.shown_font().pixelSize(), f.pixels);
            } else {
                // At 48 pixels this family's ink is taller than the 33 pixels of the panel, so the
                // shown font must be smaller than the one set. At 24 it fits and must be left
                // alone: shrinking is for need, not for every font of that family.
                EXPECT_LT(pJetzt.shown_font().pixelSize(), f.pixels);
            }
            const QRect drawn = test::drawn_ink(pJetzt);
            EXPECT_NEAR(drawn.top(), ink.top(), 1);
            EXPECT_NEAR(drawn.bottom(), ink.bottom(), 1);
            // The faint edge of a round digit's side can fall below the ink's threshold.
            EXPECT_NEAR(drawn.left(), ink.left(), 2);
            EXPECT_NEAR(drawn.right(), ink.right(), 2);
        }
    }
}

TEST_F(MainFormTest, ClosingAnotherWindowDoesNotEndTheProgram) {
    create();
    QSignalSpy ends(form.get(), &TMainForm::program_end);
    action("Info1").trigger();
    // With the main window hidden this is the last visible window, the case in which Qt by default
    // ends an application. Closing it must not lead to program_end.
    about_box->close();
    action("LogdateiBetrachter1").trigger();
    log_view->close();
    test::settle();
    EXPECT_EQ(ends.count(), 0);
    EXPECT_FALSE(about_box->isVisible());
}

TEST_F(MainFormTest, WithoutANotificationAreaTheWindowStandsInUntilOneAppears) {
    // Set before create(), so the form starts without a tray, which differs from losing one later.
    tray.present = false;
    tray_wait = std::chrono::milliseconds(200);
    create();
    EXPECT_FALSE(form->isVisible()) << "the notification area gets its time";
    ASSERT_TRUE(wait_until([&] { return form->isVisible(); }, 3000));

    // Without an icon there is nothing to right-click in the tray, so the window itself must offer
    // the menu. The event is sent directly, with a global position as a real press would carry.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), form->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &press);
    EXPECT_TRUE(form->popup_menu().isVisible());
    form->popup_menu().close();

    // The same request hides the window when there is a tray. Here hiding would leave the user no
    // way back to the program, so it has to become an ordinary minimised window.
    form->setWindowState(Qt::WindowMinimized);
    test::settle();
    EXPECT_TRUE(form->isVisible()) << "minimising minimises";
    EXPECT_TRUE(form->isMinimized());

    tray.set_present(true);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isMinimized()) << "the next showing must map the window";
    EXPECT_TRUE(form->tray_present());
    EXPECT_TRUE(tray_present()) << "the windows keep off the taskbar again";
    // One add came at creation, although no area was there, and one when the area appeared.
    EXPECT_EQ(tray.adds, 2) << "the icon is added where the area appeared";
}

// A panel that ends: after the wait the window stands in for the icon, with its taskbar button;
// when a notification area comes back the icon is made anew, showing the running session, and
// the window goes again.
TEST_F(MainFormTest, ATrayThatGoesAwayBringsTheWindowAfterTheWaitUntilItComesBack) {
    tray_wait = std::chrono::milliseconds(200);
    create();
    // The timer that gives a vanished tray time to return. It must not run while the tray is
    // present, or the window would come up without cause.
    auto& wait = widget<QTimer>("tray_wait");
    EXPECT_FALSE(wait.isActive());
    widget<QPushButton>("btnStart").click();

    tray.set_present(false);
    EXPECT_FALSE(form->isVisible()) << "the panel gets its time to come back";
    EXPECT_TRUE(tray_present()) << "no taskbar buttons before the wait is over";
    ASSERT_TRUE(wait_until([&] { return form->isVisible(); }, 3000));
    EXPECT_FALSE(tray_present());
    EXPECT_FALSE(form->tray_present());

    tray.set_present(true);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray_present());
    EXPECT_EQ(tray.adds, 2);
    // The session was started while the first icon existed. The new icon has to take its picture
    // from the session's present state and not begin again with the idle one.
    EXPECT_TRUE(test::same_picture(tray.icon, program_icon(kIconActive)));
}

TEST_F(MainFormTest, APanelBackWithinTheWaitChangesNothingOnTheScreen) {
    create();
    tray.set_present(false);
    // The default wait of five seconds applies here, so the tray is back long before it ends.
    // Stopping the timer is what keeps the window from coming up later.
    EXPECT_TRUE(widget<QTimer>("tray_wait").isActive());
    tray.set_present(true);
    EXPECT_FALSE(widget<QTimer>("tray_wait").isActive()) << "the window will not come";
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray_present());
    EXPECT_EQ(tray.adds, 2) << "made anew all the same: it may be another panel";
}

TEST_F(MainFormTest, AWindowTheUserOpenedStaysWhenTheTrayComesBack) {
    tray_wait = std::chrono::milliseconds(200);
    create();
    tray.press(TTrayMouse::left_press);
    ASSERT_TRUE(form->isVisible());

    tray.set_present(false);
    auto& wait = widget<QTimer>("tray_wait");
    // The window is visible all along, so visibility cannot mark the end of the wait; the timer
    // going inactive does.
    ASSERT_TRUE(wait_until([&] { return !wait.isActive(); }, 3000));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray_present()) << "it gets its taskbar button";

    tray.set_present(true);
    // The form has to remember why it is visible. A window that stands in for the icon goes when
    // the icon returns, one the user opened stays and merely loses its taskbar button.
    EXPECT_TRUE(form->isVisible()) << "it was not shown for lack of a tray";
    EXPECT_TRUE(tray_present());
}

// The notification area gets the whole wait before the window stands in for it.
TEST_F(MainFormTest, WithoutANotificationAreaTheWindowWaitsTheWholeTrayWait) {
    tray.present = false;
    tray_wait = std::chrono::milliseconds(900);
    // Taken before create(), so the measured time includes the building of the form and cannot be
    // shorter than the timer's own run. A steady clock is used because it never jumps when the
    // system time is set.
    const auto created = std::chrono::steady_clock::now();
    create();
    ASSERT_TRUE(wait_until([&] { return form->isVisible(); }, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - created, tray_wait);
}

// The counterpart to the window standing in for the tray: the same press must do nothing while the
// icon offers the menu.
TEST_F(MainFormTest, WithATrayARightPressOnTheWindowOpensNothing) {
    create();
    form->show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), form->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &press);
    EXPECT_FALSE(form->popup_menu().isVisible());
}

// Every control where the form's design puts it.
TEST_F(MainFormTest, ControlsHaveTheirDesignedPlacesTextsAndHints) {
    create();
    // Geometry is relative to the named parent. A null text means that no text is compared, as for
    // plain panels, while an empty hint demands that there is no tooltip.
    struct Control {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
        const char* hint;
    };
    // The three rows fill the form without gaps: 70, 33 and 70 pixels in height make the 173
    // checked below, each 342 wide. Changing the height of one row means moving those under it and
    // the form's size with them.
    const Control controls[] = {
        {"Panel1", "TMainForm", {0, 0, 342, 70}, nullptr, ""},
        {"GroupBox1", "Panel1", {16, 0, 100, 49}, "Heute", ""},
        {"pTag", "GroupBox1", {8, 16, 89, 25}, "00:00:00", "Stoppuhr von Heute"},
        {"GroupBox2", "Panel1", {120, 0, 100, 49}, "akt. Monat", ""},
        {"pMonat", "GroupBox2", {13, 16, 76, 25}, "00:00:00", "Stoppuhr von diesem Monat"},
        {"GroupBox3", "Panel1", {224, 0, 100, 49}, "Gesamt", ""},
        {"pGesamt", "GroupBox3", {8, 16, 84, 25}, "00:00:00", "Stoppuhr gesamt"},
        {"pJetzt", "TMainForm", {0, 70, 342, 33}, "00:00:00", "Stoppuhr jetzt"},
        {"Panel3", "TMainForm", {0, 103, 342, 70}, nullptr, ""},
        {"btnStart", "Panel3", {32, 24, 75, 25}, "Start", ""},
        {"btnStopp", "Panel3", {232, 24, 75, 25}, "Stopp", ""},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget& w = widget(c.name);
        EXPECT_EQ(w.parentWidget()->objectName(), QLatin1String(c.parent));
        EXPECT_EQ(w.geometry(), c.geometry);
        EXPECT_EQ(w.toolTip(), QString::fromUtf8(c.hint));
        if (c.text != nullptr) {
            QString text;
            // QWidget has no common text, so the class decides where to look. The frame is checked
            // for labels alone, where a default frame would take room from the digits.
            if (auto* label = qobject_cast<QLabel*>(&w)) {
                text = label->text();
                EXPECT_EQ(label->frameShape(), QFrame::NoFrame) << "panels are flat";
            } else if (auto* box = qobject_cast<QGroupBox*>(&w)) {
                text = box->title();
            } else if (auto* button = qobject_cast<QPushButton*>(&w)) {
                text = button->text();
            }
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("tvl - Tarvelo"));
    EXPECT_EQ(form->size(), QSize(342, 173));
    // Equal limits fix the size; the missing maximise button above goes with that, since the
    // layout has set places and would not fill a larger window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "not resizable";
    EXPECT_EQ(form->pos(), QPoint(200, 108));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->windowType(), Qt::Window) << "windows keep their frames";

    const QFont clock_font = widget("pJetzt").font();
    EXPECT_TRUE(clock_font.bold());
    EXPECT_EQ(clock_font.pixelSize(), 48);
    // Asks for the properties of the font actually found, not of the one requested. With digits of
    // equal width the clock does not jitter from second to second.
    EXPECT_TRUE(QFontInfo(clock_font).fixedPitch());
    EXPECT_EQ(form->font().pointSize(), 8);
}

}  // namespace
}  // namespace tvl
