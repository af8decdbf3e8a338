// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Collation.h"

namespace tvl {

// What changed about a row, as the change notification tells it.
enum class TItemChange { text, image, state };

// One row of the list: a caption, its sub-items and the marked state. A row keeps its identity
// (and its address) while the list is sorted, until the list is cleared.
class TListItem {
public:
    // The report list has six columns: the caption and five sub-items, held in the row itself.
    static constexpr size_t kMaxSubItems = 5;

    const std::string& caption() const { return caption_; }
    // Sub-item k, 0-based; an empty text where the row has fewer.
    const std::string& sub_item(size_t k) const;
    size_t sub_item_count() const { return sub_item_count_; }
    bool marked() const { return marked_; }
    // The row's place from the top in the current order.
    int index() const { return index_; }

    // Free for the owner of the list, like the system list's item data: the sort's comparison
    // reads what the caller put here.
    const void* data = nullptr;

private:
    friend class TListModel;
    // What a sort and a search read first, the caption last: a sort by a sub-item then touches
    // one cache line of each row.
    int index_ = 0;
    uint32_t caption_id_ = 0;
    uint8_t sub_item_count_ = 0;
    bool marked_ = false;
    std::array<std::string, kMaxSubItems> sub_items_;
    std::string caption_;
};

// The comparison of a sort: negative when a goes first, zero when equal, positive after.
using TListCompare = int32_t (*)(const TListItem& a, const TListItem& b, int32_t parameter);

// What a view of the list hears, so that it can follow. Between a begin_update() and its
// end_update() a view hears at most one reset or one marks_changed(), at the end.
class TListObserver {
public:
    virtual ~TListObserver() = default;
    // Rows are added, removed or reordered in ways the view learns only as a whole.
    virtual void list_about_to_reset() = 0;
    virtual void list_reset() = 0;
    // The same rows come in a new order; marks stay with their rows.
    virtual void list_about_to_reorder() = 0;
    virtual void list_reordered() = 0;
    // One row's mark.
    virtual void item_mark_changed(int index) = 0;
    // Any number of marks at once.
    virtual void marks_changed() = 0;
    // The row is to be scrolled into view, as the system list's EnsureVisible does.
    virtual void item_make_visible(int index) = 0;
};

// The report list's rows with the operations the log viewer uses, without any window: rows
// added at the end, captions that keep the list sorted while sort_by_caption is on, marks,
// the search for marked rows in display order, the sort with a comparison, and the change and
// column-click notifications. Every sort is stable: rows that compare equal keep their order.
class TListModel {
public:
    explicit TListModel(const TCollation& collation);
    TListModel(const TListModel&) = delete;
    TListModel& operator=(const TListModel&) = delete;

    // The change notification: a caption or a mark changed. Inside an update it comes once,
    // at end_update(), with no row.
    std::function<void(TListItem* item, TItemChange change)> on_change;
    // A column header was clicked: its index, 0 for the captions.
    std::function<void(int column)> on_column_click;
    void set_observer(TListObserver* observer) { observer_ = observer; }

    // While on, setting a caption sorts the whole list by caption, ascending in the
    // collation's order.
    bool sort_by_caption = true;

    // A new row at the end, without caption or sub-items.
    TListItem& add();
    void set_caption(TListItem& item, std::string caption);
    // Raises std::length_error past the last column.
    void append_sub_item(TListItem& item, std::string text);
    // Removes every row and gives back the room they took. No change notification.
    void clear();

    int count() const { return static_cast<int>(order_.size()); }
    TListItem& item(int index) const;

    void set_marked(TListItem& item, bool marked);
    int marked_count() const { return marked_count_; }
    TListItem* first_marked() const;
    // The next marked row below item in display order, or none.
    TListItem* next_marked(const TListItem& item) const;
    // Asks the view to scroll the row into view; inside an update, at its end, once the view
    // has followed the update's changes.
    void make_visible(const TListItem& item);

    // Sorts every row with compare, handing it parameter on every call.
    void sort(TListCompare compare, int32_t parameter);
    // The same with a comparison the compiler can see through, for long lists.
    template <typename Compare>
    void sort_with(Compare compare, int32_t parameter) {
        const bool whole = begin_sort();
        std::stable_sort(order_.begin(), order_.end(), [&](const TListItem* a, const TListItem* b) {
            return compare(*a, *b, parameter) < 0;
        });
        end_sort(whole);
    }

    // Changes between these two reach the view and the change notification once, at the end.
    // Updates nest; the outermost end counts.
    void begin_update();
    void end_update();

    // What the view calls when the user clicks a header.
    void click_column(int column);

private:
    void structure_changing();
    void structure_changed();
    void changed(TListItem* item, TItemChange change);
    bool begin_sort();
    void end_sort(bool whole);
    uint32_t caption_id(const std::string& caption);
    void caption_changed();
    // Inside an update the caption sort waits until the order is next needed.
    void ensure_sorted() const;
    void renumber() const;

    const TCollation& collation_;
    TListObserver* observer_ = nullptr;
    // The rows in blocks that never move, so a row's address holds until the list is cleared.
    static constexpr size_t kBlockRows = 1024;
    std::vector<std::unique_ptr<TListItem[]>> blocks_;
    size_t rows_ = 0;
    mutable std::vector<TListItem*> order_;
    int marked_count_ = 0;

    // Captions by id with their collation keys: a log has a handful of distinct captions, so
    // each is keyed once and a sort compares small numbers.
    std::unordered_map<std::string, uint32_t> caption_ids_;
    std::vector<std::string> caption_keys_;
    const std::string* last_caption_ = nullptr;
    uint32_t last_caption_id_ = 0;
    std::optional<uint32_t> empty_caption_id_;
    mutable std::vector<uint32_t> caption_ranks_;

    int updating_ = 0;
    bool reset_pending_ = false;
    bool marks_pending_ = false;
    bool change_pending_ = false;
    const TListItem* visible_pending_ = nullptr;
    mutable bool captions_unsorted_ = false;
};

}  // namespace tvl
