// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Collation.h"

namespace tvl {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Writes down what a view would hear.
class TRecordingObserver final : public TListObserver {
public:
    std::vector<std::string> events;
    void list_about_to_reset() override { events.push_back("about to reset"); }
    void list_reset() override { events.push_back("reset"); }
    void list_about_to_reorder() override { events.push_back("about to reorder"); }
    void list_reordered() override { events.push_back("reordered"); }
    void item_mark_changed(int index) override {
        events.push_back("mark " + std::to_string(index));
    }
    void marks_changed() override { events.push_back("marks"); }
    void item_make_visible(int index) override {
        events.push_back("visible " + std::to_string(index));
    }
};

// One call of list.on_change. The item is null when the end of an update reports for the list as a
// whole; the tests only compare the pointer and never follow it.
struct TChange {
    const TListItem* item;
    TItemChange change;
};

class ListModelTest : public ::testing::Test {
protected:
    // Declared before list, which is constructed from it: members are built in declaration order.
    TSystemCollation collation{"C.UTF-8"};
    TListModel list{collation};
    TRecordingObserver observer;
    std::vector<TChange> changes;

    // The handler is in place from the start, so filling the list already leaves entries in
    // changes, and tests that count them clear it first. The observer hears nothing until a test
    // passes it to set_observer().
    ListModelTest() {
        list.on_change = [this](TListItem* item, TItemChange change) {
            changes.push_back({item, change});
        };
    }

    // Setting the caption may move the row at once, so the result is a reference to the row and
    // not its position. The tag becomes sub-item 0, which tags() reads back; it is appended even
    // when empty.
    TListItem& row(const std::string& caption, const std::string& tag = {}) {
        TListItem& item = list.add();
        list.set_caption(item, caption);
        list.append_sub_item(item, tag);
        return item;
    }

    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) {
            out.push_back(list.item(i).caption());
        }
        return out;
    }
    // Tells rows with equal captions apart, which captions() cannot do.
    std::vector<std::string> tags() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) {
            out.push_back(list.item(i).sub_item(0));
        }
        return out;
    }
};

// By caption on every caption set, with or without an update around the rows: equal captions
// stay in the order they came, the empty caption goes first.
TEST_F(ListModelTest, CaptionsKeepTheListSortedAndEqualOnesInArrivalOrder) {
    for (const bool in_update : {false, true}) {
        SCOPED_TRACE(in_update ? "in an update" : "row by row");
        // Both passes share one list; without this the second would add its ten rows to those of
        // the first.
        list.clear();
        if (in_update) {
            list.begin_update();
        }
        for (const auto& [caption, tag] :
             std::vector<std::pair<std::string, std::string>>{{"So.", "1"},
                                                              {"Mo.", "2"},
                                                              {"Di.", "3"},
                                                              {"Mo.", "4"},
                                                              {"Sa.", "5"},
                                                              {"Mi.", "6"},
                                                              {"", "7"},
                                                              {"Fr.", "8"},
                                                              {"Do.", "9"},
                                                              {"Mo.", "10"}}) {
            row(caption, tag);
        }
        if (in_update) {
            list.end_update();
        }
        EXPECT_THAT(captions(),
                    ElementsAre("", "Di.", "Do.", "Fr.", "Mi.", "Mo.", "Mo.", "Mo.", "Sa.", "So."));
        // The three "Mo." rows carry 2, 4 and 10 in order of arrival. Compared as text "10" would
        // come before "2", so this order cannot come from sorting by tag.
        EXPECT_THAT(tags(), ElementsAre("7", "3", "9", "8", "6", "2", "4", "10", "5", "1"));
        // The index a row reports must follow it through the moves that later rows caused.
        for (int i = 0; i < list.count(); ++i) {
            EXPECT_EQ(list.item(i).index(), i);
        }
    }
}

TEST_F(ListModelTest, SubItemsFollowTheirRowWhereverTheCaptionSortMovedIt) {
    TListItem& monday = list.add();
    list.set_caption(monday, "Mo.");
    TListItem& tuesday = list.add();
    list.set_caption(tuesday, "Di.");
    // "Di." has just gone in front of "Mo.", so both rows have changed places since they were
    // added. The references taken before the move must still reach the right rows.
    list.append_sub_item(tuesday, "26.12.2000");
    list.append_sub_item(monday, "25.12.2000");
    EXPECT_EQ(&list.item(0), &tuesday);
    EXPECT_EQ(list.item(0).sub_item(0), "26.12.2000");
    EXPECT_EQ(list.item(1).sub_item(0), "25.12.2000");
    EXPECT_EQ(list.item(1).sub_item(4), "");  // absent reads as empty
}

