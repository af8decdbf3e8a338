// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/LogViewLogic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef __linux__
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Fakes.h"
#include "TempDir.h"
#ifdef __linux__
#include "MemoryLimit.h"
#endif
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/TextFile.h"
#include "platform/Collation.h"
#include "platform/ListModel.h"

namespace tvl {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps only the latest pair of texts, but counts each call, so a test can tell an update that
// repeats the same texts from no update at all.
class TRecordingPanels final : public TLogViewPanels {
public:
    // The texts are single-byte strings, with \xE4 for the umlaut, and the expectations below
    // compare them byte for byte.
    std::string pMark = "Markiert: 00:00:00, 0 Eintr\xE4ge";
    std::string pMinuten = "angefangene Minuten: 0";
    int updates = 0;
    void show_summary(const std::string& mark, const std::string& minuten) override {
        pMark = mark;
        pMinuten = minuten;
        ++updates;
    }
};

// Hears the list as a view would; the test can act at the first row of a load.
class THookObserver final : public TListObserver {
public:
    std::function<void()> on_first_reset;
    void list_about_to_reset() override {
        if (on_first_reset) {
            std::exchange(on_first_reset, nullptr)();
        }
    }
    void list_reset() override {}
    void list_about_to_reorder() override {}
    void list_reordered() override {}
    void item_mark_changed(int) override {}
    void marks_changed() override {}
    void item_make_visible(int index) override { made_visible.push_back(index); }
    std::vector<int> made_visible;
};

// Builds one session line with fixed start and end times. The duration is a field of its own and
// need not match them: the two times lie 00:47:41 apart, while tests pass values such as 00:10:00
// and expect those to be summed.
std::string line(const std::string& tag, const std::string& date, const std::string& dauer,
                 const std::string& comment = "manuell") {
    return tag + ";" + date + ";20:15:03;21:02:44;" + dauer + ";" + comment + "\r\n";
}

// Member order matters here. The folder comes before the path made from it, and the logic comes
// last because it is built from the list, panels, settings, clock, boxes and collation; it is
// therefore also destroyed before them.
class LogViewLogicTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    std::string log_path = dir.file("tvl.log");
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    test::TRecordingMessageBox boxes;
    TSystemCollation collation{"C.UTF-8"};
    TListModel list{collation};
    TRecordingPanels panels;
    TLogViewLogic logic{list,  panels,   [this] { return log_path; }, settings, clock,
                        boxes, collation};

    // Writes the file first and empties the list before loading, so rows of an earlier case cannot
    // mix with those of the next one when a test loops over several inputs.
    void load(const std::string& bytes) {
        test::write_bytes(log_path, bytes);
        list.clear();
        logic.load_log();
    }

    // Joins the caption and the sub items with bars in the current list order. "Mo.;1;2;3;4;x"
    // reads back as "Mo.|1|2|3|4|x", and an empty field shows as two bars side by side or as a bar
    // at the start.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) {
            const TListItem& item = list.item(i);
            std::string text = item.caption();
            for (size_t k = 0; k < item.sub_item_count(); ++k) {
                text += "|" + item.sub_item(k);
            }
            out.push_back(text);
        }
        return out;
    }
    // The index counts sub items, not list columns. The caption is column 0 and has no sub item,
    // so column 1, the date, is k = 0 and column 5, the comment, is k = 4.
    std::vector<std::string> column(size_t k) const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) {
            out.push_back(list.item(i).sub_item(k));
        }
        return out;
    }
    // Follows the chain of marked items and names each by its date. The result is in list order,
    // not in the order of marking, so it changes when the list is sorted.
    std::vector<std::string> marked_dates() const {
        std::vector<std::string> out;
        for (TListItem* item = list.first_marked(); item != nullptr;
             item = list.next_marked(*item)) {
            out.push_back(item->sub_item(0));
        }
        return out;
    }
    // Marking a row makes the logic recompute the summary at once. The panels can be checked right
    // after this call, and the call itself throws when the duration of a marked row does not read.
    void mark(int index) { list.set_marked(list.item(index), true); }
};

