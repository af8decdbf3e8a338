// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/ListViewAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "Fakes.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "platform/Collation.h"
#include "platform/ListModel.h"
#include "viewer/LogViewLogic.h"

namespace tvl {
namespace {

// Tests the adapter between a TListModel and a real QTreeView in both directions. One way, a log
// is loaded or rows are marked through the logic or the list, and the view's cells and selection
// are checked; the other way, mouse clicks go into the view and the list's marks, the sort order
// and the reported errors are checked. The fixture wires list, logic, adapter and view together
// over a log file in a temporary directory. This subclass counts data() calls, which lets the last
// test bound what a large load costs.
class TCountingAdapter final : public TListViewAdapter {
public:
    using TListViewAdapter::TListViewAdapter;
    // Mutable because data() is const. Tests set it to zero just before the step they measure.
    mutable long data_calls = 0;
    QVariant data(const QModelIndex& index, int role) const override {
        ++data_calls;
        return TListViewAdapter::data(index, role);
    }
};

// Keeps the last mark text for the tests to read and drops the other summary text.
class TNoPanels final : public TLogViewPanels {
public:
    std::string pMark;
    void show_summary(const std::string& mark, const std::string&) override { pMark = mark; }
};

void settle() {
    // Handling one event can post others, such as a layout that leads to a paint, so a single pass
    // may not be enough. The passes do not wait for timers that are not yet due.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

std::string log_lines(int count) {
    std::string bytes;
    const char* days[] = {"Mo.", "Di.", "Mi."};
    for (int i = 0; i < count; ++i) {
        // The weekday repeats every three rows and the minutes every ten: row 12 is "Mo.",
        // 00:02:00, "Sitzung 12". Up to ten rows therefore have distinct durations, which the
        // sorting test relies on. A count of 0 gives an empty log.
        bytes += std::string(days[i % 3]) + ";25.12.2000;20:15:03;21:02:44;00:0" +
                 std::to_string(i % 10) + ":00;Sitzung " + std::to_string(i) + "\r\n";
    }
    return bytes;
}

// A list with the viewer's logic behind it, shown in a tree view as the window shows it.
class ListViewAdapterTest : public ::testing::Test {
protected:
    // Declaration order matters: log_path needs dir, list needs collation, and logic and adapter
    // need the list. Destruction runs in reverse, so the view goes before the adapter it shows.
    test::TTempDir dir;
    std::string log_path = dir.file("tvl.log");
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    test::TRecordingMessageBox boxes;
    TSystemCollation collation{"C.UTF-8"};
    TListModel list{collation};
    TNoPanels panels;
    // The path is given as a function that reads log_path when called, not as a fixed string.
    TLogViewLogic logic{list,  panels,   [this] { return log_path; }, settings, clock,
                        boxes, collation};
    TCountingAdapter adapter{list,
                             {{"Tag", 50},
                              {"Datum", 100},
                              {"Startzeit", 100},
                              {"Stoppzeit", 100},
                              {"Dauer", 100},
                              {"Kommentar", 200}}};
    QTreeView view;
    std::vector<std::string> errors;

    ListViewAdapterTest() {
        adapter.attach(view);
        adapter.report_error = [this](const Exception& e) { errors.push_back(e.message()); };
        // The columns add up to 650 (50 + 4 * 100 + 200), so they fit the width without sideways
        // scrolling.
        view.resize(670, 384);
    }

    // Goes through the refresh button's handler, so the tests load a log the way a user does.
    void load(const std::string& bytes) {
        test::write_bytes(log_path, bytes);
        logic.btnRefreshClick();
    }
    std::vector<int> selected_rows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        // Qt promises no order for selectedRows(), and the tests compare exact sequences.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Reads the list alone, not the view, so comparing it with selected_rows() really compares two
    // sides.
    std::vector<int> marked_rows() const {
        std::vector<int> rows;
        for (int i = 0; i < list.count(); ++i) {
            if (list.item(i).marked()) {
                rows.push_back(i);
            }
        }
        return rows;
    }
    // In viewport coordinates, as QTest's clicks on the viewport expect. Column 1 keeps clear of
    // column 0, where a tree view draws its branches. The row must be in sight.
    QPoint row_centre(int row) const { return view.visualRect(adapter.index(row, 1)).center(); }
};

TEST_F(ListViewAdapterTest, ShowsTheRowsUnderTheirHeaders) {
    // The byte DC is Ü in Latin-1 and must reach the view as that character. Only the first five
    // semicolons separate columns; the sixth stays in the comment, giving "DFÜ: Provider;x".
    load("Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;DF\xDC: Provider;x\r\n");
    ASSERT_EQ(adapter.rowCount(), 1);
    ASSERT_EQ(adapter.columnCount(), 6);
    const std::vector<QString> expected = {"Mo.",      "25.12.2000", "20:15:03",
                                           "21:02:44", "00:48:10",   "DFÜ: Provider;x"};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(adapter.index(0, column).data().toString(), expected[column]);
    }
    const std::vector<std::pair<QString, int>> headers = {{"Tag", 50},        {"Datum", 100},
                                                          {"Startzeit", 100}, {"Stoppzeit", 100},
                                                          {"Dauer", 100},     {"Kommentar", 200}};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(adapter.headerData(column, Qt::Horizontal).toString(), headers[column].first);
        EXPECT_EQ(view.header()->sectionSize(column), headers[column].second);
    }
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(adapter.flags(adapter.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(view.header()->sectionsClickable());
    EXPECT_TRUE(view.uniformRowHeights());
}

// Qt's own checks of the model through loads, marks, sorts and clears.
TEST_F(ListViewAdapterTest, PassesQtsModelChecks) {
    // Attached before the first load so that it sees every change from the empty model on. In
    // Fatal mode the first broken rule ends the whole test program.
    QAbstractItemModelTester tester(&adapter,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    load(log_lines(50));
    logic.btnGesamtClick();
    list.click_column(4);
    list.click_column(1);
    logic.btnNichtsClick();
    list.set_marked(list.item(3), true);
    // Replaces fifty rows by seven while one is marked, so rows vanish from under a live
    // selection.
    load(log_lines(7));
    logic.FormClose();
    load("");
    settle();
    EXPECT_EQ(adapter.rowCount(), 0);
}

TEST_F(ListViewAdapterTest, TheSelectionFollowsTheMarks) {
    view.show();
    load(log_lines(9));
    list.set_marked(list.item(2), true);
    // No settle() before this: the selection must have followed by the time set_marked returns.
    EXPECT_THAT(selected_rows(), ::testing::ElementsAre(2));
    logic.btnGesamtClick();
    EXPECT_EQ(selected_rows().size(), 9u);
    logic.btnNichtsClick();
    EXPECT_TRUE(selected_rows().empty());

    // Marks move with their rows when a column is sorted, and the selection with them.
    list.set_marked(list.item(0), true);
    // The item keeps its address through the sort, and index() then tells its new row.
    const TListItem* marked = &list.item(0);
    list.click_column(5);
    EXPECT_THAT(selected_rows(), ::testing::ElementsAre(marked->index()));
    // Makes sure that the row really moved; otherwise the check above could pass with a selection
    // that had stayed put.
    EXPECT_NE(marked->index(), 0);
}

TEST_F(ListViewAdapterTest, TheUsersSelectionSetsTheMarks) {
    view.show();
    load(log_lines(9));
    settle();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row_centre(1));
    EXPECT_THAT(marked_rows(), ::testing::ElementsAre(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(4));
    EXPECT_THAT(marked_rows(), ::testing::ElementsAre(1, 4));
    // Shift extends from the row clicked last, 4, to 6, and row 1 from before stays selected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, row_centre(6));
    EXPECT_THAT(marked_rows(), ::testing::ElementsAre(1, 4, 5, 6));
    // A plain click starts again from that row alone.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row_centre(3));
    EXPECT_THAT(marked_rows(), ::testing::ElementsAre(3));
    // With a single row marked the total is that row's own value, so the item supplies the
    // expected text.
    EXPECT_EQ(panels.pMark, "Markiert: " + list.item(3).sub_item(3) + ", 1 Eintrag");
    // A selection made without the mouse must set the marks as well.
    view.selectAll();
    EXPECT_EQ(list.marked_count(), 9);
    EXPECT_TRUE(errors.empty());
}

// A row whose Dauer does not read, marked by a click: one report, through the adapter.
TEST_F(ListViewAdapterTest, AnErrorOfAClickIsReportedNotThrownIntoQt) {
    view.show();
    load("Mo.;25.12.2000;20:15:03;21:02:44;kaputt;x\r\n");
    settle();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row_centre(0));
    // Exactly one report, and none from the load: the bad time is stored as text and matters only
    // once the row is marked. FC is ü in Latin-1.
    EXPECT_THAT(errors, ::testing::ElementsAre("'kaputt' ist keine g\xFCltige Zeit"));
    // The error does not undo the mark, so list and selection still agree.
    EXPECT_TRUE(list.item(0).marked());
}

TEST_F(ListViewAdapterTest, AHeaderClickSortsByThatColumn) {
    view.show();
    load(log_lines(9));
    settle();
    QHeaderView& header = *view.header();
    // The middle of the Dauer column: it starts at 50 + 3 * 100 = 350, so x is 400, well away from
    // the edges where a press would resize.
    const int x = header.sectionViewportPosition(4) + header.sectionSize(4) / 2;
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(x, header.height() / 2));
    EXPECT_EQ(logic.sort_column(), 4);
    // The first click on this column sorts descending: the nine durations run from 00:08:00 in row
    // 0 to 00:00:00 in row 8.
    EXPECT_EQ(logic.sort_order(), -1);
    EXPECT_EQ(adapter.index(0, 4).data().toString(), "00:08:00");
    EXPECT_EQ(adapter.index(8, 4).data().toString(), "00:00:00");
    EXPECT_EQ(adapter.index(7, 4).data().toString(), "00:01:00");
}

// After a load of a hundred thousand rows the view asks for what it shows, not for every row.
TEST_F(ListViewAdapterTest, ALargeLoadCostsTheViewOnlyTheVisibleRows) {
    view.show();
    settle();
    test::write_bytes(log_path, log_lines(100000));
    // Set to zero after the empty view has been painted, so that only the load and the painting
    // after it count.
    adapter.data_calls = 0;
    logic.btnRefreshClick();
    settle();
    ASSERT_EQ(adapter.rowCount(), 100000);
    const int row_height = view.visualRect(adapter.index(0, 0)).height();
    ASSERT_GT(row_height, 0);
    // The 2 allows for rows cut off at the top and bottom. With a viewport 360 high and rows of
    // 20, say, that is 18 + 2 = 20 rows, and the bound is 20 * 6 * 32 = 3840.
    const long visible_rows = view.viewport()->height() / row_height + 2;
    // Each shown cell is asked for a handful of roles (text, font, colours, alignment ...), in
    // a paint or two; one call for every row would be a hundred thousand.
    const long bound = visible_rows * adapter.columnCount() * 32;
    // A view that painted nothing would meet the upper bound without proving anything.
    EXPECT_GT(adapter.data_calls, 0);
    EXPECT_LT(adapter.data_calls, bound);
    std::printf("data() calls after the load: %ld (bound %ld)\n", adapter.data_calls, bound);

    // "alles" on all of them keeps it so.
    adapter.data_calls = 0;
    logic.btnGesamtClick();
    settle();
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 100000);
    EXPECT_LT(adapter.data_calls, bound);
}

}  // namespace
}  // namespace tvl
