// SPDX-License-Identifier: GPL-3.0-or-later
// The period totals on logs of a thousand, a hundred thousand and a million lines: the refresh of
// the main window (a line appended by the program's own writer, then today, month and total)
// through TPeriodTotals against three full passes of the file; the cold first read against
// reading the file's bytes alone. And what the recovery of a checkpoint at start-up costs, which
// reads the whole log once to see whether the session is logged already. And the cold read of a
// log of another locale's forms against the same log in this locale's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchLogs.h"
#include "FullReadTotals.h"
#include "log/DateTime.h"
#include "log/FileSystem.h"
#include "log/LogEintrag.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl {
namespace {

// A session of today.
const std::string& todays_line() {
    static const std::string line =
        log_line(make_log_entry(now(kClock) - 0.01, now(kClock), 0.01, "manuell", kSettings));
    return line;
}

// Through the program's own writer, as a Stop appends it.
void append_session(const std::string& path, TOwnAppends& appends) {
    TFileSystem files;
    append_line(files, path, todays_line(), &appends);
}

// The appended lines go again, so every benchmark sees the log of its size.
void restore(const TLog& log) {
    std::filesystem::resize_file(log.path, log.size);
}

void refresh_cached(benchmark::State& state, const TLog& log) {
    TOwnAppends appends;
    TPeriodTotals totals([&] { return log.path; }, kSettings, kClock, &appends);
    totals.sum_today();  // the first read, before the steady state
    for (auto _ : state) {
        state.PauseTiming();
        append_session(log.path, appends);
        state.ResumeTiming();
        benchmark::DoNotOptimize(totals.sum_today());
        benchmark::DoNotOptimize(totals.sum_month());
        benchmark::DoNotOptimize(totals.sum_total());
    }
    if (totals.read_stats().full_reads != 1) {
        state.SkipWithError("the steady state read the whole file again");
    }
    restore(log);
}

void refresh_full_passes(benchmark::State& state, const TLog& log) {
    using test::TPeriod;
    TOwnAppends appends;
    for (auto _ : state) {
        state.PauseTiming();
        append_session(log.path, appends);
        state.ResumeTiming();
        for (const TPeriod period : {TPeriod::today, TPeriod::month, TPeriod::total}) {
            benchmark::DoNotOptimize(test::full_read::sum(period, log.path, kSettings, kClock));
        }
    }
    restore(log);
}

void cold_read(benchmark::State& state, const TLog& log) {
    for (auto _ : state) {
        TPeriodTotals totals([&] { return log.path; }, kSettings, kClock);
        benchmark::DoNotOptimize(totals.sum_today());
        benchmark::DoNotOptimize(totals.sum_month());
        benchmark::DoNotOptimize(totals.sum_total());
    }
}

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// A checkpoint left over at start-up whose session the log does not hold yet: the whole log is
// read, then the line appended.
void recovery(benchmark::State& state, const TLog& log) {
    const std::string program = log.path.substr(0, log.path.size() - 4);  // "....log" -> program
    const TFixedProgramPath path(program);
    TNoBoxes boxes;
    TFileSystem files;
    TLogFiles log_files(path, kSettings, kClock, boxes, files);
    for (auto _ : state) {
        state.PauseTiming();
        replace_with_line(files, log_files.tmp_file(), todays_line());
        state.ResumeTiming();
        log_files.recover_checkpoint();
    }
    restore(log);
}

// The physical limit: the file's bytes into a buffer of the size the totals read with.
void bare_read(benchmark::State& state, const TLog& log) {
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        const int fd = ::open(log.path.c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            total += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    // The logs in memory: each refresh round appends a line through the program's writer, which
    // waits for the disk, and tens of thousands of rounds would wait for whatever else the
    // machine writes.
    if (std::filesystem::is_directory("/dev/shm")) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    const TLogs logs;
    for (const int lines : kSizes) {
        const TLog& log = logs[lines];
        repeated(benchmark::RegisterBenchmark(name("bare_read", lines).c_str(), bare_read, log))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(name("cold_read", lines).c_str(), cold_read, log))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(name("refresh_full_passes", lines).c_str(),
                                              refresh_full_passes, log))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(name("refresh_cached", lines).c_str(), refresh_cached,
                                              log))
            ->Unit(benchmark::kMicrosecond);
    }
    // The same sessions written under another locale, read under this one.
    const TLogs other({1000000}, kOtherSettings);
    repeated(benchmark::RegisterBenchmark(name("cold_read_other_form", 1000000).c_str(), cold_read,
                                          other[1000000]))
        ->Unit(benchmark::kMicrosecond);
    repeated(
        benchmark::RegisterBenchmark(name("recovery", 1000000).c_str(), recovery, logs[1000000]))
        ->Unit(benchmark::kMillisecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const std::string& what, const std::string& a, const std::string& b) {
        reporter.ratio(what, a, b);
    };
    std::printf("\n");
    for (const int lines : kSizes) {
        ratio("three full passes / cached refresh, " + std::to_string(lines) + " lines",
              name("refresh_full_passes", lines), name("refresh_cached", lines));
    }
    ratio("cached refresh, 1000000 lines / 1000 lines", name("refresh_cached", 1000000),
          name("refresh_cached", 1000));
    for (const int lines : kSizes) {
        ratio("cold read / bare read, " + std::to_string(lines) + " lines",
              name("cold_read", lines), name("bare_read", lines));
    }
    ratio("cold read, a log in another locale's form / in this one's, 1000000 lines",
          name("cold_read_other_form", 1000000), name("cold_read", 1000000));
    ratio("recovery / bare read, 1000000 lines", name("recovery", 1000000),
          name("bare_read", 1000000));
    return 0;
}
