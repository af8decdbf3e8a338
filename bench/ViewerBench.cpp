// SPDX-License-Identifier: GPL-3.0-or-later
// The log viewer at a hundred thousand rows: loading the log into the list (caption sort
// included) against reading and cutting the same lines; "alles" with its summary against one
// pass over every row's Dauer; a click on "Datum" against a plain stable sort of the rows by the
// same keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchLogs.h"
#include "log/DateTime.h"
#include "log/LogEintrag.h"
#include "log/TextFile.h"
#include "platform/Collation.h"
#include "platform/ListModel.h"
#include "viewer/LogViewLogic.h"

namespace tvl {
namespace {

constexpr int kLines = 100000;

class TNoPanels final : public TLogViewPanels {
public:
    void show_summary(const std::string& mark, const std::string& minuten) override {
        benchmark::DoNotOptimize(mark.data());
        benchmark::DoNotOptimize(minuten.data());
    }
};

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// The viewer's logic over a list, as the window holds them.
struct TViewer {
    explicit TViewer(const std::string& path)
        : logic(
              list, panels, [path] { return path; }, kSettings, kClock, boxes, collation) {}
    TSystemCollation collation;
    TListModel list{collation};
    TNoPanels panels;
    TNoBoxes boxes;
    TLogViewLogic logic;
};

void load(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    for (auto _ : state) {
        state.PauseTiming();
        viewer.list.clear();
        state.ResumeTiming();
        viewer.logic.load_log();
    }
    if (viewer.list.count() != kLines) {
        state.SkipWithError("not every line was loaded");
    }
}

void read_and_cut(benchmark::State& state, const std::string& path) {
    std::vector<std::array<std::string, 6>> records;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh storage every round, as the list has after it was cleared.
        records = {};
        records.reserve(kLines);
        state.ResumeTiming();
        TTextFile file;
        file.reset(path);
        std::string line;
        while (!file.eof()) {
            file.read_line(line);
            const auto pieces = cut_line(line);
            auto& record = records.emplace_back();
            for (size_t k = 0; k < pieces.size(); ++k) {
                record[k] = pieces[k];
            }
        }
        file.close();
        benchmark::DoNotOptimize(records.data());
    }
}

void alles(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    viewer.logic.load_log();
    for (auto _ : state) {
        state.PauseTiming();
        viewer.logic.btnNichtsClick();
        state.ResumeTiming();
        viewer.logic.btnGesamtClick();
    }
    if (viewer.list.marked_count() != kLines) {
        state.SkipWithError("not every row was marked");
    }
}

void one_pass(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    viewer.logic.load_log();
    for (auto _ : state) {
        TDateTime sum = 0;
        for (int i = 0; i < viewer.list.count(); ++i) {
            sum += parse_duration(viewer.list.item(i).sub_item(3), kSettings);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Each click on "Datum" starts from the rows in weekday order, and two clicks a round keep the
// direction the same.
void column_sort(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    viewer.logic.load_log();
    for (auto _ : state) {
        state.PauseTiming();
        viewer.list.click_column(0);
        state.ResumeTiming();
        viewer.list.click_column(1);
    }
}

// The list's own rows in weekday order, each with its date value where the row's data points,
// sorted by a plain std::stable_sort: what the click does, without reading the dates.
void stable_sort(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    viewer.logic.load_log();
    viewer.list.click_column(0);
    std::vector<TListItem*> weekday_order;
    std::vector<TDateTime> keys(static_cast<size_t>(viewer.list.count()));
    for (int i = 0; i < viewer.list.count(); ++i) {
        TListItem& item = viewer.list.item(i);
        weekday_order.push_back(&item);
        keys[static_cast<size_t>(i)] = parse_date(item.sub_item(0), kSettings, today(kClock));
        item.data = &keys[static_cast<size_t>(i)];
    }
    std::vector<TListItem*> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = weekday_order;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), [](const TListItem* a, const TListItem* b) {
            return *static_cast<const TDateTime*>(a->data) <
                   *static_cast<const TDateTime*>(b->data);
        });
        benchmark::DoNotOptimize(rows.data());
    }
    for (TListItem* item : weekday_order) {
        item->data = nullptr;
    }
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    const TLogs logs({kLines});
    const std::string& path = logs[kLines].path;
    for (const auto& [name, run] :
         std::vector<std::pair<const char*, void (*)(benchmark::State&, const std::string&)>>{
             {"read_and_cut", read_and_cut},
             {"load", load},
             {"one_pass", one_pass},
             {"alles", alles},
             {"stable_sort", stable_sort},
             {"column_sort", column_sort}}) {
        repeated(benchmark::RegisterBenchmark(name, run, path))->Unit(benchmark::kMillisecond);
    }
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* what, const char* a, const char* b) {
        reporter.ratio(what, a, b);
    };
    std::printf("\n");
    ratio("load / read and cut, 100000 lines", "load", "read_and_cut");
    ratio("alles / one pass, 100000 rows", "alles", "one_pass");
    ratio("column sort / std::stable_sort, 100000 rows", "column_sort", "stable_sort");
    return 0;
}