// The text after the fifth ';' is the sixth piece, further semicolons included. With fewer than
// five, the text after the last one still goes to the sixth place and the others fill up from the
// left: "a;b;c" gives "a", "b", three empty pieces and "c".
TEST(CutLineTest, SixPiecesWhateverTheLineHolds) {
    struct TCase {
        std::string line;
        std::array<std::string, 6> pieces;
    };
    const std::vector<TCase> cases = {
        {"Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;manuell",
         {"Mo.", "25.12.2000", "20:15:03", "21:02:44", "00:48:10", "manuell"}},
        {"Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;DF\xDC: a;b;",
         {"Mo.", "25.12.2000", "20:15:03", "21:02:44", "00:48:10", "DF\xDC: a;b;"}},
        {"nur Text", {"", "", "", "", "", "nur Text"}},
        {"a;b", {"a", "", "", "", "", "b"}},
        {"a;b;c", {"a", "b", "", "", "", "c"}},
        {"a;b;c;d", {"a", "b", "c", "", "", "d"}},
        {"a;b;c;d;e", {"a", "b", "c", "d", "", "e"}},
        {"", {"", "", "", "", "", ""}},
        {";;;;;", {"", "", "", "", "", ""}},
        {"   ", {"", "", "", "", "", "   "}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto pieces = cut_line(c.line);
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(pieces[k], c.pieces[k]) << "piece " << k + 1;
        }
    }
}

// The file's line rules decide what a line is; blank lines hold no session and give no row.
TEST_F(LogViewLogicTest, RowsFollowTheLineRules) {
    struct TCase {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
    };
    const std::vector<TCase> cases = {
        {"CR LF", "Mo.;1;2;3;4;x\r\nDi.;5;6;7;8;y\r\n", {"Di.|5|6|7|8|y", "Mo.|1|2|3|4|x"}},
        {"CR alone", "Mo.;1;2;3;4;x\rDi.;5;6;7;8;y\r", {"Di.|5|6|7|8|y", "Mo.|1|2|3|4|x"}},
        {"LF alone",
         "Mo.;1;2;3;4;x\nDi.;5;6;7;8;y\nMi.;9;10;11;12;z",
         {"Di.|5|6|7|8|y", "Mi.|9|10|11|12|z", "Mo.|1|2|3|4|x"}},
        {"CR LF, LF and CR mixed",
         "Mo.;1;2;3;4;x\r\nDi.;5;6;7;8;y\nMi.;9;10;11;12;z\r",
         {"Di.|5|6|7|8|y", "Mi.|9|10|11|12|z", "Mo.|1|2|3|4|x"}},
        {"last line without its end",
         "Mo.;1;2;3;4;x\r\nDi.;5;6;7;8;y",
         {"Di.|5|6|7|8|y", "Mo.|1|2|3|4|x"}},
        {"Ctrl+Z ends the file",
         "Mo.;1;2;3;4;x\r\n\x1A"
         "Di.;5;6;7;8;y\r\n",
         {"Mo.|1|2|3|4|x"}},
        {"empty file", "", {}},
        {"blank lines only", "\r\n\r\n\r\n", {}},
        {"blank lines between and after", "\r\nMo.;1;2;3;4;x\r\n\r\n\r\n", {"Mo.|1|2|3|4|x"}},
        {"lines of blanks and tabs have no row",
         " \r\n\t\r\nMo.;1;2;3;4;x\r\n \t  \r\n",
         {"Mo.|1|2|3|4|x"}},
        {"no ';' at all", "nur Text\r\n", {"|||||nur Text"}},
        {"two ';'", "Mo.;1;Rest\r\n", {"Mo.|1||||Rest"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.bytes);
        EXPECT_THAT(rows(), ElementsAreArray(c.rows));
        EXPECT_TRUE(boxes.messages.empty());
    }
}

// A log longer than the file's buffer, of every kind of line and every line end at every
// offset of it, gives the rows that its lines read one by one and cut give, and no other.
TEST_F(LogViewLogicTest, ALongLogGivesTheRowsOfItsLinesReadOneByOne) {
    const std::vector<std::string> kinds = {
        "Mo.;20.12.2026;10:00:00;11:00:00;01:00:00;manuell",
        "Di.;21.12.2026;23:59:59;00:00:01;00:00:02;DF\xDC: a;b;",
        "nur Text",
        "a;b",
        "a;b;c;d;e",
        ";;;;;",
        "",
        " \t ",
        " ;",
        std::string("Mi.;\0;x\0", 8),
        std::string(700, 'y') + ";" + std::string(300, 'z'),
    };
    const std::string ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    for (size_t i = 0; bytes.size() < 3 * 64 * 1024; ++i) {
        bytes += kinds[i % kinds.size()] + std::string(i % 5, 'w') + ends[i % 3];
    }
    bytes += "So.;1;2;3;4;the last line without its end";
    load(bytes);

    std::vector<std::string> expected;
    TTextFile file;
    file.reset(log_path);
    while (!file.eof()) {
        const std::string text = file.read_line();
        if (!holds_no_session(text)) {
            const auto pieces = cut_line(text);
            std::string row(pieces[0]);
            for (size_t k = 1; k < pieces.size(); ++k) {
                row += "|" + std::string(pieces[k]);
            }
            expected.push_back(row);
        }
    }
    file.close();
    std::vector<std::string> got = rows();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), 1500u);
    EXPECT_EQ(got, expected);
}

