// SPDX-License-Identifier: GPL-3.0-or-later
// What tvl-service costs: its idle tick against the session library's idle tick without a view
// (the tray program's tick less its window and icon); its idle anonymous memory against the tray
// program's; the CPU time of a status call answered by a holder against a bare C++ program that
// prints a line; that of a status call with no holder on a log of a million lines against the
// totals' cold read of that log in this process; the service's tick with an hour budget against
// its tick without one; the command line's start for --version, a status call and a report of a
// thousand lines against the bare program. Each time is the median of warm runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchLogs.h"
#include "ChildProcess.h"
#include "Programs.h"
#include "log/FileSystem.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "service/Service.h"
#include "session/ConnectionWatcher.h"

extern char** environ;

namespace tvl {
namespace {

constexpr int kLines = 1000000;
constexpr int kBudgetLines = 100000;
// The report a script asks of a month's or a year's log: its cost is mostly the program's start.
constexpr int kReportLines = 1000;
// The ticks' ratios are of figures a tenth apart or less: more runs keep their medians still.
constexpr int kTickRepetitions = 9;

class TNoView final : public TSessionView {
public:
    void set_start_enabled(bool) override {}
    void set_stopp_enabled(bool) override {}
    void set_tray_icon_active(bool) override {}
    void show_times() override {}
};

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// The session library's tick with nothing up and no view, as WatcherBench measures it.
void BM_LibraryIdleTick(benchmark::State& state) {
    const TFixedProgramPath program("/nonexistent/tvl");
    const TSystemClock clock;
    TNoBoxes boxes;
    TFileSystem files;
    TLogFiles log(program, kSettings, clock, boxes, files);
    TNoView view;
    TSessionControl session(view, log, clock);
    const std::unique_ptr<TRasApi> ras = make_system_ras_api();
    TConnectionWatcher watcher(session, *ras, boxes);
    for (auto _ : state) {
        watcher.Timer1Timer();
    }
    if (watcher.connected()) {
        state.SkipWithError("a point-to-point link is up on this machine: the tick was not idle");
    }
}

// The service's tick, on the same interfaces.
void BM_ServiceTick(benchmark::State& state) {
    const TSystemClock clock;
    TFileSystem files;
    const std::unique_ptr<TRasApi> ras = make_system_ras_api();
    std::ostringstream err;
    TService service({"/nonexistent/tvl.log", kSettings, clock, *ras, files, err});
    for (auto _ : state) {
        service.Timer1Timer();
    }
    if (service.session().running()) {
        state.SkipWithError("a point-to-point link is up on this machine: the tick was not idle");
    }
}

// The service's idle tick on a log of its own, with an hour budget or without. The first tick,
// before the measured ones, reads the log; with the budget each later one looks at the log's
// stamp for the cycle's total, which that read gave.
void service_tick_on(benchmark::State& state, const std::string& log,
                     const TRegionalSettings& settings, const TBudgetSettings& budget,
                     const std::string& record) {
    TFileSystem files;
    const std::unique_ptr<TRasApi> ras = make_system_ras_api();
    std::ostringstream err;
    TService service({log, settings, kClock, *ras, files, err, budget, record, nullptr});
    service.Timer1Timer();
    for (auto _ : state) {
        service.Timer1Timer();
    }
    if (service.session().running()) {
        state.SkipWithError("a point-to-point link is up on this machine: the tick was not idle");
    }
}

// Runs a program to its end with its output to /dev/null; gives its CPU time in seconds, which
// the machine's other work does not stretch as it stretches the time until the program ends.
double run_quietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void spawned(benchmark::State& state, std::vector<std::string> arguments) {
    for (auto _ : state) {
        state.SetIterationTime(run_quietly(arguments));
    }
}

// A program's anonymous resident memory in KiB.
double rss_anon_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(8));
        }
    }
    return 0;
}

std::string output_of(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return output;
}

