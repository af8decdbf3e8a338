// SPDX-License-Identifier: GPL-3.0-or-later
// The tick runs every second for as long as the program runs, connected or not: what one
// idle tick costs, against the plain interface listing of the C library, and what the
// enumeration costs with a few links up.
#include <benchmark/benchmark.h>
#include <ifaddrs.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchLogs.h"
#include "NetNamespace.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "session/ConnectionWatcher.h"

namespace tvl {
namespace {

class TNoView final : public TSessionView {
public:
    void set_start_enabled(bool) override {}
    void set_stopp_enabled(bool) override {}
    void set_tray_icon_active(bool) override {}
    void show_times() override {}
};

class TCountingMessageBox final : public TMessageBox {
public:
    int boxes = 0;
    void show_message(const std::string&) override { ++boxes; }
    void show_error(const std::string&) override { ++boxes; }
};

void BM_getifaddrs(benchmark::State& state) {
    for (auto _ : state) {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) {
            state.SkipWithError("getifaddrs failed");
            break;
        }
        benchmark::DoNotOptimize(list);
        freeifaddrs(list);
    }
}

// One tick with nothing up, on this machine's own interfaces, as the program would run it.
void BM_IdleTick(benchmark::State& state) {
    const TFixedProgramPath program("/nonexistent/tvl");  // an idle tick touches no file
    const TRegionalSettings settings;
    const TSystemClock clock;
    TCountingMessageBox boxes;
    TFileSystem files;
    TLogFiles log(program, settings, clock, boxes, files);
    TNoView view;
    TSessionControl session(view, log, clock);
    const std::unique_ptr<TRasApi> ras = make_system_ras_api();
    TConnectionWatcher watcher(session, *ras, boxes);
    for (auto _ : state) {
        watcher.Timer1Timer();
    }
    if (watcher.connected() || session.running() || boxes.boxes != 0) {
        state.SkipWithError("a point-to-point link is up on this machine: the tick was not idle");
    }
}

// The namespace the interfaces benchmark makes its links in; empty when it cannot.
std::unique_ptr<test::TNetNamespace> g_space;
std::string g_space_unavailable;

// The enumeration alone with this many tun links running beside loopback.
void BM_EnumerateRunningLinks(benchmark::State& state) {
    if (!g_space) {
        state.SkipWithError(("no private network namespace: " + g_space_unavailable).c_str());
        return;
    }
    test::TInside inside(*g_space);
    std::vector<std::unique_ptr<test::TTunInterface>> links;
    for (int64_t i = 0; i < state.range(0); ++i) {
        links.push_back(std::make_unique<test::TTunInterface>("tvlbench" + std::to_string(i)));
    }
    const std::unique_ptr<TRasApi> ras = make_system_ras_api();
    TRasPoll poll;
    for (auto _ : state) {
        poll = poll_connections(*ras);
        benchmark::DoNotOptimize(poll);
    }
    state.counters["result"] = poll.result;
    state.counters["connections"] = poll.connections;
}

BENCHMARK(BM_getifaddrs)
    ->Repetitions(kRepetitions)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick)
    ->Repetitions(kRepetitions)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnumerateRunningLinks)
    ->Arg(1)
    ->Arg(3)
    ->Arg(8)
    ->Repetitions(kRepetitions)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tvl::g_space_unavailable = tvl::test::namespace_unavailable_reason();
    if (tvl::g_space_unavailable.empty()) {
        tvl::g_space = std::make_unique<tvl::test::TNetNamespace>();
    }
    tvl::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nidle tick: %.2f us, getifaddrs: %.2f us\n", reporter.median("BM_IdleTick") * 1e6,
                reporter.median("BM_getifaddrs") * 1e6);
    return reporter.ratio("idle tick / getifaddrs", "BM_IdleTick", "BM_getifaddrs") ? 0 : 1;
}
