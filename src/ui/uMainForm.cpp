// SPDX-License-Identifier: GPL-3.0-or-later
#include "uMainForm.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "ProgramIcons.h"
#include "platform/Ansi.h"
#include "platform/qt/Taskbar.h"
#include "ui_uMainForm.h"

namespace tvl {
namespace {

constexpr int kTimer1Interval = 990;
// How far past a whole second of the session the clock is refreshed: the timer and the
// session's clock read milliseconds a little apart.
constexpr std::chrono::milliseconds kPastTheSecond{10};
const QSize kClientSize(342, 173);
const QPoint kDesignedPlace(200, 108);
// The widest total the panels have to hold: durations keep their full hours.
const QString kWidestTotal = QStringLiteral("99999:59:59");

// A total's panel, too narrow in the window's font for the widest total, grows on both sides of
// its middle, as far as its group box lets it.
void fit_total_panel(QLabel& panel) {
    const int needed =
        static_cast<int>(std::ceil(QFontMetricsF(panel.font()).horizontalAdvance(kWidestTotal))) +
        2 * panel.frameWidth() + 2 * panel.margin();
    if (needed <= panel.width()) {
        return;
    }
    const QRect room = panel.parentWidget()->contentsRect();
    QRect grown = panel.geometry();
    grown.setWidth(std::min(needed, room.width()));
    grown.moveCenter(QPoint(panel.geometry().center().x(), grown.center().y()));
    grown.moveLeft(std::clamp(grown.left(), room.left(), room.right() + 1 - grown.width()));
    panel.setGeometry(grown);
}

QString ui_text(const std::string& ansi) {
    return QString::fromStdString(utf8_from_ansi(ansi));
}

}  // namespace

TMainForm::TMainForm(const TMainFormSetup& setup)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainForm>()),
      tray_(setup.tray),
      icon_idle(program_icon(kIconIdle)),
      icon_active(program_icon(kIconActive)),
      program_({setup.program, setup.settings, setup.clock, setup.ras, setup.files, setup.budget,
                setup.budget_record},
               *this, *this, *this, std::cerr),
      tip_(ui_text(program_.tip())),
      notifier_(setup.notifier) {
    // The icon before the widgets: building them loads the fonts, which the notification area
    // need not wait for.
    tray_present_ = tray_.available();
    set_tray_present(tray_present_);
    tray_.add(icon_idle, tip_);
    ui->setupUi(this);
    setFixedSize(kClientSize);
    move(kDesignedPlace);
    setWindowIcon(program_icon(kMainIcon));

    // The designed fonts where the system has them, else its own.
    QFont window_font = font();
    window_font.setFamilies({QStringLiteral("MS Sans Serif"), window_font.family()});
    window_font.setPointSize(8);
    setFont(window_font);
    QFont clock_font;
    clock_font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                            QStringLiteral("DejaVu Sans Mono")});
    clock_font.setStyleHint(QFont::TypeWriter);
    clock_font.setPixelSize(48);
    clock_font.setBold(true);
    ui->pJetzt->setFont(clock_font);
    fit_total_panels();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Info1);
    PopupMenu1->addAction(ui->LogdateiBetrachter1);
    PopupMenu1->addAction(ui->Statistik1);
    PopupMenu1->addAction(ui->N1);
    PopupMenu1->addAction(ui->Beenden1);
    connect(ui->Info1, &QAction::triggered, this, &TMainForm::Info1Click);
    connect(ui->LogdateiBetrachter1, &QAction::triggered, this,
            &TMainForm::LogdateiBetrachter1Click);
    connect(ui->Statistik1, &QAction::triggered, this, &TMainForm::Statistik1Click);
    connect(ui->Beenden1, &QAction::triggered, this, &TMainForm::Beenden1Click);
    connect(ui->btnStart, &QPushButton::clicked, this, &TMainForm::btnStartClick);
    connect(ui->btnStopp, &QPushButton::clicked, this, &TMainForm::btnStoppClick);

    // The default coarse timer would snap 990 ms to whole seconds.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kTimer1Interval);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();

    tray_wait_ = new QTimer(this);
    tray_wait_->setObjectName(QStringLiteral("tray_wait"));
    tray_wait_->setSingleShot(true);
    // A coarse timer may end the wait up to a twentieth early.
    tray_wait_->setTimerType(Qt::PreciseTimer);
    tray_wait_->setInterval(setup.tray_wait);
    connect(tray_wait_, &QTimer::timeout, this, &TMainForm::tray_missing);

    clock_refresh_ = new QTimer(this);
    clock_refresh_->setObjectName(QStringLiteral("clock_refresh"));
    clock_refresh_->setSingleShot(true);
    clock_refresh_->setTimerType(Qt::PreciseTimer);
    connect(clock_refresh_, &QTimer::timeout, this, &TMainForm::clock_refresh);

    FormCreate();
}

TMainForm::~TMainForm() {
    // FormDestroy
    tray_.remove();
}

void TMainForm::set_windows(QWidget* log_view, QWidget* about_box, QWidget* statistik) {
    log_view_ = log_view;
    about_box_ = about_box;
    statistik_ = statistik;
}

void TMainForm::FormCreate() {
    tray_.set_menu(PopupMenu1);
    connect(&tray_, &TNotificationIcon::mouse, this, &TMainForm::tray_callback);
    connect(&tray_, &TNotificationIcon::availability_changed, this, &TMainForm::tray_changed);
    if (!tray_present_) {
        tray_wait_->start();
    }
    program_.start();
}

