// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/uLogView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <string>
#include <vector>

#include "Fakes.h"
#include "GuiWait.h"
#include "TempDir.h"

namespace tvl {
namespace {

using test::wait_until;

std::string line(const std::string& tag, const std::string& date, const std::string& dauer) {
    return tag + ";" + date + ";20:15:03;21:02:44;" + dauer + ";manuell\r\n";
}

class LogViewTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    std::string log_path = dir.file("tvl.log");
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    test::TRecordingMessageBox boxes;
    int taskbar_calls = 0;
    TLogView LogView{[this] { return log_path; }, settings, clock, boxes,
                     [this](QWidget&) { ++taskbar_calls; }};

    ~LogViewTest() override { LogView.hide(); }

    template <typename T>
    T& find(const char* name) {
        T* widget = LogView.findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            throw std::runtime_error(std::string("no control ") + name);
        }
        return *widget;
    }
    QTreeView& list() { return find<QTreeView>("ListView1"); }
    int rows() { return list().model()->rowCount(); }
    QString cell(int row, int column) {
        return list().model()->index(row, column).data().toString();
    }
    QString text(const char* panel) { return find<QLabel>(panel).text(); }
    void click(const char* button) {
        QTest::mouseClick(&find<QPushButton>(button), Qt::LeftButton);
    }
};

// Every control where the form puts it, at the default size and after the window grew: only
// the list grows.
TEST_F(LogViewTest, ControlsSitWhereTheFormPutsThem) {
    test::write_bytes(log_path, "");
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    EXPECT_EQ(LogView.windowTitle(), "Logdatei-Betrachter");
    EXPECT_EQ(LogView.size(), QSize(670, 464));

    struct TControl {
        const char* name;
        QRect at_default;
        QRect when_larger;  // the window at 900 x 600
    };
    const std::vector<TControl> controls = {
        {"ListView1", {0, 0, 670, 384}, {0, 0, 900, 520}},
        {"Panel1", {0, 384, 670, 80}, {0, 520, 900, 80}},
        {"btnGesamt", {344, 16, 75, 25}, {344, 16, 75, 25}},
        {"btnNichts", {424, 16, 75, 25}, {424, 16, 75, 25}},
        {"btnTag", {344, 48, 75, 25}, {344, 48, 75, 25}},
        {"btnMonat", {424, 48, 75, 25}, {424, 48, 75, 25}},
        {"btnRefresh", {512, 16, 75, 25}, {512, 16, 75, 25}},
        {"btnClose", {592, 16, 75, 25}, {592, 16, 75, 25}},
    };
    for (const TControl& control : controls) {
        EXPECT_EQ(find<QWidget>(control.name).geometry(), control.at_default) << control.name;
    }
    LogView.resize(900, 600);
    ASSERT_TRUE(wait_until([&] { return list().width() == 900; }));
    for (const TControl& control : controls) {
        EXPECT_EQ(find<QWidget>(control.name).geometry(), control.when_larger) << control.name;
    }
    // The summary panels at their designed place and height, at least as wide as designed;
    // how much wider comes with the font.
    for (const auto& [name, top] : {std::pair{"pMark", 8}, std::pair{"pMinuten", 40}}) {
        const QRect panel = find<QWidget>(name).geometry();
        EXPECT_EQ(panel.topLeft(), QPoint(8, top)) << name;
        EXPECT_EQ(panel.height(), 25) << name;
        EXPECT_GE(panel.width(), 177) << name;
    }

    const std::vector<std::pair<const char*, QString>> captions = {
        {"btnGesamt", "alles"},     {"btnNichts", "nichts"},     {"btnTag", "Heute"},
        {"btnMonat", "akt. Monat"}, {"btnRefresh", "Neu laden"}, {"btnClose", "Schließen"}};
    for (const auto& [name, caption] : captions) {
        auto& button = find<QPushButton>(name);
        EXPECT_EQ(button.text(), caption);
        EXPECT_FALSE(button.isDefault()) << name;
        EXPECT_FALSE(button.autoDefault()) << name;
    }
    EXPECT_EQ(text("pMark"), "Markiert: 00:00:00, 0 Einträge");
    EXPECT_EQ(text("pMinuten"), "angefangene Minuten: 0");
    EXPECT_EQ(find<QLabel>("pMark").toolTip(), "Markierte Dauer");
    EXPECT_TRUE(find<QLabel>("pMinuten").toolTip().isEmpty());

    // Tab order: the buttons, then the list.
    const std::vector<const char*> order = {"btnRefresh", "btnClose",  "btnTag",   "btnMonat",
                                            "btnGesamt",  "btnNichts", "ListView1"};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = find<QWidget>(order[i]).nextInFocusChain();
        while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, &find<QWidget>(order[i + 1])) << order[i];
    }
    EXPECT_FALSE(LogView.testAttribute(Qt::WA_QuitOnClose));
}

