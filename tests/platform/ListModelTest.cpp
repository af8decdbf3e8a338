// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

struct TChange {
    const TListItem* item;
    TItemChange change;
};

class ListModelTest : public ::testing::Test {
protected:
    TSystemCollation collation{"C.UTF-8"};
    TListModel list{collation};
    TRecordingObserver observer;
    std::vector<TChange> changes;

    ListModelTest() {
        list.on_change = [this](TListItem* item, TItemChange change) {
            changes.push_back({item, change});
        };
    }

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
        EXPECT_THAT(tags(), ElementsAre("7", "3", "9", "8", "6", "2", "4", "10", "5", "1"));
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
    changes.clear();
    observer.events.clear();

    list.set_marked(b, true);
    list.set_marked(b, true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, &b);
    EXPECT_EQ(changes[0].change, TItemChange::state);
    EXPECT_THAT(observer.events, ElementsAre("mark 0"));
    EXPECT_EQ(list.marked_count(), 1);

    list.set_marked(b, false);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(list.marked_count(), 0);
}

TEST_F(ListModelTest, CaptionChangesRaiseTheNotificationAsText) {
    TListItem& a = list.add();
    list.set_caption(a, "Mo.");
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
    list.set_marked(*rows[3], true);
    list.set_marked(*rows[1], true);
    list.set_marked(*rows[4], true);

    std::vector<std::string> found;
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
    list.set_observer(&observer);
    changes.clear();

    static std::vector<int32_t> parameters;
    parameters.clear();
    list.sort(
        [](const TListItem& x, const TListItem& y, int32_t p) {
            parameters.push_back(p);
            return p * x.sub_item(0).compare(y.sub_item(0));
        },
        7);
    EXPECT_THAT(tags(), ElementsAre("1", "1", "2", "2"));
    EXPECT_EQ(&list.item(0), &b);
    EXPECT_EQ(&list.item(1), &c);
    EXPECT_EQ(&list.item(2), &a);
    EXPECT_EQ(&list.item(3), &d);
    EXPECT_TRUE(list.item(0).marked());
    EXPECT_FALSE(list.item(1).marked());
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
    EXPECT_THAT(observer.events, ElementsAre("marks"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].change, TItemChange::state);
    EXPECT_EQ(list.marked_count(), 3);

    // Nothing changed, nothing said.
    observer.events.clear();
    changes.clear();
    list.begin_update();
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

TEST_F(ListModelTest, ColumnClicksReachTheirHandlerWithTheColumn) {
    std::vector<int> clicks;
    list.on_column_click = [&](int column) { clicks.push_back(column); };
    list.click_column(4);
    list.click_column(0);
    EXPECT_THAT(clicks, ElementsAre(4, 0));
}

}  // namespace
}  // namespace tvl