TEST_F(LogViewLogicTest, LoadSortsByWeekdayWithEqualOnesInFileOrder) {
    // The two "Mo." rows show that the date does not break ties: as text, 01.01.2001 would come
    // before 25.12.2000, yet the file order stands.
    load(line("Mo.", "25.12.2000", "00:00:01") + line("Di.", "26.12.2000", "00:00:02") +
         line("Mo.", "01.01.2001", "00:00:03"));
    EXPECT_THAT(rows(), ElementsAre("Di.|26.12.2000|20:15:03|21:02:44|00:00:02|manuell",
                                    "Mo.|25.12.2000|20:15:03|21:02:44|00:00:01|manuell",
                                    "Mo.|01.01.2001|20:15:03|21:02:44|00:00:03|manuell"));
    EXPECT_EQ(panels.pMark, kNothingMarked);
}

TEST_F(LogViewLogicTest, MissingFileSaysSoAndLeavesTheZeroTexts) {
    load(line("Mo.", "25.12.2000", "01:00:00"));
    // Marks the row first so that the panels hold something other than zero; otherwise the reset
    // expected after the failed reload could not be seen.
    logic.btnGesamtClick();
    ASSERT_EQ(panels.pMark, "Markiert: 01:00:00, 1 Eintrag");
    std::remove(log_path.c_str());

    logic.btnRefreshClick();
    EXPECT_THAT(boxes.messages, ElementsAre("Es existiert keine Logdate."));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(panels.pMark, kNothingMarked);
    EXPECT_EQ(panels.pMinuten, kNoMinutes);
}

// A load that adds no row leaves the zero texts, not the sum of the rows it cleared.
TEST_F(LogViewLogicTest, ALoadOfNoRowsResetsThePanels) {
    // One input has no bytes at all, the other has lines but no session. Each round first fills
    // the panels, so the second does not profit from the reset of the first.
    for (const std::string empty : {"", "\r\n\r\n"}) {
        load(line("Mo.", "25.12.2000", "01:00:00"));
        logic.btnGesamtClick();
        ASSERT_NE(panels.pMark, kNothingMarked);
        load(empty);
        EXPECT_EQ(panels.pMark, kNothingMarked);
        EXPECT_EQ(panels.pMinuten, kNoMinutes);
    }
}

#ifdef __linux__
// The file stops reading part-way (its descriptor turned into a folder's once the first rows
// are in): the error comes out, the whole rows read so far stay, the panels show zero.
TEST_F(LogViewLogicTest, AReadErrorKeepsTheRowsReadSoFar) {
    // The lines come to more than 200 KB, so that the first rows reach the list while much of the
    // file is still unread. All share one weekday, so sorting cannot change their order, and the
    // numbered comments identify them.
    std::string bytes;
    for (int i = 0; i < 4000; ++i) {
        bytes += line("Mo.", "25.12.2000", "00:01:00", "Sitzung " + std::to_string(i));
    }
    test::write_bytes(log_path, bytes);
    THookObserver observer;
    list.set_observer(&observer);
    // Runs in the middle of load_log, at the first reset of the list, when the log is still open.
    // It looks through the process's own descriptors to find the one that refers to the log.
    observer.on_first_reset = [&] {
        DIR* fds = opendir("/proc/self/fd");
        ASSERT_NE(fds, nullptr);
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        int redirected = 0;
        for (dirent* entry; (entry = readdir(fds)) != nullptr;) {
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            // readlink adds no terminator, so the zeroed buffer is offered with one byte less than
            // its size. Entries that are no links, such as "." and "..", fail here and never reach
            // stoi.
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && target == log_path) {
                // dup2 puts the folder behind the same descriptor number, so the reader goes on
                // unaware and its next read fails, since a folder cannot be read as a file. The
                // duplicate stays valid after the folder's own descriptor is closed.
                dup2(folder, std::stoi(entry->d_name));
                ++redirected;
            }
        }
        closedir(fds);
        close(folder);
        // Exactly one descriptor must have matched. With none, the load would simply succeed and
        // the test would prove nothing.
        ASSERT_EQ(redirected, 1);
    };

    // A plain try block instead of EXPECT_THROW, because the message is compared too: it must be
    // the text that belongs to the error's own code.
    try {
        logic.load_log();
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.message(), in_out_error_text(error.error_code()));
    }
    // Both bounds are needed: above zero shows that rows were kept, below 4000 shows that the
    // error struck before the end.
    EXPECT_GT(list.count(), 0);
    EXPECT_LT(list.count(), 4000);
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.item(i).sub_item_count(), 5u);
        // Row i must carry number i, which rules out a gap, a repeated row or one cut off in the
        // middle.
        EXPECT_EQ(list.item(i).sub_item(4), "Sitzung " + std::to_string(i));
    }
    EXPECT_EQ(panels.pMark, kNothingMarked);
}
#endif

