// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/RegionalSettings.h"
#include "report/Chart.h"

class QChart;
class QChartView;
class QTabWidget;

namespace tvl {

// The window "Statistik": the log's time online as three charts on tabs, the last 31 days by
// day, the last 12 months by month and this month by connection. Created hidden at start-up and
// kept; every showing reads the log afresh, and so does a session the program logs while the
// window is open. Hovering a bar's segment tells its exact time and sessions.
class TStatistik final : public QWidget {
    Q_OBJECT
public:
    // log_file: the log's path as the main window gives it. skip_taskbar: the program's way of
    // keeping a window out of the taskbar, run at every showing.
    TStatistik(std::function<std::string()> log_file, const TRegionalSettings& settings,
               const TClock& clock, TMessageBox& boxes, std::function<void(QWidget&)> skip_taskbar,
               QWidget* parent = nullptr);
    ~TStatistik() override;

    // The program logged a session: an open window shows it.
    void log_changed();

    // The three tabs' charts and what they were drawn from, in the tabs' order.
    QTabWidget& tabs() const { return *tabs_; }
    // A tab's chart is drawn when the tab is first looked at after a reading.
    QChart& chart(int tab);
    const report::TChartData& chart_data(int tab) const { return data_.at(tab); }
    // The tip the last hover over a segment showed.
    const QString& last_tip() const { return last_tip_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void read_log();
    void show_chart(int tab, report::TChartData chart_data, std::string title);
    void draw_chart(int tab);

    std::function<std::string()> log_file_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    TMessageBox& boxes_;
    std::function<void(QWidget&)> skip_taskbar_;
    QTabWidget* tabs_ = nullptr;
    std::vector<QChartView*> views_;
    std::vector<report::TChartData> data_;
    std::vector<std::string> titles_;
    std::vector<bool> drawn_;
    QString last_tip_;
};

}  // namespace tvl