// Full hours and the count of a large log fit the summary panels whole: they grow to the right
// into the free room, up to the buttons, in the window's font and in a larger one.
TEST_F(LogViewTest, TheWidestSummaryFitsThePanels) {
    const QString widest[] = {QStringLiteral("Markiert: 99999:59:59, 999999 Einträge"),
                              QStringLiteral("angefangene Minuten: 6999998")};
    const int buttons = find<QPushButton>("btnGesamt").x();
    for (const int pixels : {11, 14}) {
        QFont font = LogView.font();
        font.setPixelSize(pixels);
        LogView.setFont(font);
        for (const char* name : {"pMark", "pMinuten"}) {
            QLabel& panel = find<QLabel>(name);
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(pixels) + " px");
            for (const QString& text : widest) {
                EXPECT_LE(QFontMetrics(panel.font()).horizontalAdvance(text),
                          panel.contentsRect().width() - panel.indent());
            }
            EXPECT_LT(panel.geometry().right(), buttons - 1) << "clear of the buttons";
            EXPECT_EQ(panel.x(), 8);
        }
    }
}

TEST_F(LogViewTest, ShowingLoadsTheLogCentredAndOffTheTaskbar) {
    test::write_bytes(log_path, line("Mo.", "25.12.2000", "00:48:10") +
                                    line("Di.", "26.12.2000", "00:01:00") +
                                    line("Mo.", "01.01.2001", "00:02:00"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    EXPECT_EQ(taskbar_calls, 1);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 0), "Di.");
    EXPECT_EQ(cell(1, 1), "25.12.2000");
    EXPECT_EQ(cell(2, 1), "01.01.2001");
    // Centred as far as the frame, unknown before the first showing, lets it be.
    const QRect screen = LogView.screen()->availableGeometry();
    EXPECT_LE((LogView.frameGeometry().center() - screen.center()).manhattanLength(), 8);

    // Moved and closed, it comes back where it was left.
    LogView.move(20, 30);
    LogView.close();
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    EXPECT_EQ(LogView.pos(), QPoint(20, 30));
    EXPECT_EQ(taskbar_calls, 2);
}

// The menu item on an open viewer only raises it; a session logged meanwhile shows after
// "Neu laden".
TEST_F(LogViewTest, TheMenuItemOnAnOpenViewerDoesNotReload) {
    test::write_bytes(log_path, line("Mo.", "25.12.2000", "00:48:10"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    ASSERT_EQ(rows(), 1);
    test::write_bytes(
        log_path, line("Mo.", "25.12.2000", "00:48:10") + line("Di.", "26.12.2000", "00:01:00"));
    LogView.show_window();
    QApplication::processEvents();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(taskbar_calls, 1);
    // Qt's own show on the visible window does not reload either.
    LogView.show();
    EXPECT_EQ(rows(), 1);

    click("btnRefresh");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 0), "Di.");
}

