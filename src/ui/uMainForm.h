// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "log/Budget.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/MessageBox.h"
#include "platform/qt/DesktopNotifier.h"
#include "platform/qt/NotificationIcon.h"
#include "platform/qt/QtMessageBox.h"
#include "session/BudgetWatch.h"
#include "session/ConnectionWatcher.h"
#include "session/SessionControl.h"
#include "session/SessionState.h"
#include "session/TrayProgram.h"

class QMenu;
class QTimer;

namespace Ui {
class TMainForm;
}

namespace tvl {

// What the main window works with, all owned elsewhere and living longer than the window.
struct TMainFormSetup {
    const TProgramPath& program;
    const TRegionalSettings& settings;
    const TClock& clock;
    TRasApi& ras;
    TFileSystem& files;
    TNotificationIcon& tray;
    // How long a notification area may take to appear, after start-up or after one went away,
    // before the window shows itself instead; desktops often start it after the programs they
    // start with, and restart it now and then.
    std::chrono::milliseconds tray_wait{5000};
    // The hour budget (none while its seconds are 0), the file that remembers its last notice
    // across restarts, and where its notices go (nowhere without one).
    TBudgetSettings budget{};
    std::string budget_record{};
    TQtNotifier* notifier = nullptr;
};

// The main window: four time panels, "Start" and "Stopp", the clock, the tray icon and its menu.
// It owns the session, the watcher and the two files, shows the session through TSessionView
// and every box of the program through TMessageBox. Hidden at creation; a left press on the tray
// icon shows and hides it; closing it ends the program.
class TMainForm final : public QWidget, public TSessionView, public TMessageBox, public TTrayView {
    Q_OBJECT
public:
    explicit TMainForm(const TMainFormSetup& setup);
    ~TMainForm() override;  // FormDestroy

    // The other windows, created after this one; the menu shows them.
    void set_windows(QWidget* log_view, QWidget* about_box, QWidget* statistik = nullptr);

    std::string log_file() const { return program_.log_file(); }
    const TSessionControl& session() const { return program_.session(); }
    const TConnectionWatcher& watcher() const { return program_.watcher(); }
    // What a status bar's state request is answered with: the panels' times.
    TSessionState session_state() { return program_.session_state(); }
    QMenu& popup_menu() const { return *PopupMenu1; }
    // Whether a notification area carries the icon; without one the window stands in for it.
    bool tray_present() const { return tray_present_; }

    // TSessionView
    void set_start_enabled(bool enabled) override;
    void set_stopp_enabled(bool enabled) override;
    void set_tray_icon_active(bool active) override;
    void show_times() override;

    // TMessageBox: every box of the program, opened without stopping the clock.
    void show_message(const std::string& text) override;
    void show_error(const std::string& text) override;

    // TTrayView
    void set_panel(TTimePanel panel, const std::string& text) override;
    // While the window shows a running session, its clock is refreshed just after each of the
    // session's whole seconds: the 990 ms tick alone would show a second twice now and then.
    void aim_clock_refresh() override;
    void set_tip(const std::string& tip) override;
    void notify(const std::string& summary, const std::string& body) override;

    void Timer1Timer();
    void btnStartClick();
    void btnStoppClick();
    void tray_callback(TTrayMouse message);
    void Info1Click();
    void LogdateiBetrachter1Click();
    void Statistik1Click();
    void Beenden1Click();

    // "tvl budget" changed the budget: followed at once.
    void set_budget(const TBudgetSettings& budget);

    // A later start of the program asks for the window: shown and brought to the front.
    void bring_to_front();
    // The desktop session or a signal ends the program: a running session is stopped and
    // logged, and a line a failed Stop left is written, as "&Beenden" does; nobody is there to
    // read a box, so a failure goes to stderr and the checkpoint stays for the next start. True
    // when nothing was left unlogged.
    bool stop_for_shutdown();

signals:
    // The close went through: the program ends.
    void program_end();
    // A session's line reached the log.
    void session_logged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void clock_refresh();
    void sys_command_minimize();
    void tray_changed(bool present);
    void tray_missing();
    void fit_total_panels();
    void show_window();

    std::unique_ptr<Ui::TMainForm> ui;
    QMenu* PopupMenu1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* tray_wait_ = nullptr;
    QTimer* clock_refresh_ = nullptr;

    TQtMessageBox boxes_;
    TNotificationIcon& tray_;
    const QIcon icon_idle;
    const QIcon icon_active;
    TTrayProgram program_;

    QWidget* log_view_ = nullptr;
    QWidget* about_box_ = nullptr;
    QWidget* statistik_ = nullptr;
    bool tray_present_ = false;
    bool shown_for_lack_of_tray_ = false;
    bool icon_active_now_ = false;
    QString tip_;
    TQtNotifier* notifier_;
};

}  // namespace tvl
