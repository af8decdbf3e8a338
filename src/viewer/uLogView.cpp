// SPDX-License-Identifier: GPL-3.0-or-later
#include "uLogView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <limits>

#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/Memory.h"
#include "platform/Messages.h"
#include "ui_uLogView.h"

namespace tvl {
namespace {

std::vector<TListColumn> log_columns() {
    return {{TLogView::tr("Tag"), 50},        {TLogView::tr("Datum"), 100},
            {TLogView::tr("Startzeit"), 100}, {TLogView::tr("Stoppzeit"), 100},
            {TLogView::tr("Dauer"), 100},     {TLogView::tr("Kommentar"), 200}};
}

QString shown(const std::string& ansi) {
    return QString::fromStdString(utf8_from_ansi(ansi));
}

// The widest summary the panels have to hold: full hours and the count of a very large log, in
// the language shown.
QString widest_summary() {
    return shown(message_text("Markiert: %1, %2 Eintr\xE4ge", {"99999:59:59", "999999"}));
}
// What the form leaves between a panel and its neighbours, and the panels' width as designed.
constexpr int kPanelGap = 8;
constexpr int kDesignedPanelWidth = 177;

}  // namespace

TLogView::TLogView(std::function<std::string()> log_file, const TRegionalSettings& settings,
                   const TClock& clock, TMessageBox& boxes,
                   std::function<void(QWidget&)> skip_taskbar, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::LogView>()),
      boxes_(boxes),
      skip_taskbar_(std::move(skip_taskbar)),
      list_(collation_),
      logic_(list_, *this, std::move(log_file), settings, clock, boxes, collation_),
      adapter_(list_, log_columns(), this) {
    ui_->setupUi(this);
    // The named font where the system has it, the system's UI font otherwise.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QApplication::font().family()});
    font.setPixelSize(11);
    setFont(font);
    fit_summary_panels();
    // Closing the viewer hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    adapter_.attach(*ui_->ListView1);
    adapter_.report_error = [this](const Exception& error) {
        boxes_.show_error(error_report_text(error.message()));
    };
    connect(ui_->btnRefresh, &QPushButton::clicked, this, &TLogView::btnRefreshClick);
    connect(ui_->btnClose, &QPushButton::clicked, this, &TLogView::btnCloseClick);
    connect(ui_->btnGesamt, &QPushButton::clicked, this,
            [this] { guarded([&] { logic_.btnGesamtClick(); }); });
    connect(ui_->btnNichts, &QPushButton::clicked, this,
            [this] { guarded([&] { logic_.btnNichtsClick(); }); });
    connect(ui_->btnTag, &QPushButton::clicked, this,
            [this] { guarded([&] { logic_.btnTagClick(); }); });
    connect(ui_->btnMonat, &QPushButton::clicked, this,
            [this] { guarded([&] { logic_.btnMonatClick(); }); });
}

TLogView::~TLogView() = default;

void TLogView::show_window() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) {
        show();
    }
    raise();
    activateWindow();
}

void TLogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Before the window appears: off the taskbar, centred the first time, the log loaded. A missing
// log's box therefore comes before the empty window.
void TLogView::FormShow() {
    if (skip_taskbar_) {
        skip_taskbar_(*this);
    }
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            QRect area = rect();
            area.moveCenter(screen->availableGeometry().center());
            move(area.topLeft());
        }
    }
    guarded([&] { logic_.load_log(); });
}

void TLogView::btnRefreshClick() {
    guarded([&] { logic_.btnRefreshClick(); });
}

void TLogView::btnCloseClick() {
    close();
}

// FormClose: the rows and their marks go; the window is only hidden. What they took goes back to
// the system: the program may stay in the tray for weeks after one look at a long log.
void TLogView::closeEvent(QCloseEvent* event) {
    logic_.FormClose();
    renew_list_view();
    return_free_memory();
    event->accept();
}

// Qt's tree view keeps room for every row it has laid out (40 bytes a row) for as long as it
// lives, however few rows it shows later: an emptied list gets a fresh view, with the old one's
// column widths.
void TLogView::renew_list_view() {
    QTreeView* old = ui_->ListView1;
    auto* fresh = new QTreeView(this);
    fresh->setObjectName(old->objectName());
    delete ui_->layout->replaceWidget(old, fresh);
    adapter_.attach(*fresh);
    const QHeaderView& widths = *old->header();
    for (int column = 0; column < widths.count(); ++column) {
        fresh->header()->resizeSection(column, widths.sectionSize(column));
    }
    QWidget::setTabOrder(ui_->btnNichts, fresh);
    ui_->ListView1 = fresh;
    // Nothing of the old view is on the stack here: closing never starts in the list.
    delete old;
}

// The designed width of the summary panels is too narrow for full hours and large counts: in
// the window's font they grow to the right into the free room, up to the buttons.
void TLogView::fit_summary_panels() {
    int buttons = std::numeric_limits<int>::max();
    for (const QPushButton* button : ui_->Panel1->findChildren<QPushButton*>()) {
        buttons = std::min(buttons, button->x());
    }
    for (QLabel* panel : {ui_->pMark, ui_->pMinuten}) {
        const QFontMetricsF metrics(panel->font());
        // The frame on both sides, the indent on the left.
        const int needed =
            static_cast<int>(std::ceil(metrics.horizontalAdvance(widest_summary()))) +
            2 * panel->frameWidth() + 2 * panel->margin() + panel->indent();
        const int room = buttons - kPanelGap - panel->x();
        panel->resize(std::clamp(needed, kDesignedPanelWidth, std::max(room, kDesignedPanelWidth)),
                      panel->height());
    }
}

// Minimising closes the viewer, the same way as "Schließen".
void TLogView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit_summary_panels();
    }
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        close();
    }
}

void TLogView::show_summary(const std::string& pMark, const std::string& pMinuten) {
    ui_->pMark->setText(shown(pMark));
    ui_->pMinuten->setText(shown(pMinuten));
}

template <typename Action>
void TLogView::guarded(Action action) {
    try {
        action();
    } catch (const Exception& error) {
        boxes_.show_error(error_report_text(error.message()));
    }
}

}  // namespace tvl
