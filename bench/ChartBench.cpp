// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the report as an SVG file, and the first showing of the window "Statistik", each
// over a log of a million lines, against the report by month over the same log: a chart is the
// report's one reading plus a drawing of a few dozen bars, and must cost little more.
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
constexpr double kChartLimit = 1.5;
constexpr double kWindowLimit = 2.0;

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

// A window made and shown for the first time, its charts drawn.
void statistik_first_showing(benchmark::State& state, const TLog& log) {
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
    benchmark::RegisterBenchmark(name("report_by_month", kLines).c_str(), report_by_month, log)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("chart_svg_by_month", kLines).c_str(), chart_svg_by_month,
                                 log, svg)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("statistik_first_showing", kLines).c_str(),
                                 statistik_first_showing, log)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(svg.c_str());

    const double report = reporter.seconds[name("report_by_month", kLines)];
    const double chart = reporter.seconds[name("chart_svg_by_month", kLines)];
    const double window = reporter.seconds[name("statistik_first_showing", kLines)];
    if (report <= 0 || chart <= 0 || window <= 0) {
        std::printf("not measured\n");
        return 1;
    }
    int status = 0;
    std::printf("\nratio chart svg / report, %d lines: %.2f\n", kLines, chart / report);
    if (chart / report > kChartLimit) {
        std::printf("above %.1f: the chart costs more than the report's reading\n", kChartLimit);
        status = 1;
    }
    std::printf("ratio Statistik first showing / report, %d lines: %.2f\n", kLines,
                window / report);
    if (window / report > kWindowLimit) {
        std::printf("above %.1f: the window reads or draws too much\n", kWindowLimit);
        status = 1;
    }
    return status;
}
