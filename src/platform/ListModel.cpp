// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListModel.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace tvl {

const std::string& TListItem::sub_item(size_t k) const {
    static const std::string kNone;
    return k < sub_item_count_ ? sub_items_[k] : kNone;
}

TListModel::TListModel(const TCollation& collation) : collation_(collation) {}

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

void TListModel::changed(TListItem* item, TItemChange change) {
    if (updating_ > 0) {
        change_pending_ = true;
    } else if (on_change) {
        on_change(item, change);
    }
}

uint32_t TListModel::caption_id(const std::string& caption) {
    // A log has runs of the same day; the last caption answers most look-ups.
    if (last_caption_ != nullptr && *last_caption_ == caption) {
        return last_caption_id_;
    }
    const auto [it, added] =
        caption_ids_.try_emplace(caption, static_cast<uint32_t>(caption_keys_.size()));
    if (added) {
        caption_keys_.push_back(collation_.sort_key(caption));
    }
    last_caption_ = &it->first;
    last_caption_id_ = it->second;
    return it->second;
}

void TListModel::caption_changed() {
    if (sort_by_caption) {
        captions_unsorted_ = true;
        if (updating_ == 0) {
            ensure_sorted();
        }
    }
}

TListItem& TListModel::add() {
    structure_changing();
    if (rows_ == blocks_.size() * kBlockRows) {
        blocks_.push_back(std::make_unique<TListItem[]>(kBlockRows));
    }
    TListItem& item = blocks_[rows_ / kBlockRows][rows_ % kBlockRows];
    ++rows_;
    item.index_ = static_cast<int>(order_.size());
    // It stays at the end until its caption places it, so equal captions keep their order.
    if (!empty_caption_id_) {
        empty_caption_id_ = caption_id(std::string());
    }
    item.caption_id_ = *empty_caption_id_;
    order_.push_back(&item);
    structure_changed();
    return item;
}

void TListModel::set_caption(TListItem& item, std::string caption) {
    structure_changing();
    item.caption_id_ = caption_id(caption);
    item.caption_ = std::move(caption);
    caption_changed();
    structure_changed();
    changed(&item, TItemChange::text);
}

void TListModel::append_sub_item(TListItem& item, std::string text) {
    if (item.sub_item_count_ == TListItem::kMaxSubItems) {
        throw std::length_error("the list has no further column");
    }
    structure_changing();
    item.sub_items_[item.sub_item_count_++] = std::move(text);
    structure_changed();
}

void TListModel::clear() {
    structure_changing();
    // Given back, not kept for the next load: the list may stay empty for weeks.
    order_ = decltype(order_)();
    blocks_ = decltype(blocks_)();
    rows_ = 0;
    caption_ids_ = decltype(caption_ids_)();
    caption_keys_ = decltype(caption_keys_)();
    caption_ranks_ = decltype(caption_ranks_)();
    last_caption_ = nullptr;
    empty_caption_id_.reset();
    marked_count_ = 0;
    captions_unsorted_ = false;
    visible_pending_ = nullptr;
    structure_changed();
}

TListItem& TListModel::item(int index) const {
    ensure_sorted();
    if (index < 0 || index >= count()) {
        throw std::out_of_range("no row " + std::to_string(index));
    }
    return *order_[static_cast<size_t>(index)];
}

void TListModel::set_marked(TListItem& item, bool marked) {
    if (item.marked_ == marked) {
        return;
    }
    item.marked_ = marked;
    marked_count_ += marked ? 1 : -1;
    if (updating_ > 0) {
        marks_pending_ = true;
    } else if (observer_ != nullptr) {
        ensure_sorted();
        observer_->item_mark_changed(item.index_);
    }
    changed(&item, TItemChange::state);
}

TListItem* TListModel::first_marked() const {
    if (marked_count_ == 0) {
        return nullptr;
    }
    ensure_sorted();
    for (TListItem* item : order_) {
        if (item->marked_) {
            return item;
        }
    }
    return nullptr;
}

TListItem* TListModel::next_marked(const TListItem& item) const {
    ensure_sorted();
    for (size_t i = static_cast<size_t>(item.index_) + 1; i < order_.size(); ++i) {
        if (order_[i]->marked_) {
            return order_[i];
        }
    }
    return nullptr;
}

void TListModel::sort(TListCompare compare, int32_t parameter) {
    sort_with(compare, parameter);
}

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

void TListModel::end_sort(bool whole) {
    renumber();
    if (whole) {
        observer_->list_reordered();
    }
}

void TListModel::ensure_sorted() const {
    if (!captions_unsorted_) {
        return;
    }
    captions_unsorted_ = false;
    // Rank the distinct captions once, then sort the rows by rank.
    std::vector<uint32_t> ids(caption_keys_.size());
    std::iota(ids.begin(), ids.end(), 0U);
    std::sort(ids.begin(), ids.end(),
              [&](uint32_t a, uint32_t b) { return caption_keys_[a] < caption_keys_[b]; });
    caption_ranks_.assign(ids.size(), 0);
    for (size_t rank = 0, i = 0; i < ids.size(); ++i) {
        if (i > 0 && caption_keys_[ids[i]] != caption_keys_[ids[i - 1]]) {
            rank = i;
        }
        caption_ranks_[ids[i]] = static_cast<uint32_t>(rank);
    }
    // A counting sort by rank: stable, and one pass over the rows instead of a comparison
    // sort that reaches into two rows for every comparison.
    std::vector<uint32_t> row_ranks(order_.size());
    std::vector<size_t> starts(ids.size() + 1, 0);
    for (size_t i = 0; i < order_.size(); ++i) {
        row_ranks[i] = caption_ranks_[order_[i]->caption_id_];
        ++starts[row_ranks[i] + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<TListItem*> sorted(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        sorted[starts[row_ranks[i]]++] = order_[i];
    }
    order_.swap(sorted);
    renumber();
}

void TListModel::renumber() const {
    for (size_t i = 0; i < order_.size(); ++i) {
        order_[i]->index_ = static_cast<int>(i);
    }
}

void TListModel::begin_update() {
    ++updating_;
}

void TListModel::end_update() {
    if (updating_ == 0 || --updating_ > 0) {
        return;
    }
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
            observer_->item_make_visible(visible->index_);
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
        observer_->item_make_visible(item.index_);
    }
}

void TListModel::click_column(int column) {
    if (on_column_click) {
        on_column_click(column);
    }
}

}  // namespace tvl
