// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generated logs of a thousand, a hundred thousand and a million lines, shared by the benchmarks
// that read the log, and a reporter that keeps each benchmark's median time for the ratio lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/DateTime.h"
#include "log/LogEintrag.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl {

class TFixedClock final : public TClock {
public:
    TSystemTime local_now() const override { return {2024, 6, 15, 18, 0, 0, 0}; }
    std::chrono::milliseconds monotonic_now() const override { return {}; }
};

inline const TFixedClock kClock;
inline const TRegionalSettings kSettings = default_regional_settings();
// A log of another locale's forms for the same readers: US dates and a 12-hour clock.
inline const TRegionalSettings kOtherSettings = {"MM/dd/yyyy", '/', "hh:mm:ss tt", ':', "AM", "PM"};
inline constexpr int kSizes[] = {1000, 100000, 1000000};

// Sessions of up to five hours, with starts spread evenly over the five years up to today.
inline std::string generated_log(int lines, const TRegionalSettings& settings = kSettings) {
    std::mt19937 random(static_cast<unsigned>(lines));
    const TDateTime last = now(kClock) - 1.0 / 24;
    const TDateTime first = last - 5 * 365.25;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(lines) * 56);
    for (int i = 0; i < lines; ++i) {
        const TDateTime start = first + (last - first) * i / lines;
        const TDateTime elapsed = std::uniform_int_distribution<int>(1, 5 * 3600)(random) / 86400.0;
        bytes += log_line(make_log_entry(start, start + elapsed, elapsed,
                                         i % 3 == 0 ? "DF\xDC: Provider" : "manuell", settings));
        bytes += "\r\n";
    }
    return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

// One generated log and its size as generated.
struct TLog {
    std::string path;
    uintmax_t size = 0;
};

class TLogs {
public:
    explicit TLogs(const std::vector<int>& sizes = {std::begin(kSizes), std::end(kSizes)},
                   const TRegionalSettings& settings = kSettings) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tvl-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temp folder");
        }
        folder_ = pattern;
        for (const int lines : sizes) {
            TLog log;
            log.path = folder_ + "/tvl-" + std::to_string(lines) + ".log";
            const std::string bytes = generated_log(lines, settings);
            write_file(log.path, bytes);
            log.size = bytes.size();
            logs_[lines] = log;
        }
    }
    ~TLogs() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const TLog& operator[](int lines) const { return logs_.at(lines); }

private:
    std::string folder_;
    std::map<int, TLog> logs_;
};

// Each benchmark runs this often after a warm-up that is not counted: the first run of a
// process pays for its page faults, caches and fonts, and a single run on a machine that builds
// beside us may fall into another program's burst. The median of the runs keeps neither.
inline constexpr int kRepetitions = 5;
inline constexpr double kWarmUpSeconds = 0.2;

inline benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* benchmark,
                                                int repetitions = kRepetitions) {
    return benchmark->Repetitions(repetitions)->MinWarmUpTime(kWarmUpSeconds);
}

// Keeps each benchmark's time per iteration of every repetition, for the ratios at the end: the
// process's CPU time, or the real or manual time where the benchmark asked for it. CPU time is
// what the code costs; real time also holds how long the machine's other work kept us waiting.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const double total = run.run_name.time_type.empty() ? run.cpu_accumulated_time
                                                                    : run.real_accumulated_time;
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    key += "/" + run.run_name.args;
                }
                runs_[key].push_back(total / static_cast<double>(run.iterations));
                for (const auto& [counter, value] : run.counters) {
                    counters_[key + " " + counter].push_back(value);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median in seconds over the repetitions; 0 when the benchmark did not run or failed,
    // or ran fewer than kRepetitions times (then it was not run as registered, and one figure
    // is not a median).
    double median(const std::string& name) const { return median_of(runs_, name); }

    // The median of a counter the benchmark set in each repetition, for figures that are not
    // times (memory); 0 as median() gives it.
    double counter_median(const std::string& name, const std::string& counter) const {
        return median_of(counters_, name + " " + counter);
    }

    // Prints the line scripts/run-benchmarks.sh holds against bench/limits.txt; "n/a" and false
    // when either figure is missing.
    bool ratio(const std::string& what, const std::string& measured,
               const std::string& baseline) const {
        const double a = median(measured);
        const double b = median(baseline);
        if (a <= 0 || b <= 0) {
            std::printf("ratio %s: n/a\n", what.c_str());
            return false;
        }
        std::printf("ratio %s: %.2f\n", what.c_str(), a / b);
        return true;
    }

private:
    using TFigures = std::map<std::string, std::vector<double>>;

    static double median_of(const TFigures& figures, const std::string& key) {
        const auto found = figures.find(key);
        if (found == figures.end() || found->second.size() < static_cast<size_t>(kRepetitions)) {
            return 0;
        }
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    TFigures runs_;
    TFigures counters_;
};

inline std::string name(const char* what, int lines) {
    return std::string(what) + "/" + std::to_string(lines);
}

}  // namespace tvl