void TMainForm::tray_changed(bool present) {
    if (present == tray_present_) {
        return;
    }
    tray_present_ = present;
    if (!present) {
        // Panels restart: one that is back within the wait changes nothing on the screen.
        tray_wait_->start();
        return;
    }
    tray_wait_->stop();
    set_tray_present(true);
    // Made anew, so that it lands in the notification area that is there now.
    tray_.add(icon_active_now_ ? icon_active : icon_idle, tip_);
    if (shown_for_lack_of_tray_) {
        shown_for_lack_of_tray_ = false;
        sys_command_minimize();
    }
}

void TMainForm::tray_missing() {
    // Without a notification area the window is the only way in: shown, with its taskbar
    // button, and its right press opens the menu. A window the user has open keeps open when
    // the area comes back.
    set_tray_present(false);
    if (!isVisible()) {
        shown_for_lack_of_tray_ = true;
        show_window();
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TMainForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clock_refresh_->stop();
}

void TMainForm::FormShow() {
    skip_taskbar(*this);
    program_.report_errors([this] { show_times(); });
}

void TMainForm::aim_clock_refresh() {
    const auto next = program_.session().time_to_next_second();
    if (!next || !isVisible()) {
        clock_refresh_->stop();
        return;
    }
    clock_refresh_->start(*next + kPastTheSecond);
}

void TMainForm::clock_refresh() {
    if (isVisible()) {
        program_.refresh_clock();
    }
}

void TMainForm::show_times() {
    // Nothing to draw while no window shows: showing it refreshes the panels, and the budget
    // looks at the log itself.
    if (!isVisible()) {
        return;
    }
    program_.show_times();
}

void TMainForm::set_panel(TTimePanel panel, const std::string& text) {
    QLabel* const label = [&]() -> QLabel* {
        switch (panel) {
            case TTimePanel::jetzt: return ui->pJetzt;
            case TTimePanel::tag: return ui->pTag;
            case TTimePanel::monat: return ui->pMonat;
            case TTimePanel::gesamt: break;
        }
        return ui->pGesamt;
    }();
    label->setText(ui_text(text));
}

void TMainForm::fit_total_panels() {
    for (QLabel* panel : {ui->pTag, ui->pMonat, ui->pGesamt}) {
        fit_total_panel(*panel);
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit_total_panels();
    }
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        tray_present_) {
        sys_command_minimize();
    }
}

void TMainForm::sys_command_minimize() {
    // The window manager has iconified the window already. It must lose that state, or the next
    // showing would map nothing; Qt clears it by mapping the window, so that comes first and the
    // hiding right after it, in the same flush.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // FormClose: a running session is stopped and logged, and a line an earlier Stop could not
    // write is written now; nothing else holds it.
    if (!program_.close()) {
        // The session is not logged yet: the program stays to try again.
        event->ignore();
        return;
    }
    event->accept();
    emit program_end();
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
    if (!tray_present_ && event->button() == Qt::RightButton) {
        PopupMenu1->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TMainForm::set_start_enabled(bool enabled) {
    ui->btnStart->setEnabled(enabled);
}

void TMainForm::set_stopp_enabled(bool enabled) {
    ui->btnStopp->setEnabled(enabled);
}

void TMainForm::set_tray_icon_active(bool active) {
    icon_active_now_ = active;
    tray_.modify(active ? icon_active : icon_idle, tip_);
    // A Stop turns the icon idle only once its line is in the log.
    if (!active) {
        emit session_logged();
    }
}

void TMainForm::show_message(const std::string& text) {
    boxes_.show_message(text);
}

void TMainForm::show_error(const std::string& text) {
    boxes_.show_error(text);
}

void TMainForm::set_tip(const std::string& tip) {
    tip_ = ui_text(tip);
    tray_.modify(icon_active_now_ ? icon_active : icon_idle, tip_);
}

void TMainForm::notify(const std::string& summary, const std::string& body) {
    if (notifier_ != nullptr) {
        notifier_->notify(ui_text(summary), ui_text(body));
    }
}

void TMainForm::Timer1Timer() {
    program_.tick();
}

void TMainForm::set_budget(const TBudgetSettings& budget) {
    program_.set_budget(budget);
}

void TMainForm::btnStartClick() {
    program_.start_click();
}

void TMainForm::btnStoppClick() {
    program_.stop_click();
}

void TMainForm::tray_callback(TTrayMouse message) {
    const TTrayPress press = message == TTrayMouse::left_press    ? TTrayPress::left
                             : message == TTrayMouse::right_press ? TTrayPress::right
                                                                  : TTrayPress::other;
    // An XEmbed tray has Qt open the menu at the press before it tells of it.
    switch (tray_action(press, isVisible(), PopupMenu1->isVisible())) {
        case TTrayAction::hide_window: hide(); break;
        case TTrayAction::show_window: show_window(); break;
        case TTrayAction::open_menu: PopupMenu1->popup(QCursor::pos()); break;
        case TTrayAction::none: break;
    }
}

void TMainForm::show_window() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    setFocus();
}

namespace {

// Shown without being modal; a shown window only comes to the front. A minimised one is shown
// normal first: show() and raise() leave it iconic, and the user would find nothing.
void show_other_window(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void TMainForm::Info1Click() {
    show_other_window(about_box_);
}

void TMainForm::LogdateiBetrachter1Click() {
    show_other_window(log_view_);
}

void TMainForm::Statistik1Click() {
    show_other_window(statistik_);
}

void TMainForm::Beenden1Click() {
    close();
}

void TMainForm::bring_to_front() {
    show_window();
}

bool TMainForm::stop_for_shutdown() {
    return program_.stop_for_shutdown();
}

}  // namespace tvl