TEST_F(ListModelTest, AMarkRaisesTheChangeNotificationOnlyWhenItChanges) {
    list.set_observer(&observer);
    row("Mo.");
    TListItem& b = row("Di.");
    // The two captions set by row() have already raised notifications; without clearing them the
    // counts below would be off.
    changes.clear();
    observer.events.clear();

    list.set_marked(b, true);
    list.set_marked(b, true);
    // Two calls, one change: marking a marked row again is silent. ASSERT, because the next lines
    // read element 0.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, &b);
    EXPECT_EQ(changes[0].change, TItemChange::state);
    // b was added second, but "Di." sorts before "Mo.", so the view hears index 0.
    EXPECT_THAT(observer.events, ElementsAre("mark 0"));
    EXPECT_EQ(list.marked_count(), 1);

    list.set_marked(b, false);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(list.marked_count(), 0);
}

TEST_F(ListModelTest, CaptionChangesRaiseTheNotificationAsText) {
    TListItem& a = list.add();
    list.set_caption(a, "Mo.");
    // One entry after both calls: add() and set_caption() together report a single change.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, &a);
    EXPECT_EQ(changes[0].change, TItemChange::text);
}

TEST_F(ListModelTest, MarkedRowsAreFoundInDisplayOrder) {
    std::vector<TListItem*> rows;
    for (const char* caption : {"a", "b", "c", "d", "e"}) {
        rows.push_back(&row(caption));
    }
    EXPECT_EQ(list.first_marked(), nullptr);
    // Marked in the order d, b, e, so that a search in order of marking would not give the
    // expected b, d, e.
    list.set_marked(*rows[3], true);
    list.set_marked(*rows[1], true);
    list.set_marked(*rows[4], true);

    std::vector<std::string> found;
    // Each hit is the starting point for the next search, and null ends the walk.
    for (TListItem* item = list.first_marked(); item != nullptr; item = list.next_marked(*item)) {
        found.push_back(item->caption());
    }
    EXPECT_THAT(found, ElementsAre("b", "d", "e"));

    // Reversed, the search still runs from the top of what is shown.
    list.sort([](const TListItem& a, const TListItem& b,
                 int32_t p) { return p * a.caption().compare(b.caption()); },
              -1);
    found.clear();
    for (TListItem* item = list.first_marked(); item != nullptr; item = list.next_marked(*item)) {
        found.push_back(item->caption());
    }
    EXPECT_THAT(found, ElementsAre("e", "d", "b"));
    // rows[1] is still the row "b" after the sort. The order is now e, d, c, b, a, and below it
    // only the unmarked "a" is left.
    EXPECT_EQ(list.next_marked(*rows[1]), nullptr);
}

// Equal rows keep their order, rows keep their identity and marks, and the comparison gets the
// parameter on every call; no change notification, one reorder for the view.
TEST_F(ListModelTest, SortIsStableAndRowsMoveWithTheirMarks) {
    TListItem& a = row("x", "2");
    TListItem& b = row("x", "1");
    TListItem& c = row("y", "1");
    TListItem& d = row("y", "2");
    list.set_marked(b, true);
    // Attached after the mark is set, so that only the events of the sort are recorded.
    list.set_observer(&observer);
    changes.clear();

    // Static, so that the comparison can reach it without a capture. It outlives a run of the test
    // and is therefore emptied first.
    static std::vector<int32_t> parameters;
    parameters.clear();
    list.sort(
        [](const TListItem& x, const TListItem& y, int32_t p) {
            parameters.push_back(p);
            return p * x.sub_item(0).compare(y.sub_item(0));
        },
        7);
    // By tag the rows 2, 1, 1, 2 (a, b, c, d) become b, c, a, d: b stays before c and a before d.
    // The factor 7 is positive and leaves the order ascending.
    EXPECT_THAT(tags(), ElementsAre("1", "1", "2", "2"));
    EXPECT_EQ(&list.item(0), &b);
    EXPECT_EQ(&list.item(1), &c);
    EXPECT_EQ(&list.item(2), &a);
    EXPECT_EQ(&list.item(3), &d);
    EXPECT_TRUE(list.item(0).marked());
    EXPECT_FALSE(list.item(1).marked());
    // Each() also holds for an empty vector, so this makes sure that the comparison ran at all.
    EXPECT_FALSE(parameters.empty());
    EXPECT_THAT(parameters, ::testing::Each(7));
    EXPECT_TRUE(changes.empty());
    EXPECT_THAT(observer.events, ElementsAre("about to reorder", "reordered"));
}