TEST_F(LogViewLogicTest, TheViewerNeverWritesTheLog) {
    // The blank line gives no row, so a file written back from the list would lack it and differ
    // from these bytes.
    const std::string bytes =
        line("Mo.", "25.12.2000", "00:48:10") + "\r\n" + line("Di.", "26.12.2000", "00:01:00");
    load(bytes);
    logic.btnGesamtClick();
    logic.ListView1ColumnClick(1);
    logic.btnRefreshClick();
    logic.FormClose();
    EXPECT_EQ(test::read_bytes(log_path), bytes);
    EXPECT_EQ(list.count(), 0);
}

// The panels for sets of marked rows: the duration text never wraps, the begun minutes are
// the whole minutes of the whole total plus one per row.
TEST_F(LogViewLogicTest, SummaryOfTheMarkedRows) {
    struct TCase {
        std::vector<std::string> dauer;
        std::string mark;
        std::string minuten;
    };
    // The minutes are counted after adding up, not row by row. 00:29:58 and 00:00:05 make
    // 00:30:03, which is 30 whole minutes plus 2 rows, so 32. Twice 999:59:59 is 1999:59:58, which
    // is 119999 whole minutes plus 2, so 120001.
    const std::vector<TCase> cases = {
        {{}, "Markiert: 00:00:00, 0 Eintr\xE4ge", "angefangene Minuten: 0"},
        {{"00:29:58"}, "Markiert: 00:29:58, 1 Eintrag", "angefangene Minuten: 30"},
        {{"00:29:58", "00:00:05"}, "Markiert: 00:30:03, 2 Eintr\xE4ge", "angefangene Minuten: 32"},
        {{"20:00:00", "05:00:00", "00:10:00"},
         "Markiert: 25:10:00, 3 Eintr\xE4ge",
         "angefangene Minuten: 1513"},
        {{"25:10:00"}, "Markiert: 25:10:00, 1 Eintrag", "angefangene Minuten: 1511"},
        {{"999:59:59", "999:59:59"},
         "Markiert: 1999:59:58, 2 Eintr\xE4ge",
         "angefangene Minuten: 120001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mark);
        std::string bytes;
        for (const std::string& dauer : c.dauer) {
            bytes += line("Mo.", "25.12.2000", dauer);
        }
        bytes += line("Di.", "26.12.2000", "07:00:00");  // never marked
        load(bytes);
        // Picks rows by caption because the "Di." row, last in the file, is sorted to the top.
        // Each mark recomputes the panels and only the final state is compared; the case without
        // durations marks nothing and checks what the load left.
        for (int i = 0; i < list.count(); ++i) {
            if (list.item(i).caption() == "Mo.") {
                mark(i);
            }
        }
        EXPECT_EQ(panels.pMark, c.mark);
        EXPECT_EQ(panels.pMinuten, c.minuten);
    }
}

// A 12-hour clock changes nothing: a duration is no time of day.
TEST_F(LogViewLogicTest, SummaryUnderATwelveHourClockHasNoAmPm) {
    settings.long_time_format = "h:mm:ss tt";
    settings.time_am_string = "AM";
    settings.time_pm_string = "PM";
    load(line("Mo.", "25.12.2000", "00:48:10"));
    mark(0);
    EXPECT_EQ(panels.pMark, "Markiert: 00:48:10, 1 Eintrag");
    EXPECT_EQ(panels.pMinuten, "angefangene Minuten: 49");
}

// "alles" over a row whose Dauer does not read: one error, and the panels keep what they had.
TEST_F(LogViewLogicTest, AnUnreadableDurationIsReportedOnceAndChangesNoPanel) {
    // Sorted by weekday the rows stand as Di., Mo., Sa., So., so index 0 is readable and index 1
    // holds the bad duration.
    load(line("Di.", "26.12.2000", "00:10:00") + line("Mo.", "25.12.2000", "kaputt") +
         line("Sa.", "30.12.2000", "00:20:00") + line("So.", "31.12.2000", "00:30:00"));
    mark(0);
    ASSERT_EQ(panels.pMark, "Markiert: 00:10:00, 1 Eintrag");
    // The count is compared as well as the texts, since an update with the old texts would
    // otherwise go unnoticed.
    const int updates = panels.updates;

    try {
        logic.btnGesamtClick();
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'kaputt' ist keine g\xFCltige Zeit");
    }
    // All four rows stay marked although the sum failed: the error takes back no mark.
    EXPECT_EQ(list.marked_count(), 4);
    EXPECT_EQ(panels.updates, updates);
    EXPECT_EQ(panels.pMark, "Markiert: 00:10:00, 1 Eintrag");
    EXPECT_EQ(panels.pMinuten, "angefangene Minuten: 11");

    // A single click on it recomputes once and fails once as well.
    logic.btnNichtsClick();
    // Index 1 is the "Mo." row. The panels stay at the zero texts that btnNichtsClick has just
    // set.
    EXPECT_THROW(mark(1), EConvertError);
    EXPECT_EQ(panels.pMark, kNothingMarked);
}

TEST_F(LogViewLogicTest, AllesAndNichts) {
    load(line("Mo.", "25.12.2000", "00:01:00") + line("Di.", "26.12.2000", "00:02:00"));
    logic.btnGesamtClick();
    EXPECT_EQ(list.marked_count(), 2);
    EXPECT_EQ(panels.pMark, "Markiert: 00:03:00, 2 Eintr\xE4ge");
    logic.btnNichtsClick();
    EXPECT_EQ(list.marked_count(), 0);
    EXPECT_EQ(panels.pMark, kNothingMarked);
    EXPECT_EQ(panels.pMinuten, kNoMinutes);

    // On an empty list nothing is marked and the panels stay.
    panels.pMark = "unchanged";
    // Neither clearing the list nor "alles" on the empty list may call show_summary; a single call
    // would overwrite the marker text.
    list.clear();
    logic.btnGesamtClick();
    EXPECT_EQ(panels.pMark, "unchanged");
}

// Today and the current month of the current year, by date value, whatever the row order;
// an unreadable date is passed over and reported once, after the rest was marked.
TEST_F(LogViewLogicTest, QuickSelectionsByDate) {
    clock.set(2024, 6, 15, 18, 0, 0);
    // Each duration is a different power of two in minutes, so the total alone tells which rows
    // were summed. The rows load as Do., Fr., Mo. and then the three Sa. in file order.
    load(line("Sa.", "15.06.2024", "00:01:00") + line("Sa.", "15.6.24", "00:02:00") +
         line("Fr.", "14.06.2024", "00:04:00") + line("Do.", "15.06.2023", "00:08:00") +
         line("Mo.", "01.07.2024", "00:16:00") + line("Sa.", "01.06.2024", "00:32:00"));
    logic.btnTagClick();
    EXPECT_THAT(marked_dates(), ElementsAre("15.06.2024", "15.6.24"));
    EXPECT_EQ(panels.pMark, "Markiert: 00:03:00, 2 Eintr\xE4ge");

    // Adds 4 + 1 + 2 + 32 = 39 minutes. 15.06.2023 has the right month but the wrong year,
    // 01.07.2024 the right year but the wrong month.
    logic.btnMonatClick();
    EXPECT_THAT(marked_dates(), ElementsAre("14.06.2024", "15.06.2024", "15.6.24", "01.06.2024"));
    EXPECT_EQ(panels.pMark, "Markiert: 00:39:00, 4 Eintr\xE4ge");

    clock.set(2024, 8, 1, 0, 0, 0);
    // Nothing matches the new date, and the marks of the previous selection must go: a quick
    // selection replaces the marks instead of adding to them.
    logic.btnTagClick();
    EXPECT_TRUE(marked_dates().empty());
    EXPECT_EQ(panels.pMark, kNothingMarked);
    logic.btnMonatClick();
    EXPECT_TRUE(marked_dates().empty());
}

TEST_F(LogViewLogicTest, QuickSelectionsPassOverDatesThatDoNotRead) {
    clock.set(2024, 6, 15, 18, 0, 0);
    // Two dates do not read, "gestern" and the empty one, but only the first is named in the
    // error. The readable rows below them are still marked.
    load(line("Fr.", "gestern", "00:01:00") + line("Mo.", "", "00:02:00") +
         line("Sa.", "15.06.2024", "00:04:00") + line("So.", "16.06.2024", "00:08:00"));
    for (const bool month : {false, true}) {
        SCOPED_TRACE(month ? "akt. Monat" : "Heute");
        try {
            month ? logic.btnMonatClick() : logic.btnTagClick();
            FAIL() << "no error";
        } catch (const EConvertError& error) {
            // The first one from the top: "Fr." sorts before "Mo.".
            EXPECT_EQ(error.message(), "'gestern' ist kein g\xFCltiges Datum");
        }
        const std::vector<std::string> expected =
            month ? std::vector<std::string>{"15.06.2024", "16.06.2024"}
                  : std::vector<std::string>{"15.06.2024"};
        // The second round starts with the row marked by the first and expects exactly the two
        // June dates, with 4 + 8 = 12 minutes.
        EXPECT_EQ(marked_dates(), expected);
        EXPECT_EQ(panels.pMark,
                  month ? "Markiert: 00:12:00, 2 Eintr\xE4ge" : "Markiert: 00:04:00, 1 Eintrag");
    }
}

// A line of blanks an editor left is no row whose date the quick selections could not read.
TEST_F(LogViewLogicTest, QuickSelectionsOverALogWithALineOfBlanks) {
    clock.set(2026, 12, 20, 18, 0, 0);
    load("Mo.;20.12.2026;10:00:00;11:00:00;01:00:00;manuell\r\n  \r\n");
    for (const bool month : {false, true}) {
        SCOPED_TRACE(month ? "akt. Monat" : "Heute");
        EXPECT_NO_THROW(month ? logic.btnMonatClick() : logic.btnTagClick());
        EXPECT_THAT(marked_dates(), ElementsAre("20.12.2026"));
        EXPECT_EQ(panels.pMark, "Markiert: 01:00:00, 1 Eintrag");
    }
}

// "Heute" and "akt. Monat" bring the first marked row into view, wherever it lies; a selection
// that marks nothing moves nothing, and neither do "alles" and "nichts".
TEST_F(LogViewLogicTest, QuickSelectionsMakeTheFirstMarkedRowVisible) {
    clock.set(2024, 6, 15, 18, 0, 0);
    std::string bytes;
    for (int i = 0; i < 50; ++i) {
        bytes += line("Di.", "04.06.2024", "00:01:00");  // this month, sorted to the top
    }
    for (int i = 0; i < 50; ++i) {
        bytes += line("Mo.", "03.05.2024", "00:01:00");
    }
    bytes += line("Sa.", "15.06.2024", "00:01:00") + line("Sa.", "15.06.2024", "00:02:00");
    load(bytes);
    THookObserver observer;
    list.set_observer(&observer);
    struct TCase {
        const char* what;
        std::function<void()> click;
        std::vector<int> made_visible;
    };
    const TCase cases[] = {
        {"Heute: the first of today's rows, below the others", [&] { logic.btnTagClick(); }, {100}},
        {"akt. Monat: the first row", [&] { logic.btnMonatClick(); }, {0}},
        {"alles", [&] { logic.btnGesamtClick(); }, {}},
        {"nichts", [&] { logic.btnNichtsClick(); }, {}},
    };
    for (const TCase& c : cases) {
        observer.made_visible.clear();
        c.click();
        EXPECT_EQ(observer.made_visible, c.made_visible) << c.what;
    }
    clock.set(2024, 8, 1, 0, 0, 0);
    observer.made_visible.clear();
    logic.btnTagClick();
    logic.btnMonatClick();
    EXPECT_TRUE(observer.made_visible.empty());
    list.set_observer(nullptr);
}

// The first click of a run sorts descending, every click flips, whatever the column.
TEST_F(LogViewLogicTest, ClickSequencesFlipTheDirection) {
    load(line("Mo.", "19.06.2000", "00:10:00") + line("Di.", "01.07.2000", "00:05:00") +
         line("Mi.", "21.06.2000", "01:00:00"));
    // Before any click the state is column 0 and ascending, which is why the first flip gives
    // descending.
    EXPECT_EQ(logic.sort_column(), 0);
    EXPECT_EQ(logic.sort_order(), 1);

    list.click_column(4);  // Dauer, descending
    // List column 4 is sub item 3, hence the different numbers in the click and the check.
    EXPECT_THAT(column(3), ElementsAre("01:00:00", "00:10:00", "00:05:00"));
    EXPECT_EQ(logic.sort_column(), 4);
    EXPECT_EQ(logic.sort_order(), -1);
    list.click_column(1);  // Datum, ascending
    EXPECT_THAT(column(0), ElementsAre("19.06.2000", "21.06.2000", "01.07.2000"));
    list.click_column(1);  // Datum, descending
    EXPECT_THAT(column(0), ElementsAre("01.07.2000", "21.06.2000", "19.06.2000"));
    EXPECT_EQ(logic.sort_order(), -1);

    // An empty list still flips; the values stay over a reload and a close.
    list.clear();
    list.click_column(5);
    EXPECT_EQ(logic.sort_column(), 5);
    EXPECT_EQ(logic.sort_order(), 1);
    logic.btnRefreshClick();
    logic.FormClose();
    EXPECT_EQ(logic.sort_column(), 5);
    EXPECT_EQ(logic.sort_order(), 1);
    // The reload is in weekday order again.
    logic.load_log();
    EXPECT_THAT(column(0), ElementsAre("01.07.2000", "21.06.2000", "19.06.2000"));
}

TEST_F(LogViewLogicTest, MarksMoveWithTheirRows) {
    load(line("Mo.", "19.06.2000", "00:10:00") + line("Di.", "01.07.2000", "00:05:00") +
         line("Mi.", "21.06.2000", "01:00:00"));
    mark(0);  // Di.
    // The first click turns the order to Mo., Mi., Di., so the marked row moves from index 0 to
    // index 2.
    list.click_column(0);
    EXPECT_THAT(marked_dates(), ElementsAre("01.07.2000"));
    EXPECT_EQ(list.item(2).caption(), "Di.");
    EXPECT_TRUE(list.item(2).marked());
}

// Values in order of their value, unreadable texts after them as text, all reversed when
// descending; Tag and Kommentar as text.
TEST_F(LogViewLogicTest, ColumnsSortByValue) {
    struct TCase {
        int column;
        std::vector<std::string> texts;
        std::vector<std::string> ascending;
    };
    // The inputs are chosen so that plain text order would fail. "9:00:00" must precede
    // "10:00:00", 25:10:00 must precede 100:00:00, and 19.06.01 counts as 2001 and follows
    // 01.07.2000. Among the unreadable dates the empty text comes first, then "B", then "x".
    const std::vector<TCase> cases = {
        {1,
         {"01.07.2000", "19.06.2000", "x", "", "1.1.1999", "19.06.01", "B"},
         {"1.1.1999", "19.06.2000", "01.07.2000", "19.06.01", "", "B", "x"}},
        {2,
         {"9:00:00", "10:00:00", "23:59:59", "0:00:01", "??"},
         {"0:00:01", "9:00:00", "10:00:00", "23:59:59", "??"}},
        {3, {"21:02:44", "3:00:00", "21:02:43"}, {"3:00:00", "21:02:43", "21:02:44"}},
        {4,
         {"100:00:00", "25:10:00", "9:00:00", "00:48:10", "-", "0:00:00"},
         {"0:00:00", "00:48:10", "9:00:00", "25:10:00", "100:00:00", "-"}},
        // Texts whose order is the same under any collation that orders letters alphabetically.
        {5, {"b", "a;c", "dfx", "manuell", "c"}, {"a;c", "b", "c", "dfx", "manuell"}},
    };
    clock.set(2024, 6, 15, 18, 0, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.column);
        std::string bytes;
        for (const std::string& text : c.texts) {
            std::array<std::string, 6> fields = {"Mo.",     "01.01.2000", "1:00:00",
                                                 "2:00:00", "1:00:00",    "x"};
            // The position in the line equals the list column, so only the tested field varies. As
            // the weekday is "Mo." throughout, the load leaves the rows in file order before the
            // click.
            fields[static_cast<size_t>(c.column)] = text;
            bytes += fields[0] + ";" + fields[1] + ";" + fields[2] + ";" + fields[3] + ";" +
                     fields[4] + ";" + fields[5] + "\r\n";
        }
        load(bytes);
        // Two clicks make the order ascending whatever came before.
        list.click_column(c.column);
        // The direction outlives a load. It starts ascending and each case ends ascending, so the
        // first click sorts descending and the reversed expectation is checked before the second
        // click.
        if (logic.sort_order() < 0) {
            EXPECT_THAT(column(static_cast<size_t>(c.column - 1)),
                        ElementsAreArray(c.ascending.rbegin(), c.ascending.rend()));
            list.click_column(c.column);
        }
        EXPECT_EQ(logic.sort_order(), 1);
        EXPECT_THAT(column(static_cast<size_t>(c.column - 1)), ElementsAreArray(c.ascending));
    }
}

