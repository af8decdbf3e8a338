// SPDX-License-Identifier: GPL-3.0-or-later
#include "uStatistik.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QLocale>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "ChartDrawing.h"
#include "log/Errors.h"
#include "platform/Ansi.h"

namespace tvl {
namespace {

// Each reading of the log yields one report by day, which read_log regroups into three sets of
// chart data and passes to show_chart, one per tab. Drawing is put off: show_chart stores data and
// title and marks the tab undrawn, and draw_chart builds the chart once the tab is in sight or
// chart() asks for it. The vectors views_, data_, titles_ and drawn_ share the tab's index and
// must grow together. Showing the window or a logged session starts a reading; choosing a tab only
// draws what the last one stored.
constexpr int kDays = 31;
constexpr int kMonths = 12;
const QSize kFirstSize(780, 480);

// Borrows years until the month is in 1 to 12: March 2024 less 11 months gives 3 - 11 = -8, then
// -8 + 12 = 4 and the year 2023, so 1 April 2023.
TDateTime first_of_month(TDateTime day, int months_back) {
    const TDateParts parts = decode_date(day);
    int month = parts.month - months_back;
    int year = parts.year;
    while (month < 1) {
        month += 12;
        --year;
    }
    TDateTime first = 0;
    try_encode_date(year, month, 1, first);
    return first;
}

}  // namespace

TStatistik::TStatistik(std::function<std::string()> log_file, const TRegionalSettings& settings,
                       const TClock& clock, TMessageBox& boxes,
                       std::function<void(QWidget&)> skip_taskbar, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_file_(std::move(log_file)),
      settings_(settings),
      clock_(clock),
      boxes_(boxes),
      skip_taskbar_(std::move(skip_taskbar)) {
    setObjectName(QStringLiteral("Statistik"));
    setWindowTitle(tr("Statistik"));
    resize(kFirstSize);
    setMinimumSize(400, 300);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // The order here fixes the tab numbers 0, 1 and 2 that read_log passes to show_chart.
    for (const QString& name : {tr("Letzte 31 Tage"), tr("Letzte 12 Monate"), tr("Dieser Monat")}) {
        auto* view = new QChartView(new QChart);
        view->setRenderHint(QPainter::Antialiasing);
        tabs_->addTab(view, name);
        views_.push_back(view);
        data_.emplace_back();
        titles_.emplace_back();
        // True means that nothing waits to be drawn: until the first reading the tab keeps the
        // empty chart made above.
        drawn_.push_back(true);
    }
    // Connected after the loop: the first addTab already emits currentChanged, when drawn_ has no
    // entry yet and its at() would throw.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= 0) {
            draw_chart(tab);
        }
    });
}

TStatistik::~TStatistik() = default;

// Draws a waiting chart first. The reference holds only until the tab is drawn again, as
// draw_chart deletes the chart it replaces.
QChart& TStatistik::chart(int tab) {
    draw_chart(tab);
    return *views_.at(tab)->chart();
}

void TStatistik::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window; only a showing by
    // the program reads the log.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TStatistik::FormShow() {
    if (skip_taskbar_) {
        skip_taskbar_(*this);
    }
    read_log();
}

void TStatistik::log_changed() {
    if (isVisible()) {
        read_log();
    }
}

void TStatistik::read_log() {
    using report::TGrouping;
    const TDateTime day = today(clock_);
    // Today is one of the 31 days, hence one less: on 31 March the range starts on 1 March.
    const TDateTime days_from = day - (kDays - 1);
    const TDateTime months_from = first_of_month(day, kMonths - 1);
    const TDateTime this_month = first_of_month(day, 0);
    report::TReport by_day;
    by_day.grouping = TGrouping::day;
    try {
        const std::string path = log_file_();
        std::error_code ignored;
        // Nothing logged yet: empty charts, no error.
        if (std::filesystem::exists(std::filesystem::path(path), ignored)) {
            // One reading serves all three charts.
            report::TFilter filter;
            // With the constants above months_from is the earlier one; min keeps the single
            // reading wide enough for both ranges if they change.
            filter.from = std::min(days_from, months_from);
            filter.to = day;
            by_day = report::make_report(path, TGrouping::day, filter, settings_, day, {}, true);
        }
    } catch (const Exception& error) {
        // The charts keep what they showed; the window stays.
        boxes_.show_error(error_report_text(error.message()));
        return;
    }
    // by_day was read with the widest range, so each title needs a filter with its own chart's
    // first day.
    const auto filtered = [&](TDateTime from) {
        report::TFilter filter;
        filter.from = from;
        filter.to = day;
        return filter;
    };
    const report::TChartData days = report::make_chart_data(
        report::regroup_days(by_day, TGrouping::day, days_from, day), days_from, day);
    show_chart(0, days, report::chart_title(days, filtered(days_from)));
    const report::TChartData months = report::make_chart_data(
        report::regroup_days(by_day, TGrouping::month, months_from, day), months_from, day);
    show_chart(1, months, report::chart_title(months, filtered(months_from)));
    // The bars are connections here and not dates, so only regroup_days gets the month's limits.
    const report::TChartData connections = report::make_chart_data(
        report::regroup_days(by_day, TGrouping::connection, this_month, day));
    show_chart(2, connections, report::chart_title(connections, filtered(this_month)));
}

void TStatistik::show_chart(int tab, report::TChartData chart_data, std::string title) {
    data_.at(tab) = std::move(chart_data);
    titles_.at(tab) = std::move(title);
    drawn_.at(tab) = false;
    // Only the tab in sight is drawn now; the others when they are chosen.
    if (tab == tabs_->currentIndex()) {
        draw_chart(tab);
    }
}

void TStatistik::draw_chart(int tab) {
    if (drawn_.at(tab)) {
        return;
    }
    drawn_.at(tab) = true;
    QChartView* view = views_.at(tab);
    const report::TChartData& shown = data_.at(tab);
    std::unique_ptr<QChart> drawn = make_chart(shown, titles_.at(tab));
    // A window speaks the user's language: "0,5" hours in German, as his locale writes numbers.
    drawn->setLocale(QLocale());
    drawn->setLocalizeNumbers(true);
    for (size_t series = 0; series < shown.series.size(); ++series) {
        QBarSet* set = chart_series_set(*drawn, series);
        // Looks the data up by index at the time of the hover. It fits the chart in sight, since
        // show_chart redraws the current tab as soon as its data changes.
        connect(set, &QBarSet::hovered, this, [this, view, tab, series](bool inside, int bar) {
            if (!inside) {
                QToolTip::hideText();
                return;
            }
            last_tip_ = QString::fromStdString(
                report::bar_tip(data_.at(tab), series, static_cast<size_t>(bar), settings_));
            QToolTip::showText(QCursor::pos(), last_tip_, view);
        });
    }
    // setChart gives the view the new chart and leaves the old one to the caller. Deleting it
    // takes its bar sets along, and with them their hover connections.
    QChart* old = view->chart();
    view->setChart(drawn.release());
    delete old;
}

}  // namespace tvl