// Waits until a program holds the log and answers a status call from it.
bool held_and_answering(const std::string& log) {
    for (int k = 0; k < 300; ++k) {
        if (lock_is_held(lock_file_of(log)) &&
            output_of(std::string(TVL_SERVICE) + " status --log " + log).rfind("\xE2\x97", 0) ==
                0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The first free display of a new Xvfb.
std::string start_display(std::unique_ptr<test::TChildProcess>& xvfb) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    xvfb = std::make_unique<test::TChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"},
        test::TChildProcess::TOptions{{}, {{fds[1], 3}}, true});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    return number.empty() ? number : ":" + number;
}

struct TMemory {
    double service_kib = 0;
    double program_kib = 0;
};

// Both programs idle on logs of their own: the service alone, the tray program on a virtual
// display with a notification area, its icon docked and its window hidden.
TMemory idle_memory(const std::string& folder) {
    constexpr auto kSettle = std::chrono::seconds(3);
    TMemory memory;
    const std::string runtime = folder + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const test::TChildProcess::TOptions options{
        {{"XDG_RUNTIME_DIR", runtime}, {"LC_ALL", "C.UTF-8"}}, {}, true};
    {
        const std::string log = folder + "/dienst.log";
        test::TChildProcess service({TVL_SERVICE, "--log", log}, options);
        if (held_and_answering(log)) {
            std::this_thread::sleep_for(kSettle);
            memory.service_kib = rss_anon_kib(service.pid());
        }
    }
    std::unique_ptr<test::TChildProcess> xvfb;
    const std::string display = start_display(xvfb);
    if (display.empty()) {
        return memory;
    }
    test::TChildProcess::TOptions on_display = options;
    on_display.environment.emplace_back("DISPLAY", display);
    on_display.environment.emplace_back("QT_QPA_PLATFORM", "xcb");
    test::TChildProcess tray_host({"/usr/bin/trayer", "--expand", "false"}, on_display);
    const std::string program = folder + "/tvl";
    test::copy_programs(TVL_PROGRAM, program);
    test::TChildProcess tray({program}, on_display);
    if (held_and_answering(folder + "/tvl.log")) {
        std::this_thread::sleep_for(kSettle);
        memory.program_kib = rss_anon_kib(tray.pid());
    }
    return memory;
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The log as this machine's program writes it, so the status call reads it in its own form.
    const TRegionalSettings settings = read_system_regional_settings();
    const TLogs logs({kReportLines, kBudgetLines, kLines}, settings);
    const std::string folder = std::filesystem::path(logs[kLines].path).parent_path().string();
    const std::string runtime = folder + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // A service that holds a log of its own and answers the status calls.
    const std::string held_log = folder + "/gehalten.log";
    const test::TChildProcess holder({TVL_SERVICE, "--log", held_log},
                                     {{{"XDG_RUNTIME_DIR", runtime}}, {}, true});
    if (!held_and_answering(held_log)) {
        std::printf("tvl-service did not start\n");
        return 1;
    }

    repeated(benchmark::RegisterBenchmark("library_idle_tick_without_view", BM_LibraryIdleTick),
             kTickRepetitions)
        ->Unit(benchmark::kMicrosecond);
    repeated(benchmark::RegisterBenchmark("service_tick", BM_ServiceTick), kTickRepetitions)
        ->Unit(benchmark::kMicrosecond);
    const std::string budget_log = logs[kBudgetLines].path;
    const std::string record = folder + "/budget-notified";
    repeated(benchmark::RegisterBenchmark(name("service_tick_without_budget", kBudgetLines).c_str(),
                                          service_tick_on, budget_log, settings, TBudgetSettings{},
                                          record),
             kTickRepetitions)
        ->Unit(benchmark::kMicrosecond);
    repeated(benchmark::RegisterBenchmark(name("service_tick_with_budget", kBudgetLines).c_str(),
                                          service_tick_on, budget_log, settings,
                                          TBudgetSettings{40 * 3600, 15, {"DF*"}, {80, 90, 100}},
                                          record),
             kTickRepetitions)
        ->Unit(benchmark::kMicrosecond);
    // The programs' own CPU time, the children's as wait4 gives it.
    repeated(
        benchmark::RegisterBenchmark("bare_line", spawned, std::vector<std::string>{TVL_BARE_LINE}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(
                 "status_with_holder", spawned,
                 std::vector<std::string>{TVL_SERVICE, "status", "--log", held_log}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // The command line without Qt: its start is the cost of every call.
    repeated(benchmark::RegisterBenchmark("tvl_version", spawned,
                                          std::vector<std::string>{TVL_PROGRAM, "--version"}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(
                 "tvl_status_with_holder", spawned,
                 std::vector<std::string>{TVL_PROGRAM, "status", "--log", held_log}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(
                 name("tvl_report", kReportLines).c_str(), spawned,
                 std::vector<std::string>{TVL_PROGRAM, "report", "--log", logs[kReportLines].path}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(name("cold_read", kLines).c_str(), [&](benchmark::State&
                                                                                     state) {
        for (auto _ : state) {
            TPeriodTotals totals([&] { return logs[kLines].path; }, settings, kClock);
            benchmark::DoNotOptimize(totals.sum_today());
            benchmark::DoNotOptimize(totals.sum_month());
            benchmark::DoNotOptimize(totals.sum_total());
        }
    }))->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark(
                 name("status_without_holder", kLines).c_str(), spawned,
                 std::vector<std::string>{TVL_SERVICE, "status", "--log", logs[kLines].path}))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    bool measured = reporter.ratio("service tick / the session library's idle tick without a view",
                                   "service_tick", "library_idle_tick_without_view");
    measured &= reporter.ratio("service tick with an hour budget / without, 100000 lines",
                               name("service_tick_with_budget", kBudgetLines),
                               name("service_tick_without_budget", kBudgetLines));
    measured &=
        reporter.ratio("status call with a holder / a bare C++ program printing a line, CPU time",
                       "status_with_holder", "bare_line");
    measured &= reporter.ratio("tvl --version / a bare C++ program printing a line, CPU time",
                               "tvl_version", "bare_line");
    measured &= reporter.ratio("tvl status / a bare C++ program printing a line, CPU time",
                               "tvl_status_with_holder", "bare_line");
    measured &=
        reporter.ratio("tvl report, 1000 lines / a bare C++ program printing a line, CPU time",
                       name("tvl_report", kReportLines), "bare_line");
    measured &= reporter.ratio(
        "status call without a holder / the totals' cold read, 1000000 lines, CPU time",
        name("status_without_holder", kLines), name("cold_read", kLines));

    const TMemory memory = idle_memory(folder);
    std::printf("idle RssAnon: service %.0f KiB, tray program %.0f KiB\n", memory.service_kib,
                memory.program_kib);
    if (memory.service_kib <= 0 || memory.program_kib <= 0) {
        std::printf("ratio idle RssAnon service / tray program: n/a\n");
        return 1;
    }
    std::printf("ratio idle RssAnon service / tray program: %.2f\n",
                memory.service_kib / memory.program_kib);
    return measured ? 0 : 1;
}