// Equal keys keep the order they had before the click.
TEST_F(LogViewLogicTest, ColumnSortIsStable) {
    load(line("Mo.", "19.06.2000", "00:10:00", "a") + line("Di.", "19.06.2000", "00:10:00", "b") +
         line("Mi.", "19.06.2000", "00:10:00", "c"));
    list.click_column(1);
    EXPECT_THAT(column(4), ElementsAre("b", "c", "a"));
    list.click_column(4);
    EXPECT_THAT(column(4), ElementsAre("b", "c", "a"));
}

// Each line's bytes come back from its row: every Windows-1252 byte from 0x80 up, a NUL, a
// comment with ";" longer than a text the list compares by its bytes, and lines that differ
// in one byte. Put together again with ";" the row is the line.
TEST_F(LogViewLogicTest, ARowHoldsItsLinesBytesExactly) {
    using namespace std::string_literals;
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high += static_cast<char>(byte);
    }
    const std::vector<std::string> lines = {
        "Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;" + high,
        "Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;DF\xDC: Provider;mit; Semikolon",
        "Mo.;25.12.2000;20:15:03;21:02:44;00:48:10;DF\xDC: Provider;mit; Semikolom",
        "Mo.;25.12.2000;20:15:03;21:02:44;00:48:11;a\0b"s,
        "Mo.;25.12.2000;20:15:03;21:02:44;00:48:11;a\0c"s,
        "Mo.;25.12.2000;20:15:04;21:02:44;00:48:10;",
        "Mo.;;;;;",
    };
    std::string bytes;
    for (const std::string& text : lines) {
        bytes += text + "\r\n";
    }
    load(bytes);
    ASSERT_EQ(list.count(), static_cast<int>(lines.size()));
    for (int i = 0; i < list.count(); ++i) {
        const TListItem& item = list.item(i);
        std::string joined = item.caption();
        for (size_t k = 0; k < item.sub_item_count(); ++k) {
            joined += ";" + item.sub_item(k);
        }
        EXPECT_EQ(joined, lines[static_cast<size_t>(i)]) << "row " << i;  // all "Mo.": file order
    }
}

