// SPDX-License-Identifier: GPL-3.0-or-later
// The tray program's tick while a session runs, on a log of a hundred thousand lines: with an
// hour budget (the cycle's use from the panels' cached totals, the tip's line, the notices'
// check) against the same tick without one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchLogs.h"
#include "log/Budget.h"
#include "log/FileSystem.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/MessageBox.h"
#include "platform/RasApi.h"
#include "session/BudgetWatch.h"
#include "session/ConnectionWatcher.h"
#include "session/SessionControl.h"

namespace tvl {
namespace {

constexpr int kLines = 100000;

// One connection up, without asking the system: the tick's own work is what is measured.
class TOneConnection final : public TRasApi {
public:
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        return answer_enumeration(1, "Provider", buffer, size, connections);
    }
};

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// The main window's part of a tick, as it does it: the clock and three panels from one look at
// the totals, kept for the budget of the same tick.
class TPanels final : public TSessionView {
public:
    TPanels(TPeriodTotals& totals, const TSessionControl*& session)
        : totals_(totals), session_(session) {}
    void set_start_enabled(bool) override {}
    void set_stopp_enabled(bool) override {}
    void set_tray_icon_active(bool) override {}
    void show_times() override {
        const TDateTime running = session_->elapsed();
        tick_totals = totals_.snapshot();
        benchmark::DoNotOptimize(format_duration(running, kSettings));
        benchmark::DoNotOptimize(format_duration(tick_totals->today() + running, kSettings));
        benchmark::DoNotOptimize(format_duration(tick_totals->month() + running, kSettings));
        benchmark::DoNotOptimize(format_duration(tick_totals->total() + running, kSettings));
    }
    std::optional<TPeriodTotals::TSnapshot> tick_totals;

private:
    TPeriodTotals& totals_;
    const TSessionControl*& session_;
};

void running_tick(benchmark::State& state, const TLog* log, bool with_budget) {
    TNoBoxes boxes;
    TFileSystem files;
    TLogFiles log_files(log->path, kSettings, kClock, boxes, files);
    TPeriodTotals totals([&] { return log->path; }, kSettings, kClock, &log_files.own_appends());
    const TSessionControl* shown = nullptr;
    TPanels panels(totals, shown);
    TSessionControl session(panels, log_files, kClock);
    shown = &session;
    TOneConnection ras;
    TConnectionWatcher watcher(session, ras, boxes);
    const TBudgetSettings budget{with_budget ? 40 * 3600 : 0, 15, {"Prov*"}, {80, 90, 100}};
    TBudgetWatch watch(budget, log->path + ".budget-notified", totals, kSettings, kClock);
    // The session starts and the log is read once, before the steady state.
    watcher.Timer1Timer();
    for (auto _ : state) {
        panels.tick_totals.reset();
        watcher.Timer1Timer();
        if (watch.active()) {
            benchmark::DoNotOptimize(
                watch.look(session, panels.tick_totals ? &*panels.tick_totals : nullptr));
        }
    }
    std::remove((log->path + ".budget-notified").c_str());
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    // The log and its checkpoint in memory: every 60th tick writes the checkpoint and waits for
    // the disk, and whatever else the machine writes would decide the ratio instead of the tick.
    if (std::filesystem::is_directory("/dev/shm")) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    const TLogs logs({kLines});
    const TLog& log = logs[kLines];
    // Nine runs each: the two ticks differ by a tenth, and the ratio of their medians must not
    // move with the machine's other work.
    repeated(benchmark::RegisterBenchmark(name("tick_without_budget", kLines).c_str(), running_tick,
                                          &log, false),
             9)
        ->Unit(benchmark::kMicrosecond);
    repeated(benchmark::RegisterBenchmark(name("tick_with_budget", kLines).c_str(), running_tick,
                                          &log, true),
             9)
        ->Unit(benchmark::kMicrosecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    return reporter.ratio("running session's tick with an hour budget / without, 100000 lines",
                          name("tick_with_budget", kLines), name("tick_without_budget", kLines))
               ? 0
               : 1;
}