TEST_F(LogViewTest, MinimisingClosesAndClears) {
    test::write_bytes(log_path, line("Mo.", "25.12.2000", "00:48:10"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    ASSERT_EQ(rows(), 1);
    LogView.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(wait_until([&] { return !LogView.isVisible(); }));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(LogView.isMinimized());

    // Opened again, it reads the file again.
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(LogView.isMinimized());

    click("btnClose");
    EXPECT_FALSE(LogView.isVisible());
    EXPECT_EQ(rows(), 0);
}

// The program stays in the tray for weeks after one look at a long log: closing the viewer
// frees what its rows took, in the list and in Qt's view of it. The window's own needs (its
// picture, the fonts) come with the first showing, on a log of one line.
TEST_F(LogViewTest, ClosingFreesWhatTheRowsTook) {
    // Blocks in the heap, blocks mapped on their own and the list's own mappings.
    const auto in_use = [] {
        const struct mallinfo2 heap = mallinfo2();
        return static_cast<double>(heap.uordblks + heap.hblkhd + list_memory_mapped());
    };
    double open = 0;
    const auto open_and_close = [&](int lines) {
        std::string log;
        for (int i = 0; i < lines; ++i) {
            log += line(i % 2 == 0 ? "Mo." : "Di.", "25.12.2000", "00:48:10");
        }
        test::write_bytes(log_path, log);
        LogView.show_window();
        ASSERT_TRUE(wait_until([&] { return LogView.windowHandle()->isExposed(); }));
        ASSERT_EQ(rows(), lines);
        // Laid out down to the last row, as scrolling there does.
        list().scrollToBottom();
        test::settle();
        open = in_use();
        click("btnClose");
        test::settle();
    };
    open_and_close(1);
    ASSERT_FALSE(HasFatalFailure());
    const double before = in_use();
    // Enough rows that what they take stands far above what Qt keeps of any list once shown
    // (about 200 KB here), now that a row takes 28 bytes.
    for (int round = 0; round < 2; ++round) {
        open_and_close(100000);
        ASSERT_FALSE(HasFatalFailure());
        const double closed = in_use();
        EXPECT_LT(closed - before, (open - before) / 20)
            << "round " << round << ": " << before << " before, " << open << " open, " << closed
            << " closed";
    }
}

// Closing gives the list a fresh view (see above): opened again, the viewer keeps the column
// widths the user set, sorts on a header click, marks on a row click and keeps its tab order.
TEST_F(LogViewTest, OpenedAgainTheListWorksAsBefore) {
    test::write_bytes(
        log_path, line("Mo.", "19.06.2000", "00:10:00") + line("Di.", "01.07.2000", "00:05:00"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.windowHandle()->isExposed(); }));
    list().header()->resizeSection(5, 260);
    click("btnClose");
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.windowHandle()->isExposed(); }));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(list().header()->sectionSize(5), 260);
    EXPECT_EQ(list().header()->sectionSize(1), 100);
    EXPECT_EQ(find<QPushButton>("btnNichts").nextInFocusChain(), &list());

    ASSERT_EQ(cell(0, 0), "Di.");
    QHeaderView& header = *list().header();
    const int x = header.sectionViewportPosition(0) + header.sectionSize(0) / 2;
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(x, header.height() / 2));
    EXPECT_EQ(cell(0, 0), "Mo.") << "the first click of the run sorts descending";
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                      list().visualRect(list().model()->index(1, 1)).center());
    EXPECT_EQ(text("pMark"), "Markiert: 00:05:00, 1 Eintrag");
}

// A missing log: the box first, while the window is not yet visible, then the empty window.
TEST_F(LogViewTest, AMissingLogIsReportedBeforeTheWindowAppears) {
    bool visible_at_box = true;
    // The widget counts as visible inside its show event already; its system window does not.
    boxes.on_show = [&] {
        visible_at_box = LogView.windowHandle() != nullptr && LogView.windowHandle()->isVisible();
    };
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    EXPECT_THAT(boxes.messages, ::testing::ElementsAre("Es existiert keine Logdate."));
    EXPECT_FALSE(visible_at_box);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(boxes.errors.empty());
}

