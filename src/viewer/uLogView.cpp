#include "uLogView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "log/Errors.h"
#include "platform/Ansi.h"
#include "ui_uLogView.h"

namespace tvl {
namespace {

std::vector<TListColumn> log_columns() {
    return {{QStringLiteral("Tag"), 50},        {QStringLiteral("Datum"), 100},
            {QStringLiteral("Startzeit"), 100}, {QStringLiteral("Stoppzeit"), 100},
            {QStringLiteral("Dauer"), 100},     {QStringLiteral("Kommentar"), 200}};
}

QString shown(const std::string& ansi) {
    return QString::fromStdString(utf8_from_ansi(ansi));
}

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

// FormClose: the rows and their marks go; the window is only hidden.
void TLogView::closeEvent(QCloseEvent* event) {
    logic_.FormClose();
    event->accept();
}

// Minimising closes the viewer, the same way as "Schließen".
void TLogView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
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