TEST_F(ListModelTest, ClearRemovesEveryRowWithoutAChangeNotification) {
    list.set_marked(row("a"), true);
    row("b");
    list.set_observer(&observer);
    changes.clear();
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.marked_count(), 0);
    EXPECT_EQ(list.first_marked(), nullptr);
    EXPECT_TRUE(changes.empty());
    EXPECT_THAT(observer.events, ElementsAre("about to reset", "reset"));
}

// An update hands the view one reset (rows changed) or one marks_changed (only marks), and
// the change notification once, without a row.
TEST_F(ListModelTest, AnUpdateReportsOnceAtItsEnd) {
    list.set_observer(&observer);
    list.begin_update();
    for (const char* caption : {"c", "a", "b"}) {
        row(caption);
    }
    // Three rows were added and captioned, yet nothing is reported while the update is open.
    EXPECT_TRUE(changes.empty());
    list.end_update();
    EXPECT_THAT(observer.events, ElementsAre("about to reset", "reset"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, nullptr);

    observer.events.clear();
    changes.clear();
    list.begin_update();
    list.begin_update();  // nested: only the outermost end counts
    for (int i = 0; i < list.count(); ++i) {
        list.set_marked(list.item(i), true);
    }
    list.end_update();
    EXPECT_TRUE(changes.empty());
    list.end_update();
    // Three marks set inside the update give one "marks" instead of "mark 0" to "mark 2".
    EXPECT_THAT(observer.events, ElementsAre("marks"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].change, TItemChange::state);
    EXPECT_EQ(list.marked_count(), 3);

    // Nothing changed, nothing said.
    observer.events.clear();
    changes.clear();
    list.begin_update();
    // Row 0 is still marked from the update before, so this call changes nothing.
    list.set_marked(list.item(0), true);
    list.end_update();
    EXPECT_TRUE(observer.events.empty());
    EXPECT_TRUE(changes.empty());
}

// A row to be scrolled into view is named by its place in the order the view shows; inside an
// update, once the update's own news are out, so that the view knows the row.
TEST_F(ListModelTest, ARowIsMadeVisibleAtItsPlaceAfterTheUpdatesNews) {
    list.set_observer(&observer);
    for (const char* caption : {"c", "a", "b"}) {
        row(caption);
    }
    observer.events.clear();
    list.make_visible(list.item(2));
    EXPECT_THAT(observer.events, ElementsAre("visible 2"));

    observer.events.clear();
    list.begin_update();
    TListItem& d = row("0");  // goes to the top
    list.set_marked(list.item(3), true);
    list.make_visible(list.item(3));
    EXPECT_THAT(observer.events, ElementsAre("about to reset"));
    list.end_update();
    EXPECT_THAT(observer.events, ElementsAre("about to reset", "reset", "visible 3"));
    EXPECT_EQ(d.index(), 0);

    observer.events.clear();
    list.begin_update();
    list.make_visible(list.item(1));
    list.clear();  // the row is gone with the rest
    list.end_update();
    EXPECT_THAT(observer.events, ElementsAre("about to reset", "reset"));
}

// Texts that a row's numbers must keep apart: lengths on both sides of what is compared by the
// bytes themselves, NULs, equal beginnings and ends, long texts that differ in one byte, and
// Windows-1252 letters and the bytes it leaves unassigned. Each comes back byte for byte in any
// column, and two cells share a number exactly when their texts are equal; row by row, in one
// batch, and after the batch's update ended.
TEST_F(ListModelTest, TextsComeBackByteForByteAndOnlyEqualOnesShareANumber) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        "",
        "a",
        "a\0"s,
        "\0a"s,
        "ab",
        "aba",
        "abc",
        "abb",
        "abcd",
        "abcde",
        "abcdx",
        "abcdefg",
        "abcdefghij",
        "abcdefghiz",
        "abcdefgh",
        "abcdefgh\0"s,
        "bbcdefgh",
        "abcdefghijklmnop",
        "abcdefghijklmnopq",
        "abcdefghijklmnopr",
        "xbcdefghijklmnopq",
        std::string(100, 'x') + "1",
        std::string(100, 'x') + "2",
        "1" + std::string(100, 'x'),
        "Mo.",
        "DF\xDC: Provider",
        "\x80\x81\x8D\x8F\x90\x9D\xFF",
        "20:15:03",
        "20:15:03 PM",
        // Times: the first one's separator, another, two unlike ones, readings that are none,
        // and the same reading in other bytes.
        "20.15.03",
        "20:15.03",
        "20:15:0x",
        "20:60:03",
        "20:15:60",
        "99:59:59",
        "00:00:00",
        "2:15:03",
        "020:15:03",
        "20:15:03\0"s,
        "20\0"
        "15\0"
        "03"s,
        "20\xFF"
        "15\xFF"
        "03",
        "2015:03:",
        "21:14:63",
    };
    const size_t n = texts.size();
    const auto text_of = [&](size_t row, size_t column) { return texts[(row * 7 + column) % n]; };
    std::vector<TListModel::TRowTexts> batch;
    for (size_t r = 0; r < 2 * n; ++r) {
        TListModel::TRowTexts row;
        for (size_t k = 0; k < row.size(); ++k) {
            row[k] = texts[(r * 7 + k) % n];  // the table's own storage outlives the call
        }
        batch.push_back(row);
    }
    list.sort_by_caption = false;
    list.begin_update();
    list.add_rows(batch);
    list.end_update();
    for (size_t r = 0; r < n; ++r) {  // row by row, the index built again from the texts
        TListItem& item = list.add();
        list.set_caption(item, text_of(2 * n + r, 0));
        for (size_t k = 1; k <= TListItem::kMaxSubItems; ++k) {
            list.append_sub_item(item, text_of(2 * n + r, k));
        }
    }
    ASSERT_EQ(list.count(), static_cast<int>(3 * n));
    EXPECT_EQ(list.text_count(), n);  // the empty text is one of them
    std::map<std::string, uint32_t> ids;
    std::set<uint32_t> taken;
    for (int i = 0; i < list.count(); ++i) {
        const TListItem& item = list.item(i);
        const auto r = static_cast<size_t>(i);
        EXPECT_EQ(item.caption(), text_of(r, 0)) << "row " << i;
        ASSERT_EQ(item.sub_item_count(), TListItem::kMaxSubItems);
        for (size_t k = 0; k <= TListItem::kMaxSubItems; ++k) {
            const std::string& shown = k == 0 ? item.caption() : item.sub_item(k - 1);
            EXPECT_EQ(shown, text_of(r, k)) << "row " << i << " column " << k;
            EXPECT_EQ(list.text(item.text_id(k)), shown);
            const auto [it, added] = ids.try_emplace(shown, item.text_id(k));
            if (added) {
                EXPECT_TRUE(taken.insert(item.text_id(k)).second) << "shared by two texts";
            } else {
                EXPECT_EQ(it->second, item.text_id(k)) << "one text, two numbers";
            }
        }
    }
    EXPECT_EQ(ids.size(), n);
}

