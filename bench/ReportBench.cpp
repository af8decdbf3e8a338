// SPDX-License-Identifier: GPL-3.0-or-later
// The report over a log of a million lines, by month, against the period totals' first full read
// of the same log: both read every line's Datum and Dauer once. The same log written under
// another locale against it. A report over a million lines that do not read against one over a
// million that do, each line that does not read told. And the peak memory of a report over a
// million lines that do not read against one over a million that do: the lines skipped are told,
// not kept.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The peak memory of the report in a process of its own, in KiB, as tvl report runs it: each
// skipped line handed on and dropped.
long peak_memory_of_report(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        long skipped = 0;
        const report::TReport r =
            report::make_report(path, report::TGrouping::month, {}, kSettings, today(kClock),
                                [&](const report::TSkippedLine&) { ++skipped; });
        benchmark::DoNotOptimize(r.sum.seconds);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peak = usage.ru_maxrss;
        const ssize_t ignored = ::write(channel[1], &peak, sizeof peak);
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    long peak = -1;
    if (::read(channel[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) {
        peak = -1;
    }
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return peak;
}

// A million lines whose Datum does not read, each another text.
std::string bad_log(const std::string& folder) {
    std::string bytes;
    for (int i = 0; i < 1000000; ++i) {
        bytes += "Mo.;" + std::to_string(32 + i % 60) + "." + std::to_string(i % 1000) +
                 ".2024;10:00:00;10:30:00;00:30:00;manuell\r\n";
    }
    const std::string path = folder + "/tvl-bad.log";
    write_file(path, bytes);
    return path;
}

// As tvl report runs it: each line that does not read handed on, the first twenty told.
void report_telling(benchmark::State& state, const std::string* path) {
    for (auto _ : state) {
        long told = 0;
        std::string last;
        const report::TReport r =
            report::make_report(*path, report::TGrouping::month, {}, kSettings, today(kClock),
                                [&](const report::TSkippedLine& line) {
                                    if (told++ < 20) {
                                        last = line.message();
                                    }
                                });
        benchmark::DoNotOptimize(r.sum.seconds);
        benchmark::DoNotOptimize(last.data());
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
    repeated(benchmark::RegisterBenchmark(name("cold_totals", 1000000).c_str(), cold_totals, log))
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(name("report_by_month", 1000000).c_str(), report_by_month,
                                          log))
        ->Unit(benchmark::kMillisecond);
    const TLogs other({1000000}, kOtherSettings);
    repeated(benchmark::RegisterBenchmark(name("report_by_month_other_form", 1000000).c_str(),
                                          report_by_month, other[1000000]))
        ->Unit(benchmark::kMillisecond);
    const std::string folder = log.path.substr(0, log.path.rfind('/'));
    const std::string bad_path = bad_log(folder);
    // A line that does not read costs what one that reads costs.
    repeated(benchmark::RegisterBenchmark(name("report_good_lines", 1000000).c_str(),
                                          report_telling, &log.path))
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(name("report_bad_lines", 1000000).c_str(), report_telling,
                                          &bad_path))
        ->Unit(benchmark::kMillisecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    reporter.ratio("report by month / cold totals read, 1000000 lines",
                   name("report_by_month", 1000000), name("cold_totals", 1000000));
    reporter.ratio("report by month, a log in another locale's form / in this one's, 1000000 lines",
                   name("report_by_month_other_form", 1000000), name("report_by_month", 1000000));
    reporter.ratio("report of 1000000 bad lines / of 1000000 good lines",
                   name("report_bad_lines", 1000000), name("report_good_lines", 1000000));
    const long good = peak_memory_of_report(log.path);
    const long bad = peak_memory_of_report(bad_path);
    if (good > 0 && bad > 0) {
        std::printf(
            "peak memory of the report: %ld KiB over 1000000 good lines, %ld KiB over "
            "1000000 lines that do not read\n",
            good, bad);
        std::printf(
            "ratio peak memory, report of 1000000 bad lines / of 1000000 good lines: "
            "%.2f\n",
            static_cast<double>(bad) / static_cast<double>(good));
    }
    return 0;
}
