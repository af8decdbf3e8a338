// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Collation.h"

namespace tvl {

// Memory of the list's long arrays: from a huge page's size on, mapped by itself and in huge
// pages where the system gives them (Linux), so that filling it costs a few page faults
// instead of one every 4 KB; below that, or elsewhere, from the heap.
void* allocate_list_memory(size_t bytes);
void free_list_memory(void* memory, size_t bytes);
// The bytes of every list now mapped by themselves, outside the heap.
size_t list_memory_mapped();

template <typename T>
struct TListAllocator {
    using value_type = T;
    TListAllocator() = default;
    template <typename U>
    explicit TListAllocator(const TListAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocate_list_memory(n * sizeof(T))); }
    void deallocate(T* memory, size_t n) { free_list_memory(memory, n * sizeof(T)); }
    friend bool operator==(const TListAllocator&, const TListAllocator&) { return true; }
};

// What changed about a row, as the change notification tells it.
enum class TItemChange { text, image, state };

class TListModel;

// One row of the list: a caption, its sub-items and the marked state. A row keeps its identity
// (and its address) while the list is sorted, until the list is cleared.
//
// A row holds only numbers: each of its texts is kept once by the list, however many rows show
// it (a log repeats its days, dates, times and comments), and the row names it by number.
class TListItem {
public:
    // The report list has six columns: the caption and five sub-items.
    static constexpr size_t kMaxSubItems = 5;

    const std::string& caption() const { return text(0); }
    // Sub-item k, 0-based; an empty text where the row has fewer.
    const std::string& sub_item(size_t k) const;
    size_t sub_item_count() const { return sub_item_count_; }
    bool marked() const { return marked_ != 0; }
    // The row's place from the top in the current order.
    int index() const { return static_cast<int>(index_); }
    // The number of the text in column (0 the caption, k the sub-item k - 1): rows whose texts
    // are equal byte for byte have the same number, until the list is cleared. An absent
    // sub-item has the empty text's.
    uint32_t text_id(size_t column) const { return texts_[column]; }

private:
    friend class TListModel;
    const std::string& text(size_t column) const;
    void set_index(size_t index) { index_ = static_cast<uint32_t>(index) & ((1U << 28) - 1); }

    std::array<uint32_t, kMaxSubItems + 1> texts_{};
    uint32_t index_ : 28 = 0;
    uint32_t sub_item_count_ : 3 = 0;
    uint32_t marked_ : 1 = 0;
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

    // The most rows a list holds.
    static constexpr int kMaxRows = (1 << 28) - 1;  // the most a row's index holds

    // A new row at the end, without caption or sub-items. Raises std::length_error past
    // kMaxRows.
    TListItem& add();
    // The texts of a row with its caption and every sub-item.
    using TRowTexts = std::array<std::string_view, TListItem::kMaxSubItems + 1>;
    // New rows at the end, as add(), set_caption and append_sub_item for each further text
    // would make them, with one reset and the change notification once, without a row. For
    // long lists: the next rows' texts are looked up while the current row's are stored.
    void add_rows(std::span<const TRowTexts> rows);
    void set_caption(TListItem& item, std::string_view caption);
    // Raises std::length_error past the last column.
    void append_sub_item(TListItem& item, std::string_view text);
    // Room for that many rows in all, taken at once: a long load then moves no storage while it
    // grows. Room that no row takes stays untouched, and costs no memory.
    void reserve(size_t rows);
    // Removes every row and gives back the room they took. No change notification.
    void clear();

    int count() const { return static_cast<int>(order_.size()); }
    TListItem& item(int index) const;

    // The distinct texts of the rows, by the numbers TListItem::text_id gives; 0 is the empty
    // text. A sort reads each of them once instead of once a row.
    size_t text_count() const { return text_count_; }
    const std::string& text(uint32_t id) const {
        return text_blocks_[id / kTextBlock][id % kTextBlock];
    }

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
    // The same with a comparison the compiler can see through.
    template <typename Compare>
    void sort_with(Compare compare, int32_t parameter) {
        const bool whole = begin_sort();
        std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
            return compare(row(a), row(b), parameter) < 0;
        });
        end_sort(whole);
    }
    // Sorts every row by rank, ranks[i] being that of the row shown at i now, the lowest first;
    // rows of equal rank keep their order. Every rank is below rank_count. For long lists: one
    // pass over the rows and no comparison.
    void sort_by_rank(const std::vector<uint32_t>& ranks, uint32_t rank_count);

    // Changes between these two reach the view and the change notification once, at the end.
    // Updates nest; the outermost end counts.
    void begin_update();
    void end_update();

    // What the view calls when the user clicks a header.
    void click_column(int column);