// Rows far past the first block of rows keep their address, texts and marks through sorts.
TEST_F(ListModelTest, ManyRowsKeepTheirAddressesTextsAndMarks) {
    constexpr int kRows = 30000;
    std::vector<std::string> names;
    for (int i = 0; i < kRows; ++i) {
        names.push_back("r" + std::to_string(i));
    }
    std::vector<TListModel::TRowTexts> batch;
    for (const std::string& name : names) {
        batch.push_back({name, "x", "y", "z", "w", name});
    }
    list.sort_by_caption = false;
    list.begin_update();
    list.add_rows(batch);
    list.end_update();
    std::vector<TListItem*> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(&list.item(i));
        if (i % 3 == 0) {
            list.set_marked(*rows.back(), true);
        }
    }
    // Reversed, then in two halves of odd and even rows.
    std::vector<uint32_t> ranks(kRows);
    for (int i = 0; i < kRows; ++i) {
        ranks[static_cast<size_t>(i)] = static_cast<uint32_t>(kRows - 1 - i);
    }
    list.sort_by_rank(ranks, kRows);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(rows[static_cast<size_t>(i)]->index(), kRows - 1 - i);
    }
    for (int i = 0; i < kRows; ++i) {
        ranks[static_cast<size_t>(i)] = static_cast<uint32_t>(i % 2);
    }
    list.sort_by_rank(ranks, 2);
    for (int i = 0; i < kRows; ++i) {
        const TListItem& item = *rows[static_cast<size_t>(i)];
        EXPECT_EQ(&list.item(item.index()), &item);
        EXPECT_EQ(item.caption(), names[static_cast<size_t>(i)]);
        EXPECT_EQ(item.sub_item(4), names[static_cast<size_t>(i)]);
        EXPECT_EQ(item.marked(), i % 3 == 0);
    }
    EXPECT_EQ(list.marked_count(), (kRows + 2) / 3);
    // Ranks 0 held the rows then shown at even places, that is the original odd rows from the
    // bottom; each half keeps its order.
    EXPECT_EQ(list.item(0).caption(), names[kRows - 1]);
    EXPECT_EQ(list.item(1).caption(), names[kRows - 3]);
    EXPECT_EQ(list.item(kRows / 2).caption(), names[kRows - 2]);
}