TEST_F(LogViewTest, QuickSelectionsMarkRowsAndTheSummaryShows) {
    clock.set(2000, 12, 26, 12, 0, 0);
    test::write_bytes(log_path, line("Mo.", "25.12.2000", "00:48:10") +
                                    line("Di.", "26.12.2000", "25:10:00") +
                                    line("Fr.", "01.12.2000", "00:00:05"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    click("btnGesamt");
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(text("pMark"), "Markiert: 25:58:15, 3 Einträge");
    EXPECT_EQ(text("pMinuten"), "angefangene Minuten: 1561");
    click("btnTag");
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(text("pMark"), "Markiert: 25:10:00, 1 Eintrag");
    click("btnMonat");
    EXPECT_EQ(text("pMark"), "Markiert: 25:58:15, 3 Einträge");
    click("btnNichts");
    EXPECT_TRUE(list().selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(text("pMark"), "Markiert: 00:00:00, 0 Einträge");
    EXPECT_TRUE(boxes.errors.empty());
}

// Today's rows at the foot of a long list: "Heute" scrolls the first of them into view, and "akt.
// Monat" back to the first of the month's, at the top.
TEST_F(LogViewTest, QuickSelectionsScrollTheFirstMarkedRowIntoView) {
    clock.set(2000, 12, 26, 12, 0, 0);
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += line("Fr.", "01.12.2000", "00:00:05");
    }
    bytes += line("So.", "26.12.2000", "00:10:00") + line("So.", "26.12.2000", "00:20:00");
    test::write_bytes(log_path, bytes);
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible() && rows() == 302; }));
    const auto shown = [&](int row) {
        const QRect cell = list().visualRect(list().model()->index(row, 0));
        return cell.isValid() && list().viewport()->rect().contains(cell);
    };
    ASSERT_FALSE(shown(300)) << "the list shows all rows at once";
    click("btnTag");
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(wait_until([&] { return shown(300); }));
    click("btnMonat");
    EXPECT_TRUE(wait_until([&] { return shown(0); }));
    EXPECT_TRUE(boxes.errors.empty());
}

// An error of a button goes to the default error report, once, with its full stop.
TEST_F(LogViewTest, ErrorsGoToTheDefaultErrorReport) {
    test::write_bytes(log_path,
                      line("Mo.", "25.12.2000", "kaputt") + line("Di.", "26.12.2000", "00:01:00"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    click("btnGesamt");
    EXPECT_THAT(boxes.errors, ::testing::ElementsAre("'kaputt' ist keine g\xFCltige Zeit."));
    EXPECT_EQ(text("pMark"), "Markiert: 00:00:00, 0 Einträge");
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 2);
}

TEST_F(LogViewTest, AHeaderClickSortsAndKeepsTheMarks) {
    test::write_bytes(log_path, line("Mo.", "19.06.2000", "00:10:00") +
                                    line("Di.", "01.07.2000", "00:05:00") +
                                    line("Mi.", "21.06.2000", "01:00:00"));
    LogView.show_window();
    ASSERT_TRUE(wait_until([&] { return LogView.isVisible(); }));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                      list().visualRect(list().model()->index(0, 1)).center());
    ASSERT_EQ(text("pMark"), "Markiert: 00:05:00, 1 Eintrag");
    QHeaderView& header = *list().header();
    for (const char* expected : {"01.07.2000", "19.06.2000"}) {
        const int x = header.sectionViewportPosition(1) + header.sectionSize(1) / 2;
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(x, header.height() / 2));
        EXPECT_EQ(cell(0, 1), expected);
    }
    const QModelIndexList selected = list().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(cell(selected[0].row(), 1), "01.07.2000");
    EXPECT_EQ(text("pMark"), "Markiert: 00:05:00, 1 Eintrag");
}

}  // namespace
}  // namespace tvl
