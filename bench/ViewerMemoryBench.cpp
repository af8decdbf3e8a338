// SPDX-License-Identifier: GPL-3.0-or-later
// The log viewer's memory at a hundred thousand rows. A program in the tray runs for weeks, so
// what the viewer took must go back when it closes: RssAnon before the viewer is first opened
// is the baseline, held against RssAnon while it shows the rows and after it was closed, over
// a few rounds of opening and closing. Each round is timed as well.
//
// At a million rows the rows' own cost is held against its limit: what the open viewer holds a
// row, sorted by "Datum" and with every row marked, over what it held before it was opened.
//
// The window runs on a virtual X display of its own, as the program does on a desktop: Qt's
// offscreen platform would keep the closed window's picture in the heap, where an X display
// keeps it in shared memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchLogs.h"
#include "ChildProcess.h"
#include "viewer/uLogView.h"

namespace tvl {
namespace {

constexpr int kLines = 100000;
constexpr int kRounds = 5;
constexpr int kManyLines = 1000000;

class TNoBoxes final : public TMessageBox {
public:
    void show_message(const std::string&) override {}
    void show_error(const std::string&) override {}
};

// Xvfb on the first free display, named in DISPLAY while it runs.
class TVirtualDisplay {
public:
    TVirtualDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe for Xvfb");
        }
        xvfb_ = std::make_unique<test::TChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
            test::TChildProcess::TOptions{{}, {{fds[1], 3}}, true});
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        qputenv("DISPLAY", QByteArray::fromStdString(":" + number));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

private:
    std::unique_ptr<test::TChildProcess> xvfb_;
};

// The process's anonymous resident memory in KiB: the heap, not the libraries' mapped pages.
double rss_anon_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(8));
        }
    }
    return 0;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

struct TFigures {
    double before = 0;
    double open = 0;
    double closed = 0;
};

// One round: opened (the log loaded and the list laid out and drawn), then closed.
void open_and_close(benchmark::State& state, TLogView& view, TFigures& figures) {
    auto* list = view.findChild<QTreeView*>(QStringLiteral("ListView1"));
    for (auto _ : state) {
        view.show_window();
        list = view.findChild<QTreeView*>(QStringLiteral("ListView1"));
        list->scrollToBottom();
        settle();
        figures.open = std::max(figures.open, rss_anon_kib());
        view.close();
        settle();
        figures.closed = rss_anon_kib();
    }
    list = view.findChild<QTreeView*>(QStringLiteral("ListView1"));
    if (list == nullptr || list->model()->rowCount() != 0) {
        state.SkipWithError("the closed viewer kept rows");
    }
    state.counters["before_MiB"] = figures.before / 1024;
    state.counters["open_MiB"] = figures.open / 1024;
    state.counters["after_close_MiB"] = figures.closed / 1024;
}

// Opened on a million rows, sorted by "Datum" and all marked, as a user looking at a long log
// leaves it; then closed. Gives RssAnon while it was open, 0 when not every row was marked.
double sorted_marked_round(TLogView& view) {
    view.show_window();
    settle();
    auto* list = view.findChild<QTreeView*>(QStringLiteral("ListView1"));
    emit list->header()->sectionClicked(1);
    view.findChild<QPushButton*>(QStringLiteral("btnGesamt"))->click();
    list->scrollToBottom();
    settle();
    const double open = rss_anon_kib();
    int selected = 0;
    for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
        selected += range.height();
    }
    view.close();
    settle();
    return selected == kManyLines ? open : 0;
}

// One round a repetition, its bytes a row against RssAnon before the first round, so that what
// an earlier round kept cannot hide in a later round's baseline.
void open_sorted_marked(benchmark::State& state, TLogView& view, double before) {
    double open = 0;
    for (auto _ : state) {
        const double round = sorted_marked_round(view);
        if (round <= 0) {
            state.SkipWithError("not every row was marked");
            return;
        }
        open = std::max(open, round);
    }
    state.counters["before_MiB"] = before / 1024;
    state.counters["open_MiB"] = open / 1024;
    state.counters["bytes_a_row"] = (open - before) * 1024 / kManyLines;
}

}  // namespace
}  // namespace tvl

int main(int argc, char** argv) {
    using namespace tvl;
    benchmark::Initialize(&argc, argv);
    const TVirtualDisplay display;
    QApplication app(argc, argv);
    const TLogs logs({kLines, kManyLines});
    const std::string path = logs[kLines].path;
    const std::string many_path = logs[kManyLines].path;
    TNoBoxes boxes;
    TLogView view([path] { return path; }, kSettings, kClock, boxes, [](QWidget&) {});
    TLogView many_view([many_path] { return many_path; }, kSettings, kClock, boxes,
                       [](QWidget&) {});
    settle();

    TFigures figures;
    figures.before = rss_anon_kib();
    benchmark::RegisterBenchmark(
        "open_and_close", [&](benchmark::State& state) { open_and_close(state, view, figures); })
        ->Iterations(kRounds)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // The baseline is taken after the rounds above, once the viewer has been open and closed,
    // as the program is before a user opens a long log; a first round on a million rows,
    // uncounted, before the repetitions.
    double many_before = 0;
    benchmark::RegisterBenchmark("open_sorted_marked",
                                 [&](benchmark::State& state) {
                                     if (many_before <= 0) {
                                         many_before = rss_anon_kib();
                                         sorted_marked_round(many_view);
                                     }
                                     open_sorted_marked(state, many_view, many_before);
                                 })
        ->Repetitions(kRepetitions)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double bytes_a_row = reporter.counter_median("open_sorted_marked", "bytes_a_row");
    if (bytes_a_row > 0) {
        std::printf("ratio viewer bytes a row, open, sorted and all marked, %d rows: %.1f\n",
                    kManyLines, bytes_a_row);
    } else {
        std::printf("ratio viewer bytes a row, open, sorted and all marked, %d rows: n/a\n",
                    kManyLines);
    }

    std::printf(
        "\nRssAnon before the first opening %.1f MiB, open on %d rows %.1f MiB, after closing "
        "%.1f MiB\n",
        figures.before / 1024, kLines, figures.open / 1024, figures.closed / 1024);
    if (figures.before <= 0 || figures.closed <= 0) {
        std::printf("RssAnon not measured\n");
        return 1;
    }
    const double ratio = figures.closed / figures.before;
    std::printf("ratio viewer RssAnon after closing / before the first opening, %d rows: %.2f\n",
                kLines, ratio);
    return 0;
}