// Texts of eight bytes that look like a time of day but are none: each keeps its own number
// beside the time it would read as, whichever comes first.
TEST_F(ListModelTest, TextsThatLookLikeATimeButAreNoneAreNotTakenForOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"20:60:03", "21:00:03"},                            // minutes of 60
        {"21:14:63", "21:15:03"},                            // seconds of 63
        {"1::15:03", "20:15:03"},                            // ":" where a digit goes, one past "9"
        {"1?:15:03", "25:15:03"}, {"0/:15:03", "00:15:03"},  // "/", one before "0"
    };
    for (const auto& [none, time] : cases) {
        for (const bool none_first : {true, false}) {
            SCOPED_TRACE(none + (none_first ? " before " : " after ") + time);
            list.clear();
            const std::string& first = none_first ? none : time;
            const std::string& second = none_first ? time : none;
            const std::vector<TListModel::TRowTexts> batch = {{"a", "", first, "", "", ""},
                                                              {"b", "", second, "", "", ""}};
            list.add_rows(batch);
            EXPECT_EQ(list.item(0).sub_item(1), first);
            EXPECT_EQ(list.item(1).sub_item(1), second);
            EXPECT_NE(list.item(0).text_id(2), list.item(1).text_id(2));
            // One by one as well.
            TListItem& item = list.add();
            list.set_caption(item, "c");
            list.append_sub_item(item, "");
            list.append_sub_item(item, none);
            EXPECT_EQ(list.item(2).sub_item(1), none);
        }
    }
}

// A loader's rows: room reserved first, batches in one update, more rows than a block of the
// list holds. Sorted by caption as a stable sort would sort them, also after captions change
// in a later update; each row knows its place.
TEST_F(ListModelTest, ALongLoadSortsByCaptionAsAStableSortWouldAndAfterCaptionsChange) {
    constexpr int kRows = 230000;
    const std::vector<std::string> kCaptions = {"Mo.", "Di.", "", "Mi."};
    // What the list should show: caption and the row's number, in the order added.
    std::vector<std::pair<std::string, int>> expected;
    std::vector<std::string> numbers;
    for (int i = 0; i < kRows; ++i) {
        // Runs of different lengths, as the days of a log.
        expected.emplace_back(kCaptions[static_cast<size_t>(i / (3 + i % 5)) % kCaptions.size()],
                              i);
        numbers.push_back(std::to_string(i));
    }
    const auto by_caption = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto shown_as_expected = [&] {
        ASSERT_EQ(list.count(), kRows);
        for (int i = 0; i < kRows; ++i) {
            const TListItem& item = list.item(i);
            const auto& [caption, number] = expected[static_cast<size_t>(i)];
            ASSERT_EQ(item.index(), i);
            ASSERT_EQ(item.caption(), caption) << "row " << i;
            ASSERT_EQ(item.sub_item(0), numbers[static_cast<size_t>(number)]) << "row " << i;
        }
    };

    list.reserve(kRows);
    list.begin_update();
    std::vector<TListModel::TRowTexts> batch;
    for (int i = 0; i < kRows; ++i) {
        batch.push_back({expected[static_cast<size_t>(i)].first, numbers[static_cast<size_t>(i)],
                         "", "", "", ""});
        if (batch.size() == 1000 || i + 1 == kRows) {
            list.add_rows(batch);
            batch.clear();
        }
    }
    list.end_update();
    std::stable_sort(expected.begin(), expected.end(), by_caption);
    shown_as_expected();
    ASSERT_FALSE(HasFatalFailure());

    // Every 1000th row shown gets a caption of its own or one of the others. The rows are
    // taken first: asking for a row sorts the list again.
    std::vector<TListItem*> changed;
    for (int i = 0; i < kRows; i += 1000) {
        changed.push_back(&list.item(i));
    }
    list.begin_update();
    for (size_t k = 0; k < changed.size(); ++k) {
        const std::string caption = k % 3 == 0 ? "A" : kCaptions[k % kCaptions.size()];
        list.set_caption(*changed[k], caption);
        expected[k * 1000].first = caption;
    }
    list.end_update();
    std::stable_sort(expected.begin(), expected.end(), by_caption);
    shown_as_expected();
}

