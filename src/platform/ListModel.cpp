// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListModel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tvl {

// A block of rows: the list it belongs to, then the rows, made as they are added.
struct TListModel::TBlock {
    const TListModel* list;
};

namespace {

constexpr size_t kRowsAt = std::max(sizeof(void*), alignof(TListItem));

constexpr size_t kInlineKey = 2 * sizeof(uint64_t);

}  // namespace

namespace {

constexpr size_t kHugePage = 2 * 1024 * 1024;

// What the mappings below hold now: the heap's own counts do not see them.
std::atomic<size_t> mapped_bytes{0};

#if defined(__linux__)
void unmap(void* memory, size_t bytes) {
    ::munmap(memory, bytes);
    mapped_bytes -= bytes;
}

// A mapping of bytes (a multiple of kHugePage) aligned to kHugePage, in huge pages if asked,
// and its pages made at once if asked.
void* map_aligned(size_t bytes, bool huge, bool populate) {
    const size_t span = bytes + kHugePage;
    void* mapped =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Only the aligned part of the mapping is kept.
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const uintptr_t tail = start + span - (aligned + bytes); tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    }
    if (huge) {
        // Only advice: without huge pages the memory is used as it is.
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    }
#ifdef MADV_POPULATE_WRITE
    if (populate) {
        // All pages at once, in huge pages where they come: one call instead of a fault for
        // every 4 KB where they do not. Where the system cannot, they come as they are used.
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_POPULATE_WRITE);
    }
#endif
    mapped_bytes += bytes;
    return reinterpret_cast<void*>(aligned);
}
#endif