private:
    friend class TListItem;
    struct TBlock;
    struct TBlockFree {
        void operator()(void* block) const;
    };
    // A text as the index compares it, and its number: up to 16 bytes by the bytes themselves,
    // so that the texts of a log (times, dates, days) are found without reading the stored text;
    // a longer one by a hash of its bytes, checked against the stored text. Number 0, the empty
    // text, is never looked up, so it marks a free slot.
    struct TTextSlot {
        uint64_t low = 0;
        uint64_t high = 0;
        uint32_t length = 0;
        uint32_t id = 0;
        bool same_key(const TTextSlot& other) const {
            return low == other.low && high == other.high && length == other.length;
        }
    };

    void structure_changing();
    void structure_changed();
    void changed(TListItem* item, TItemChange change);
    bool begin_sort();
    // numbered: the rows already know their new places.
    void end_sort(bool whole, bool numbered = false);
    TListItem& row(uint32_t ordinal) const;
    TListItem& new_row();
    static void* allocate_block(bool huge, bool zeroed);
    void make_clock_ids();
    static TTextSlot key_of(std::string_view text);
    static TTextSlot long_key_of(std::string_view text);
    static size_t slot_of(const TTextSlot& key);
    uint32_t text_id(std::string_view text, const TTextSlot& key, size_t column);
    // A clock text's number by its place; the index built.
    uint32_t clock_text_id(std::string_view text, uint32_t place);
    // Any other text's number through the index, which is built.
    uint32_t indexed_text_id(std::string_view text, const TTextSlot& key, size_t column);
    uint32_t looked_up_text_id(std::string_view text, const TTextSlot& key, size_t column);
    uint32_t stored_text(std::string_view text);
    static uint32_t clock_reading(std::string_view text);
    uint32_t clock_place(std::string_view text);
    void build_text_index();
    void grow_text_index();
    void caption_changed();
    // Inside an update the caption sort waits until the order is next needed.
    void ensure_sorted() const;
    // Every row with its number, in the order they were added, block by block.
    template <typename Visit>
    void for_each_added(Visit visit) const;
    // A stable counting sort of the rows by rank_of(place now, row), counts[r + 1]
    // holding how many rows have rank r; each row learns its new place on the way.
    template <typename RankOf>
    void reorder_by_rank(RankOf rank_of, std::vector<size_t> counts) const;
    void renumber() const;

    const TCollation& collation_;
    TListObserver* observer_ = nullptr;
    // The rows in blocks that never move, so a row's address holds until the list is cleared.
    // Each block starts at a multiple of its size, where its list is named: a row finds its
    // texts from its own address, with no pointer of its own.
    static constexpr size_t kBlockBytes = 2 * 1024 * 1024;  // a huge page
    std::vector<std::unique_ptr<TBlock, TBlockFree>> blocks_;
    size_t rows_ = 0;
    // The rows' numbers (by when they were added) in display order.
    using TOrder = std::vector<uint32_t, TListAllocator<uint32_t>>;
    mutable TOrder order_;
    int marked_count_ = 0;

    // Every distinct text once, in blocks that never move, so the rows' texts can be handed out
    // by reference.
    static constexpr uint32_t kTextBlock = 256;
    std::vector<std::unique_ptr<std::string[]>> text_blocks_;
    uint32_t text_count_ = 0;
    // Text to number while rows are added: open addressing over the texts' bytes. It is given
    // back when an update ends (a load is one) and built again when rows are next added.
    std::vector<TTextSlot> text_index_;
    uint32_t hashed_count_ = 0;
    // Texts of the form "hh?mm?ss" with one separator byte: a log's times. They are found by
    // their reading instead of through the index, where a hash would scatter them: a log's
    // times come in runs that lie side by side here. The separator is the first such text's,
    // until the list is cleared; a text with another one goes through the index. Given back
    // and built again as the index is.
    static constexpr uint32_t kClockPlaces = 100 * 60 * 60;
    std::unique_ptr<uint32_t[], TBlockFree> clock_ids_;
    int clock_separator_ = -1;
    // The two texts each column had last, the latest first.
    using TRecentTexts = std::array<TTextSlot, 2>;
    std::array<TRecentTexts, TListItem::kMaxSubItems + 1> last_text_{};
    // The captions' collation keys by text number, each keyed once.
    mutable std::unordered_map<uint32_t, std::string> caption_keys_;
    // The distinct captions in the order first met, their places there and how many rows have
    // each, kept as rows come and captions change: the caption sort need not count them. Rows
    // come in runs of the same caption.
    uint32_t caption_place(uint32_t id) const;
    mutable std::vector<uint32_t> captions_;
    mutable std::vector<size_t> caption_rows_;
    mutable std::unordered_map<uint32_t, uint32_t> caption_places_;
    mutable uint32_t last_caption_ = 0;
    mutable uint32_t last_caption_place_ = 0;

    int updating_ = 0;
    bool reset_pending_ = false;
    bool marks_pending_ = false;
    bool change_pending_ = false;
    const TListItem* visible_pending_ = nullptr;
    mutable bool captions_unsorted_ = false;
    // A long list is coming (reserve): its first block, too, in huge pages.
    bool huge_blocks_ = false;
    // The rows are shown in the order they were added: order_[i] is i.
    mutable bool in_added_order_ = true;
};

}  // namespace tvl