TEST_F(ListModelTest, SortByRankIsStableAndRefusesRanksThatDoNotFit) {
    for (const char* caption : {"a", "b", "c", "d", "e"}) {
        row(caption);
    }
    list.set_observer(&observer);
    list.sort_by_rank({2, 0, 2, 1, 0}, 3);
    EXPECT_THAT(captions(), ElementsAre("b", "e", "d", "a", "c"));
    EXPECT_THAT(observer.events, ElementsAre("about to reorder", "reordered"));
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.item(i).index(), i);
    }

    observer.events.clear();
    EXPECT_THROW(list.sort_by_rank({0, 0, 0}, 1), std::invalid_argument);
    EXPECT_THROW(list.sort_by_rank({0, 0, 3, 0, 0}, 3), std::out_of_range);
    EXPECT_TRUE(observer.events.empty());  // no sort begun that does not end
    EXPECT_THAT(captions(), ElementsAre("b", "e", "d", "a", "c"));
}

// A batch of rows reaches the view as one reset and the change notification once, and the
// caption sort places its rows as it places rows added one by one.
TEST_F(ListModelTest, AddedRowsAreAnnouncedOnceAndSortedByCaption) {
    row("b", "first");
    list.set_observer(&observer);
    changes.clear();
    const std::vector<TListModel::TRowTexts> batch = {
        {"c", "1", "", "", "", ""}, {"b", "2", "", "", "", ""}, {"a", "3", "", "", "", ""}};
    list.add_rows(batch);
    EXPECT_THAT(observer.events, ElementsAre("about to reset", "reset"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, nullptr);
    EXPECT_THAT(captions(), ElementsAre("a", "b", "b", "c"));
    EXPECT_THAT(tags(), ElementsAre("3", "first", "2", "1"));
}

// A cleared list starts its texts afresh: nothing of the rows before is kept or found.
TEST_F(ListModelTest, AClearedListKeepsNoTextOfItsRows) {
    row("Mo.", "25.12.2000");
    row("Di.", "26.12.2000");
    const uint32_t before = list.item(0).text_id(1);
    list.clear();
    EXPECT_EQ(list.text_count(), 1u);
    EXPECT_EQ(list.text(0), "");
    row("Mi.", "26.12.2000");
    EXPECT_EQ(list.text_count(), 3u);
    EXPECT_EQ(list.item(0).sub_item(0), "26.12.2000");
    EXPECT_EQ(list.item(0).caption(), "Mi.");
    EXPECT_NE(list.text(before), "25.12.2000");
}

TEST_F(ListModelTest, ColumnClicksReachTheirHandlerWithTheColumn) {
    std::vector<int> clicks;
    list.on_column_click = [&](int column) { clicks.push_back(column); };
    // No rows or columns were set up: the number is handed on as given, and before click_column()
    // returns.
    list.click_column(4);
    list.click_column(0);
    EXPECT_THAT(clicks, ElementsAre(4, 0));
}

}  // namespace
}  // namespace tvl