constexpr size_t whole_huge_pages(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

size_t list_memory_mapped() {
    return mapped_bytes;
}

void* allocate_list_memory(size_t bytes) {
#if defined(__linux__)
    if (bytes >= kHugePage) {
        return map_aligned(whole_huge_pages(bytes), true, false);
    }
#endif
    return ::operator new(bytes);
}

void free_list_memory(void* memory, size_t bytes) {
#if defined(__linux__)
    if (bytes >= kHugePage) {
        unmap(memory, whole_huge_pages(bytes));
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(memory);
}

// A block's memory, aligned to its size, in huge pages where asked and the system gives them: a
// long list's rows then cost a few page faults instead of one every 4 KB. On Linux mapped by
// itself, so that it goes back to the system whole when freed.
void* TListModel::allocate_block(bool huge, bool zeroed) {
    static_assert(kBlockBytes == kHugePage);
#if defined(__linux__)
    (void)zeroed;  // a fresh mapping is
    // A long list fills its blocks whole, one after the other.
    return map_aligned(kBlockBytes, huge, huge);
#else
    (void)huge;
    void* block = ::operator new (kBlockBytes, std::align_val_t{kBlockBytes});
    if (zeroed) {
        std::memset(block, 0, kBlockBytes);
    }
    return block;
#endif
}

// The clock places zeroed, in a block of their own that goes back whole: a long load's times
// take places all over the table, in huge pages then; a few rows touch only the pages of their
// own places.
void TListModel::make_clock_ids() {
    static_assert(kClockPlaces * sizeof(uint32_t) <= kBlockBytes);
    clock_ids_.reset(static_cast<uint32_t*>(allocate_block(huge_blocks_, true)));
}

void TListModel::TBlockFree::operator()(void* block) const {
    static_assert(std::is_trivially_destructible_v<TListItem>);
#if defined(__linux__)
    unmap(block, kBlockBytes);
#else
    ::operator delete (block, std::align_val_t{kBlockBytes});
#endif
}

namespace {

constexpr size_t block_rows(size_t block_bytes) {
    return (block_bytes - kRowsAt) / sizeof(TListItem);
}

}  // namespace

const std::string& TListItem::text(size_t column) const {
    const uintptr_t block =
        reinterpret_cast<uintptr_t>(this) & ~(uintptr_t{TListModel::kBlockBytes} - 1);
    return reinterpret_cast<const TListModel::TBlock*>(block)->list->text(texts_[column]);
}

const std::string& TListItem::sub_item(size_t k) const {
    static const std::string kNone;
    return k < kMaxSubItems ? text(k + 1) : kNone;
}

TListModel::TListModel(const TCollation& collation) : collation_(collation) {
    clear();
}

TListItem& TListModel::row(uint32_t ordinal) const {
    constexpr size_t rows = block_rows(kBlockBytes);
    auto* bytes = reinterpret_cast<std::byte*>(blocks_[ordinal / rows].get());
    return *std::launder(reinterpret_cast<TListItem*>(bytes + kRowsAt) + ordinal % rows);
}

// Has to run before the rows are touched. Within an update only the first call reaches the
// observer; the list_reset that answers it comes from end_update.
void TListModel::structure_changing() {
    if (updating_ > 0) {
        if (!reset_pending_ && observer_ != nullptr) {
            observer_->list_about_to_reset();
        }
        reset_pending_ = true;
    } else if (observer_ != nullptr) {
        observer_->list_about_to_reset();
    }
}

void TListModel::structure_changed() {
    if (updating_ == 0 && observer_ != nullptr) {
        observer_->list_reset();
    }
}

// Within an update the item is forgotten: end_update makes one call with a null item for all
// changes.
void TListModel::changed(TListItem* item, TItemChange change) {
    if (updating_ > 0) {
        change_pending_ = true;
    } else if (on_change) {
        on_change(item, change);
    }
}

namespace {

template <typename Word>
uint64_t load(const char* bytes) {
    Word word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace

// A text longer than the two words, by a hash of its bytes and its first word; its own call,
// so that the short texts' keys stay in registers.
TListModel::TTextSlot TListModel::long_key_of(std::string_view text) {
    TTextSlot key;
    const char* p = text.data();
    const size_t n = text.size();
    key.length = static_cast<uint32_t>(n);
    uint64_t hash = 0x243F6A8885A308D3ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        hash = (hash ^ load<uint64_t>(p + i)) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    key.low = (hash ^ load<uint64_t>(p + n - 8)) * 0xBF58476D1CE4E5B9ULL;
    key.high = load<uint64_t>(p);
    return key;
}

// A short text in two words by loads of a fixed size, which overlap where the text is shorter:
// given the length, they still hold every byte once.
inline TListModel::TTextSlot TListModel::key_of(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    if (n > kInlineKey) {
        return long_key_of(text);
    }
    TTextSlot key;
    key.length = static_cast<uint32_t>(n);
    if (n >= 8) {
        key.low = load<uint64_t>(p);
        key.high = load<uint64_t>(p + n - 8);
    } else if (n >= 4) {
        key.low = load<uint32_t>(p) | load<uint32_t>(p + n - 4) << 32;
    } else if (n > 0) {
        key.low = load<uint8_t>(p) | load<uint8_t>(p + n / 2) << 8 | load<uint8_t>(p + n - 1) << 16;
    }
    return key;
}

size_t TListModel::slot_of(const TTextSlot& key) {
    uint64_t hash =
        key.low * 0x9E3779B97F4A7C15ULL ^ (key.high + key.length) * 0xC2B2AE3D27D4EB4FULL;
    hash ^= hash >> 32;
    return static_cast<size_t>(hash * 0x94D049BB133111EBULL >> 20);
}

// The reading of a clock text, hours * 3600 + minutes * 60 + seconds, or kClockPlaces when
// the text is none: eight bytes, digits but at 2 and 5, which hold the same byte; minutes and
// seconds below 60. With the separator fixed, the reading tells the text.
inline uint32_t TListModel::clock_reading(std::string_view text) {
    if (text.size() != 8 || text[2] != text[5]) {
        return kClockPlaces;
    }
    if constexpr (std::endian::native == std::endian::little) {
        // All eight bytes in one word, byte k at bits 8k: the six digits tested and read
        // together.
        constexpr uint64_t kDigits = 0xFFFF00FFFF00FFFFULL;  // bytes 0, 1, 3, 4, 6 and 7
        constexpr uint64_t kHigh = 0xF0F000F0F000F0F0ULL;
        constexpr uint64_t kZeros = 0x3030003030003030ULL;  // '0' at every digit
        const uint64_t bytes = load<uint64_t>(text.data()) & kDigits;
        // A digit's high half is 3, and its low half plus 6 stays below 16.
        if ((bytes & kHigh) != kZeros || ((bytes + 0x0606000606000606ULL) & kHigh) != kZeros) {
            return kClockPlaces;
        }
        const uint64_t digits = bytes - kZeros;
        if (((digits >> 24) & 0xFF) > 5 || ((digits >> 48) & 0xFF) > 5) {
            return kClockPlaces;
        }
        // Byte k becomes ten times digit k and digit k + 1: no byte carries over.
        const uint64_t pairs = digits * 10 + (digits >> 8);
        return static_cast<uint32_t>(pairs & 0xFF) * 3600 +
               static_cast<uint32_t>((pairs >> 24) & 0xFF) * 60 +
               static_cast<uint32_t>((pairs >> 48) & 0xFF);
    }
    uint32_t digits[6];
    constexpr size_t kAt[6] = {0, 1, 3, 4, 6, 7};
    uint32_t bad = 0;
    for (size_t k = 0; k < 6; ++k) {
        digits[k] = static_cast<uint32_t>(static_cast<unsigned char>(text[kAt[k]])) - '0';
        bad |= digits[k] > 9 ? 1U : 0U;
    }
    if (bad != 0 || digits[2] > 5 || digits[4] > 5) {
        return kClockPlaces;
    }
    return (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60 +
           digits[4] * 10 + digits[5];
}

// The clock text's place, or kClockPlaces when it goes through the index. The first clock text
// fixes the separator.
inline uint32_t TListModel::clock_place(std::string_view text) {
    const uint32_t reading = clock_reading(text);
    if (reading == kClockPlaces) {
        return reading;
    }
    const int separator = static_cast<unsigned char>(text[2]);
    if (clock_separator_ < 0) {
        clock_separator_ = separator;
    }
    return separator == clock_separator_ ? reading : kClockPlaces;
}

uint32_t TListModel::stored_text(std::string_view text) {
    if (text_count_ % kTextBlock == 0) {
        text_blocks_.push_back(std::make_unique<std::string[]>(kTextBlock));
    }
    const uint32_t id = text_count_++;
    text_blocks_[id / kTextBlock][id % kTextBlock].assign(text);
    return id;
}

uint32_t TListModel::text_id(std::string_view text, const TTextSlot& key, size_t column) {
    if (!text.empty()) {
        if (text_index_.empty()) {
            build_text_index();
        }
        if (const uint32_t place = clock_place(text); place != kClockPlaces) {
            return clock_text_id(text, place);
        }
    }
    return indexed_text_id(text, key, column);
}

uint32_t TListModel::clock_text_id(std::string_view text, uint32_t place) {
    if (!clock_ids_) {
        make_clock_ids();
    }
    uint32_t& id = clock_ids_[place];
    if (id == 0) {
        id = stored_text(text);
    }
    return id;
}

// The column's last two texts are asked for first, and inline: a log has runs of the same day
// and date, and its comments take turns.
inline uint32_t TListModel::indexed_text_id(std::string_view text, const TTextSlot& key,
                                            size_t column) {
    TRecentTexts& recent = last_text_[column];
    const auto same = [&](const TTextSlot& slot) {
        return slot.same_key(key) && (key.length <= kInlineKey || this->text(slot.id) == text);
    };
    if (same(recent[0])) {
        return recent[0].id;
    }
    if (same(recent[1])) {
        std::swap(recent[0], recent[1]);
        return recent[0].id;
    }
    return looked_up_text_id(text, key, column);
}

uint32_t TListModel::looked_up_text_id(std::string_view text, const TTextSlot& key, size_t column) {
    TRecentTexts& recent = last_text_[column];
    recent[1] = recent[0];
    TTextSlot& last = recent[0];
    if (text.empty()) {
        last = TTextSlot{};
        return 0;
    }
    const size_t mask = text_index_.size() - 1;
    size_t i = slot_of(key) & mask;
    for (; text_index_[i].id != 0; i = (i + 1) & mask) {
        const TTextSlot& slot = text_index_[i];
        if (slot.same_key(key) && (key.length <= kInlineKey || this->text(slot.id) == text)) {
            last = slot;
            return slot.id;
        }
    }
    last = key;
    last.id = stored_text(text);
    text_index_[i] = last;
    ++hashed_count_;
    // At most seven slots in ten taken: the probes stay short.
    if (10 * static_cast<size_t>(hashed_count_) > 7 * text_index_.size()) {
        grow_text_index();
    }
    return last.id;
}

// The index and the clock places built again from the texts, after an update gave them back.
void TListModel::build_text_index() {
    std::vector<TTextSlot> hashed;
    for (uint32_t id = 1; id < text_count_; ++id) {
        const std::string& stored = text(id);
        if (const uint32_t place = clock_place(stored); place != kClockPlaces) {
            if (!clock_ids_) {
                make_clock_ids();
            }
            clock_ids_[place] = id;
        } else {
            TTextSlot entry = key_of(stored);
            entry.id = id;
            hashed.push_back(entry);
        }
    }
    hashed_count_ = static_cast<uint32_t>(hashed.size());
    grow_text_index();
    const size_t mask = text_index_.size() - 1;
    for (const TTextSlot& entry : hashed) {
        size_t i = slot_of(entry) & mask;
        while (text_index_[i].id != 0) {
            i = (i + 1) & mask;
        }
        text_index_[i] = entry;
    }
}

// Room for three times the indexed texts and more, filled from the old index.
void TListModel::grow_text_index() {
    size_t capacity = 64;
    while (capacity < 3 * static_cast<size_t>(hashed_count_)) {
        capacity *= 2;
    }
    std::vector<TTextSlot> old = std::exchange(text_index_, std::vector<TTextSlot>(capacity));
    for (const TTextSlot& entry : old) {
        if (entry.id != 0) {
            size_t i = slot_of(entry) & (capacity - 1);
            while (text_index_[i].id != 0) {
                i = (i + 1) & (capacity - 1);
            }
            text_index_[i] = entry;
        }
    }
}

void TListModel::caption_changed() {
    if (sort_by_caption) {
        captions_unsorted_ = true;
        if (updating_ == 0) {
            ensure_sorted();
        }
    }
}

TListItem& TListModel::new_row() {
    if (rows_ >= static_cast<size_t>(kMaxRows)) {
        throw std::length_error("the list holds no further row");
    }
    constexpr size_t rows = block_rows(kBlockBytes);
    if (rows_ == blocks_.size() * rows) {
        void* memory = allocate_block(huge_blocks_ || !blocks_.empty(), false);
        blocks_.emplace_back(new (memory) TBlock{this});
    }
    auto* bytes = reinterpret_cast<std::byte*>(blocks_.back().get());
    // It stays at the end until its caption places it, so equal captions keep their order.
    TListItem& item = *new (bytes + kRowsAt + rows_ % rows * sizeof(TListItem)) TListItem();
    item.set_index(order_.size());
    order_.push_back(static_cast<uint32_t>(rows_));
    ++rows_;
    return item;
}

uint32_t TListModel::caption_place(uint32_t id) const {
    if (id != last_caption_ || captions_.empty()) {
        const auto [it, added] =
            caption_places_.try_emplace(id, static_cast<uint32_t>(captions_.size()));
        if (added) {
            captions_.push_back(id);
            caption_rows_.push_back(0);
        }
        last_caption_ = id;
        last_caption_place_ = it->second;
    }
    return last_caption_place_;
}

TListItem& TListModel::add() {
    structure_changing();
    TListItem& item = new_row();
    ++caption_rows_[caption_place(0)];
    structure_changed();
    return item;
}

void TListModel::add_rows(std::span<const TRowTexts> rows) {
    if (rows.empty()) {
        return;
    }
    if (rows_ + rows.size() > static_cast<size_t>(kMaxRows)) {
        throw std::length_error("the list holds no further row");
    }
    if (text_index_.empty()) {
        build_text_index();
    }
    structure_changing();
    // The rows of each caption counted a run at a time.
    uint32_t run_caption = 0;
    size_t run = 0;
    // Each text is looked at once: a clock text by its reading, any other by its key.
    for (const TRowTexts& texts : rows) {
        TListItem& item = new_row();
        for (size_t k = 0; k < texts.size(); ++k) {
            const std::string_view text = texts[k];
            const uint32_t place = clock_place(text);
            item.texts_[k] = place != kClockPlaces ? clock_text_id(text, place)
                                                   : indexed_text_id(text, key_of(text), k);
        }
        item.sub_item_count_ = TListItem::kMaxSubItems;
        if (item.texts_[0] != run_caption && run > 0) {
            caption_rows_[caption_place(run_caption)] += run;
            run = 0;
        }
        run_caption = item.texts_[0];
        ++run;
    }
    caption_rows_[caption_place(run_caption)] += run;
    caption_changed();
    structure_changed();
    changed(nullptr, TItemChange::text);
}

void TListModel::set_caption(TListItem& item, std::string_view caption) {
    structure_changing();
    --caption_rows_[caption_place(item.texts_[0])];
    item.texts_[0] = text_id(caption, key_of(caption), 0);
    ++caption_rows_[caption_place(item.texts_[0])];
    caption_changed();
    structure_changed();
    changed(&item, TItemChange::text);
}

void TListModel::append_sub_item(TListItem& item, std::string_view text) {
    if (item.sub_item_count_ == TListItem::kMaxSubItems) {
        throw std::length_error("the list has no further column");
    }
    structure_changing();
    const uint32_t count = item.sub_item_count_;
    item.texts_[count + 1] = text_id(text, key_of(text), count + 1);
    item.sub_item_count_ = (count + 1) & 7U;
    structure_changed();
}

void TListModel::reserve(size_t rows) {
    order_.reserve(std::min(rows, static_cast<size_t>(kMaxRows)));
    huge_blocks_ = huge_blocks_ || rows > block_rows(kBlockBytes);
}

void TListModel::clear() {
    structure_changing();
    // Given back, not kept for the next load: the list may stay empty for weeks.
    order_ = decltype(order_)();
    blocks_ = decltype(blocks_)();
    rows_ = 0;
    text_blocks_ = decltype(text_blocks_)();
    text_blocks_.push_back(std::make_unique<std::string[]>(kTextBlock));
    text_count_ = 1;  // the empty text, 0
    text_index_ = decltype(text_index_)();
    hashed_count_ = 0;
    clock_ids_.reset();
    clock_separator_ = -1;
    last_text_ = {};
    caption_keys_ = decltype(caption_keys_)();
    captions_ = decltype(captions_)();
    caption_rows_ = decltype(caption_rows_)();
    caption_places_ = decltype(caption_places_)();
    marked_count_ = 0;
    captions_unsorted_ = false;
    in_added_order_ = true;
    huge_blocks_ = false;
    visible_pending_ = nullptr;
    structure_changed();
}

TListItem& TListModel::item(int index) const {
    ensure_sorted();
    if (index < 0 || index >= count()) {
        throw std::out_of_range("no row " + std::to_string(index));
    }
    return row(order_[static_cast<size_t>(index)]);
}

void TListModel::set_marked(TListItem& item, bool marked) {
    if (item.marked() == marked) {
        return;
    }
    item.marked_ = marked ? 1 : 0;
    marked_count_ += marked ? 1 : -1;
    if (updating_ > 0) {
        marks_pending_ = true;
    } else if (observer_ != nullptr) {
        ensure_sorted();
        observer_->item_mark_changed(item.index());
    }
    changed(&item, TItemChange::state);
}

TListItem* TListModel::first_marked() const {
    if (marked_count_ == 0) {
        return nullptr;
    }
    ensure_sorted();
    for (const uint32_t ordinal : order_) {
        TListItem& item = row(ordinal);
        if (item.marked()) {
            return &item;
        }
    }
    return nullptr;
}

TListItem* TListModel::next_marked(const TListItem& item) const {
    ensure_sorted();
    for (size_t i = static_cast<size_t>(item.index()) + 1; i < order_.size(); ++i) {
        TListItem& next = row(order_[i]);
        if (next.marked()) {
            return &next;
        }
    }
    return nullptr;
}

void TListModel::sort(TListCompare compare, int32_t parameter) {
    sort_with(compare, parameter);
}

void TListModel::sort_by_rank(const std::vector<uint32_t>& ranks, uint32_t rank_count) {
    // Refused before the view hears of a sort, so that it is never left waiting for its end.
    if (ranks.size() != order_.size()) {
        throw std::invalid_argument("one rank a row");
    }
    std::vector<size_t> counts(static_cast<size_t>(rank_count) + 1, 0);
    for (const uint32_t rank : ranks) {
        if (rank >= rank_count) {
            throw std::out_of_range("rank " + std::to_string(rank) + " of " +
                                    std::to_string(rank_count));
        }
        ++counts[rank + 1];
    }
    const bool whole = begin_sort();
    reorder_by_rank([&](size_t i, const TListItem&) { return ranks[i]; }, std::move(counts));
    end_sort(whole, true);
}

// A pending caption sort is done first, as it would otherwise run later and undo the new order.
// The result tells end_sort whether the observer was promised a reorder; within an update a reset
// is announced instead.
bool TListModel::begin_sort() {
    ensure_sorted();
    const bool whole = updating_ == 0 && observer_ != nullptr;
    if (whole) {
        observer_->list_about_to_reorder();
    } else {
        structure_changing();
    }
    return whole;
}

void TListModel::end_sort(bool whole, bool numbered) {
    in_added_order_ = false;
    if (!numbered) {
        renumber();
    }
    if (whole) {
        observer_->list_reordered();
    }
}

// A counting sort by rank: stable, and one pass over the rows instead of a comparison sort
// that reaches into two rows for every comparison. The rows learn their places in the same
// pass, which meets them in their old order: for rows added in order, one after the other in
// memory, and then the order is written in place.
template <typename Visit>
void TListModel::for_each_added(Visit visit) const {
    constexpr size_t per_block = block_rows(kBlockBytes);
    for (size_t block = 0, ordinal = 0; ordinal < rows_; ++block) {
        auto* bytes = reinterpret_cast<std::byte*>(blocks_[block].get());
        TListItem* rows = std::launder(reinterpret_cast<TListItem*>(bytes + kRowsAt));
        const size_t end = std::min(rows_, ordinal + per_block);
        for (; ordinal < end; ++ordinal, ++rows) {
            visit(*rows, static_cast<uint32_t>(ordinal));
        }
    }
}

template <typename RankOf>
void TListModel::reorder_by_rank(RankOf rank_of, std::vector<size_t> counts) const {
    std::vector<size_t>& starts = counts;
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    if (in_added_order_) {
        for_each_added([&](TListItem& item, uint32_t ordinal) {
            const size_t place = starts[rank_of(ordinal, item)]++;
            order_[place] = ordinal;
            item.set_index(place);
        });
    } else {
        TOrder sorted(order_.size());
        for (size_t i = 0; i < order_.size(); ++i) {
            const uint32_t ordinal = order_[i];
            TListItem& item = row(ordinal);
            const size_t place = starts[rank_of(i, item)]++;
            sorted[place] = ordinal;
            item.set_index(place);
        }
        order_.swap(sorted);
    }
    in_added_order_ = false;
}

void TListModel::ensure_sorted() const {
    if (!captions_unsorted_) {
        return;
    }
    captions_unsorted_ = false;
    // Counts that do not add up, after an addition or a caption that failed halfway, are
    // counted again.
    if (std::accumulate(caption_rows_.begin(), caption_rows_.end(), size_t{0}) != rows_) {
        captions_.clear();
        caption_rows_.clear();
        caption_places_.clear();
        for (const uint32_t ordinal : order_) {
            ++caption_rows_[caption_place(row(ordinal).texts_[0])];
        }
    }
    // Rank the distinct captions once by their keys, equal keys sharing a rank.
    const std::vector<uint32_t>& captions = captions_;
    std::vector<const std::string*> keys(captions.size());
    for (size_t k = 0; k < captions.size(); ++k) {
        auto [it, added] = caption_keys_.try_emplace(captions[k]);
        if (added) {
            it->second = collation_.sort_key(text(captions[k]));
        }
        keys[k] = &it->second;
    }
    std::vector<uint32_t> by_key(captions.size());
    std::iota(by_key.begin(), by_key.end(), 0U);
    std::sort(by_key.begin(), by_key.end(),
              [&](uint32_t a, uint32_t b) { return *keys[a] < *keys[b]; });
    std::vector<uint32_t> rank_of(captions.size(), 0);
    std::vector<size_t> counts(captions.size() + 1, 0);
    for (size_t rank = 0, k = 0; k < by_key.size(); ++k) {
        if (k > 0 && *keys[by_key[k]] != *keys[by_key[k - 1]]) {
            rank = k;
        }
        rank_of[by_key[k]] = static_cast<uint32_t>(rank);
        counts[rank + 1] += caption_rows_[by_key[k]];
    }
    reorder_by_rank(
        [&](size_t, const TListItem& item) { return rank_of[caption_place(item.texts_[0])]; },
        std::move(counts));
}

void TListModel::renumber() const {
    for (size_t i = 0; i < order_.size(); ++i) {
        row(order_[i]).set_index(i);
    }
}

void TListModel::begin_update() {
    ++updating_;
}

void TListModel::end_update() {
    if (updating_ == 0 || --updating_ > 0) {
        return;
    }
    // The rows are in; the index would only hold memory while they are shown.
    text_index_ = decltype(text_index_)();
    clock_ids_.reset();
    ensure_sorted();
    const bool reset = std::exchange(reset_pending_, false);
    const bool marks = std::exchange(marks_pending_, false);
    const bool change = std::exchange(change_pending_, false);
    const TListItem* visible = std::exchange(visible_pending_, nullptr);
    if (observer_ != nullptr) {
        if (reset) {
            observer_->list_reset();
        } else if (marks) {
            observer_->marks_changed();
        }
        if (visible != nullptr) {
            observer_->item_make_visible(visible->index());
        }
    }
    if (change && on_change) {
        on_change(nullptr, marks ? TItemChange::state : TItemChange::text);
    }
}

void TListModel::make_visible(const TListItem& item) {
    if (updating_ > 0) {
        visible_pending_ = &item;
        return;
    }
    ensure_sorted();
    if (observer_ != nullptr) {
        observer_->item_make_visible(item.index());
    }
}

void TListModel::click_column(int column) {
    if (on_column_click) {
        on_column_click(column);
    }
}

}  // namespace tvl
