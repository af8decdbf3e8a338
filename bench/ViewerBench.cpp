// SPDX-License-Identifier: GPL-3.0-or-later
// The log viewer at a hundred thousand rows: loading the log into the list (caption sort
// included) against reading and cutting the same lines; "alles" with its summary against one
// pass over every row's Dauer; a click on "Datum" against a plain stable sort of the rows by the
// same keys. At a million rows, with Qt: the window opened and its list painted against a
// QTreeView over a trivial model of as many rows, painted the same way.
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

#ifdef TVL_BENCH_PAINT
#include <QAbstractTableModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QTreeView>
#include <ctime>
#include <optional>
#include <utility>

#include "viewer/uLogView.h"
#endif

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

// The list's own rows in weekday order, each with its date value beside it, sorted by a plain
// std::stable_sort: what the click does, without reading the dates.
void stable_sort(benchmark::State& state, const std::string& path) {
    TViewer viewer(path);
    viewer.logic.load_log();
    viewer.list.click_column(0);
    std::vector<std::pair<TDateTime, TListItem*>> weekday_order;
    for (int i = 0; i < viewer.list.count(); ++i) {
        TListItem& item = viewer.list.item(i);
        weekday_order.emplace_back(parse_date(item.sub_item(0), kSettings, today(kClock)), &item);
    }
    std::vector<std::pair<TDateTime, TListItem*>> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = weekday_order;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(rows.data());
    }
}

#ifdef TVL_BENCH_PAINT
constexpr int kPaintLines = 1000000;
constexpr int kPaintRounds = 7;

// The process's CPU time: on the offscreen platform the window is laid out and painted in this
// process alone, so this is what opening costs, not stretched by the machine's other work.
double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Notes the first paint a widget receives.
class TPaintWatch final : public QObject {
public:
    explicit TPaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// Events until the widget has been painted: the paint runs within the call that delivers it.
bool wait_painted(QWidget& widget) {
    const TPaintWatch watch(widget);
    const QDeadlineTimer deadline(60000);
    while (!watch.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return watch.painted;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

class TTrivialModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(text_) : QVariant();
    }
    void set_rows(int rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

private:
    int rows_ = 0;
    const QString text_ = QStringLiteral("00:00:00");
};

// Runs a round before the first repetition's, uncounted: the process's first opening pays for
// fonts, styles and the file's pages. Benchmark's own warm-up cannot run one round alone.
template <typename Round>
void warm_once(bool& warm, Round round) {
    if (!warm) {
        round();
        warm = true;
    }
}

// A fresh tree view as the viewer sets its list up, over the trivial model filled, shown and
// painted; set up and taken down untimed. Gives the paint's CPU time, 0 when nothing was painted.
double trivial_round(TTrivialModel& model) {
    model.set_rows(0);
    QTreeView view;
    view.setModel(&model);
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.header()->setStretchLastSection(false);
    view.resize(670, 384);
    settle();
    const double start = cpu_seconds();
    model.set_rows(kPaintLines);
    view.show();
    const bool painted = wait_painted(*view.viewport());
    const double took = cpu_seconds() - start;
    view.hide();
    return painted ? took : 0;
}

void trivial_paint(benchmark::State& state, bool& warm) {
    TTrivialModel model;
    warm_once(warm, [&] { trivial_round(model); });
    for (auto _ : state) {
        const double took = trivial_round(model);
        if (took <= 0) {
            state.SkipWithError("the list was not painted");
            return;
        }
        state.SetIterationTime(took);
    }
}

// The viewer opened on the log: loaded, laid out and its list painted; closed untimed. Gives the
// CPU time of all of it and of the part after the log was loaded, laying the list out and
// painting it; none when the list was not painted.
std::optional<std::pair<double, double>> viewer_round(TLogView& view) {
    view.close();
    settle();
    auto* list = view.findChild<QTreeView*>(QStringLiteral("ListView1"));
    const double start = cpu_seconds();
    view.show_window();
    const double loaded = cpu_seconds();
    const bool painted = wait_painted(*list->viewport());
    const double done = cpu_seconds();
    if (!painted || list->model()->rowCount() != kPaintLines) {
        return std::nullopt;
    }
    return std::pair{done - start, done - loaded};
}

void viewer_paint(benchmark::State& state, TLogView& view, bool& warm) {
    warm_once(warm, [&] { viewer_round(view); });
    double list_paint = 0;
    for (auto _ : state) {
        const auto took = viewer_round(view);
        if (!took) {
            state.SkipWithError("the list was not painted");
            return;
        }
        state.SetIterationTime(took->first);
        list_paint += took->second;
    }
    state.counters["list_paint_s"] =
        benchmark::Counter(list_paint, benchmark::Counter::kAvgIterations);
}
#endif

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
#ifdef TVL_BENCH_PAINT
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TLogs logs({kLines, kPaintLines});
#else
    const TLogs logs({kLines});
#endif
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
#ifdef TVL_BENCH_PAINT
    // One round a repetition, each the median's one figure; the window and its log are kept
    // across them, as they are in the program.
    TNoBoxes boxes;
    const std::string& paint_path = logs[kPaintLines].path;
    TLogView viewer([paint_path] { return paint_path; }, kSettings, kClock, boxes, [](QWidget&) {});
    bool trivial_warm = false;
    bool viewer_warm = false;
    benchmark::RegisterBenchmark(
        "trivial_paint", [&](benchmark::State& state) { trivial_paint(state, trivial_warm); })
        ->Repetitions(kPaintRounds)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "viewer_paint", [&](benchmark::State& state) { viewer_paint(state, viewer, viewer_warm); })
        ->Repetitions(kPaintRounds)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
#endif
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
#ifdef TVL_BENCH_PAINT
    const std::string rows =
        std::to_string(kPaintLines) + " rows, median of " + std::to_string(kPaintRounds);
    const double trivial = reporter.median("trivial_paint");
    const double list_paint = reporter.counter_median("viewer_paint", "list_paint_s");
    const std::string list_what =
        "viewer list painted once loaded / QTreeView over a trivial model, " + rows;
    if (trivial > 0 && list_paint > 0) {
        std::printf("ratio %s: %.2f\n", list_what.c_str(), list_paint / trivial);
    } else {
        std::printf("ratio %s: n/a\n", list_what.c_str());
    }
    reporter.ratio("viewer opened and painted / QTreeView over a trivial model, " + rows,
                   "viewer_paint", "trivial_paint");
#endif
    return 0;
}