// A refresh after another log was written shows that log's rows alone, unmarked, and keeps no
// text of the rows before.
TEST_F(LogViewLogicTest, AReloadShowsTheNewLogsRowsAlone) {
    load(line("Mo.", "19.06.2000", "00:10:00", "alt 1") +
         line("Di.", "20.06.2000", "00:20:00", "alt 2"));
    logic.btnGesamtClick();
    list.click_column(4);
    test::write_bytes(log_path, line("Mi.", "21.06.2000", "00:30:00", "neu") +
                                    line("Di.", "20.06.2000", "00:20:00", "neu"));
    logic.btnRefreshClick();
    EXPECT_THAT(rows(), ElementsAre("Di.|20.06.2000|20:15:03|21:02:44|00:20:00|neu",
                                    "Mi.|21.06.2000|20:15:03|21:02:44|00:30:00|neu"));
    EXPECT_EQ(list.marked_count(), 0);
    EXPECT_EQ(panels.pMark, kNothingMarked);
    // The empty text, two days, two dates, two times, two durations and one comment.
    EXPECT_EQ(list.text_count(), 10u);
    logic.btnGesamtClick();
    EXPECT_EQ(panels.pMark, "Markiert: 00:50:00, 2 Eintr\xE4ge");
}

// Many rows with few distinct durations and some that do not read: each click orders them by
// value, the unreadable after, and rows that compare equal keep the order they had, whichever
// the direction.
TEST_F(LogViewLogicTest, AColumnSortOfManyEqualTextsKeepsTheirOrder) {
    const std::vector<std::string> durations = {"00:10:00", "0:10:00",  "01:00:00",
                                                "-",        "00:05:00", "x"};
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes +=
            line("Mo.", "19.06.2000", durations[static_cast<size_t>(i * 7 % 6)], std::to_string(i));
    }
    load(bytes);
    const auto value = [](const std::string& dauer) {
        if (dauer == "-")
            return 1e9;
        if (dauer == "x")
            return 2e9;
        return static_cast<double>(std::stoi(dauer.substr(0, dauer.find(':')))) * 60 +
               std::stoi(dauer.substr(dauer.find(':') + 1, 2));
    };
    for (const int column : {4, 4, 1, 4}) {
        std::vector<std::pair<std::string, std::string>> before;
        for (int i = 0; i < list.count(); ++i) {
            before.emplace_back(list.item(i).sub_item(3), list.item(i).sub_item(4));
        }
        list.click_column(column);
        const int direction = logic.sort_order();
        std::stable_sort(before.begin(), before.end(), [&](const auto& a, const auto& b) {
            const double x = column == 4 ? value(a.first) : 0;
            const double y = column == 4 ? value(b.first) : 0;
            return direction > 0 ? x < y : x > y;
        });
        std::vector<std::pair<std::string, std::string>> after;
        for (int i = 0; i < list.count(); ++i) {
            after.emplace_back(list.item(i).sub_item(3), list.item(i).sub_item(4));
        }
        EXPECT_EQ(after, before) << "column " << column << " direction " << direction;
    }
}

#ifdef __linux__
// A line of some MB holds no session: its row is left out, and none holds more of it than a
// session's longest line.
TEST_F(LogViewLogicTest, ALineOfSomeMegabytesHasNoRowWithinAMemoryLimit) {
    test::write_bytes(log_path, line("Mo.", "25.12.2000", "00:00:01") + test::long_line(24 << 20) +
                                    "\r\n" + line("Di.", "26.12.2000", "00:00:02") + "Mi.;" +
                                    test::long_line(3 << 20));
    const std::string error = test::run_within_memory(16 << 20, [&]() -> std::string {
        list.clear();
        logic.load_log();
        const std::vector<std::string> expected = {
            "Di.|26.12.2000|20:15:03|21:02:44|00:00:02|manuell",
            "Mo.|25.12.2000|20:15:03|21:02:44|00:00:01|manuell"};
        if (rows() != expected) {
            return "rows: " + testing::PrintToString(rows().size());
        }
        return {};
    });
    EXPECT_EQ(error, "");
}
#endif

}  // namespace
}  // namespace tvl
