// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the report as an SVG file, and the window "Statistik" made and shown, each over a
// log of a million lines, against the report by month as a table over the same log: a chart is
// the report's one reading plus a drawing of a few dozen bars, and must cost little more. Each
// figure is the median of warm runs: the process's first drawing loads fonts and Qt's plugins.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QString>
#include <cstdio>
#include <memory>

#include "BenchLogs.h"
#include "chart/ChartDrawing.h"
#include "chart/uStatistik.h"
#include "report/Chart.h"
#include "report/Report.h"

namespace tvl {
namespace {

constexpr int kLines = 1000000;

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// As tvl report --by month writes its table.
void report_by_month(benchmark::State& state, const TLog& log) {
    for (auto _ : state) {
        const report::TReport r =
            report::make_report(log.path, report::TGrouping::month, {}, kSettings, today(kClock));
        const std::string table = report::format_table(r, kSettings);
        benchmark::DoNotOptimize(table.data());
    }
}

// As tvl report --by month --chart FILE.svg writes its chart.
void chart_svg_by_month(benchmark::State& state, const TLog& log, const std::string& svg) {
    for (auto _ : state) {
        const report::TReport r = report::make_report(log.path, report::TGrouping::month, {},
                                                      kSettings, today(kClock), {}, true);
        const report::TChartData data = report::make_chart_data(r);
        const std::unique_ptr<QChart> chart = make_chart(data, report::chart_title(data, {}));
        const std::string error =
            write_chart_file(*chart, QString::fromStdString(svg), QSize(1200, 600));
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        }
    }
}

// A new window made and shown, its charts drawn.
void statistik_made_and_shown(benchmark::State& state, const TLog& log) {
    TNoBoxes boxes;
    for (auto _ : state) {
        TStatistik window([&] { return log.path; }, kSettings, kClock, boxes, [](QWidget&) {});
        window.show();
        QCoreApplication::processEvents();
        const QPixmap shown = window.grab();
        benchmark::DoNotOptimize(shown.width());
        window.hide();
    }
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    // Drawn without a display, as tvl report --chart draws.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TLogs logs({kLines});
    const TLog& log = logs[kLines];
    const std::string svg = log.path + ".svg";
    repeated(
        benchmark::RegisterBenchmark(name("report_by_month", kLines).c_str(), report_by_month, log))
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(name("chart_svg_by_month", kLines).c_str(),
                                          chart_svg_by_month, log, svg))
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(name("statistik_made_and_shown", kLines).c_str(),
                                          statistik_made_and_shown, log))
        ->Unit(benchmark::kMillisecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(svg.c_str());

    std::printf("\n");
    const bool chart =
        reporter.ratio("chart as SVG by month / report by month as a table, 1000000 lines",
                       name("chart_svg_by_month", kLines), name("report_by_month", kLines));
    const bool window = reporter.ratio(
        "window Statistik made and shown / report by month as a table, 1000000 lines",
        name("statistik_made_and_shown", kLines), name("report_by_month", kLines));
    return chart && window ? 0 : 1;
}
