// The report over a log of a million lines, by month, against the period totals' first full read
// of the same log: both read every line's Datum and Dauer once.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchLogs.h"
#include "log/PeriodTotals.h"
#include "report/Report.h"

namespace tvl {
namespace {

void report_by_month(benchmark::State& state, const TLog& log) {
    for (auto _ : state) {
        const report::TReport r =
            report::make_report(log.path, report::TGrouping::month, {}, kSettings, today(kClock));
        benchmark::DoNotOptimize(r.sum.seconds);
    }
}

void cold_totals(benchmark::State& state, const TLog& log) {
    for (auto _ : state) {
        TPeriodTotals totals([&] { return log.path; }, kSettings, kClock);
        benchmark::DoNotOptimize(totals.sum_today());
        benchmark::DoNotOptimize(totals.sum_month());
        benchmark::DoNotOptimize(totals.sum_total());
    }
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    const TLogs logs;
    const TLog& log = logs[1000000];
    benchmark::RegisterBenchmark(name("cold_totals", 1000000).c_str(), cold_totals, log)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("report_by_month", 1000000).c_str(), report_by_month, log)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double report = reporter.seconds[name("report_by_month", 1000000)];
    const double totals = reporter.seconds[name("cold_totals", 1000000)];
    if (totals > 0) {
        std::printf("\nratio report by month / cold totals read, 1000000 lines: %.2f\n",
                    report / totals);
    }
    return 0;
}
