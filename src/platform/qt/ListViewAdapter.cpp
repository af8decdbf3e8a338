// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListViewAdapter.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPalette>
#include <QTreeView>

#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/Memory.h"

namespace tvl {

// Presents the list model's rows to a Qt view and keeps two copies of one fact, the list's marks
// and the view's selection, in step. Changes reach it from two sides: the list calls the observer
// methods, which turn into model signals and selection updates, while the view's selection and
// header clicks go back into the list. One flag, following_marks_, is raised for the length of an
// update coming from either side, so that its echo from the other is ignored. Resets and reorders
// come as pairs of calls, and the flag stays up from the first to the second.
TListViewAdapter::TListViewAdapter(TListModel& list, std::vector<TListColumn> columns,
                                   QObject* parent)
    : QAbstractTableModel(parent), list_(list), columns_(std::move(columns)) {
    // From here on the list may notify before attach() has given a view, which is why the observer
    // methods check view_ for null.
    list_.set_observer(this);
}

TListViewAdapter::~TListViewAdapter() {
    // The list must outlive the adapter; without this it would go on notifying a destroyed
    // observer.
    list_.set_observer(nullptr);
}

void TListViewAdapter::attach(QTreeView& view) {
    view_ = &view;
    // Comes before the rest: the header has sections to resize only once it has a model, and
    // setModel() creates the selection model that is connected below.
    view.setModel(this);
    // A flat report: no tree decoration, one height for every row so that the view asks only
    // for the rows it shows.
    view.setRootIsDecorated(false);
    view.setItemsExpandable(false);
    view.setUniformRowHeights(true);
    view.setAllColumnsShowFocus(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order of the rows belongs to the list. With sorting on, the view would call the model's
    // sort() itself; here a header click goes through column_clicked() instead.
    view.setSortingEnabled(false);
    QHeaderView& header = *view.header();
    // Without this the header does not emit sectionClicked.
    header.setSectionsClickable(true);
    header.setSortIndicatorShown(false);
    header.setStretchLastSection(false);
    header.setSectionResizeMode(QHeaderView::Interactive);
    header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (size_t i = 0; i < columns_.size(); ++i) {
        header.resizeSection(static_cast<int>(i), columns_[i].width);
    }
    // Marked rows show as marked only while the list has the focus.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    view.setPalette(palette);

    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TListViewAdapter::selection_changed);
    connect(&header, &QHeaderView::sectionClicked, this, &TListViewAdapter::column_clicked);
    // Rows marked before the view was attached show as selected from the start.
    select_marked_rows();
}

int TListViewAdapter::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children; answering with the count there would
    // make the tree view nest the list within each row.
    return parent.isValid() ? 0 : list_.count();
}

int TListViewAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TListViewAdapter::data(const QModelIndex& index, int role) const {
    // The row is checked against the list's present count, so an index kept from a longer list
    // gives an empty value instead of reaching past the end.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= list_.count()) {
        return {};
    }
    const TListItem& item = list_.item(index.row());
    const std::string& text = index.column() == 0
                                  ? item.caption()
                                  : item.sub_item(static_cast<size_t>(index.column() - 1));
    return QString::fromStdString(utf8_from_ansi(text));
}

QVariant TListViewAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns_[static_cast<size_t>(section)].header;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags TListViewAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TListViewAdapter::list_about_to_reset() {
    following_marks_ = true;
    beginResetModel();
}

void TListViewAdapter::list_reset() {
    // The indexes that select_marked_rows() makes must belong to the new rows, so the reset ends
    // first.
    endResetModel();
    select_marked_rows();
    following_marks_ = false;
}

// The selection is set again from the marks after the move; held as ranges it would be turned
// into one persistent index per cell first.
void TListViewAdapter::list_about_to_reorder() {
    following_marks_ = true;
    if (view_ != nullptr) {
        view_->selectionModel()->clearSelection();
    }
    // Views save the positions they care about as persistent indexes in answer to this signal, so
    // those are collected only after it.
    emit layoutAboutToBeChanged();
    persistent_rows_.clear();
    for (const QModelIndex& index : persistentIndexList()) {
        // The item's address stands for the row during the move, as the row number is about to
        // lose its meaning. This needs the list to keep its item objects in place while it
        // reorders them.
        persistent_rows_.push_back(index.isValid() ? &list_.item(index.row()) : nullptr);
    }
}

void TListViewAdapter::list_reordered() {
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const TListItem* item =
            static_cast<size_t>(i) < persistent_rows_.size() ? persistent_rows_[i] : nullptr;
        // The item tells its new row and the column stays: a cell at row 4, column 2 whose item
        // moved to the top becomes row 0, column 2. An index without a saved item becomes invalid.
        to.push_back(item != nullptr ? index(item->index(), from[i].column()) : QModelIndex());
    }
    // Has to be done before layoutChanged, on which the views read their persistent indexes again.
    changePersistentIndexList(from, to);
    persistent_rows_.clear();
    emit layoutChanged();
    select_marked_rows();
    following_marks_ = false;
}

void TListViewAdapter::item_mark_changed(int row) {
    if (following_marks_ || view_ == nullptr) {
        return;
    }
    following_marks_ = true;
    // Spans the row from first to last column. Select and Deselect touch this row only and leave
    // the rest of the selection as it is.
    const QItemSelection rows(index(row, 0), index(row, columnCount() - 1));
    view_->selectionModel()->select(
        rows,
        (list_.item(row).marked() ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
            QItemSelectionModel::Rows);
    following_marks_ = false;
}

void TListViewAdapter::marks_changed() {
    if (following_marks_) {
        return;
    }
    following_marks_ = true;
    select_marked_rows();
    following_marks_ = false;
}

void TListViewAdapter::item_make_visible(int row) {
    if (view_ != nullptr && row >= 0 && row < rowCount()) {
        view_->scrollTo(index(row, 0));
    }
}

// The marks as the view's selection, one range for every run of marked rows.
void TListViewAdapter::select_marked_rows() {
    if (view_ == nullptr) {
        return;
    }
    QItemSelection selection;
    // Nothing marked, as after every load: no pass over a long list's rows.
    const int rows = list_.marked_count() > 0 ? list_.count() : 0;
    const int last_column = columnCount() - 1;
    // With rows 1, 2 and 5 of 7 marked, the ranges are 1 to 2 and 5 to 5. The inner loop stops one
    // past the run, hence row - 1 below.
    for (int row = 0; row < rows;) {
        if (!list_.item(row).marked()) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && list_.item(row).marked()) {
            ++row;
        }
        selection.select(index(first, 0), index(row - 1, last_column));
    }
    // Replaces the whole selection, so with no marks the empty selection clears the view.
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The user's selection becomes the marks in one update: one change notification per action.
void TListViewAdapter::selection_changed(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
    if (following_marks_) {
        return;
    }
    // Each set_marked() below may come back as item_mark_changed(), which would alter the
    // selection while the view is still reporting it.
    following_marks_ = true;
    guarded([&] {
        list_.begin_update();
        try {
            const auto apply = [&](const QItemSelection& ranges, bool marked) {
                for (const QItemSelectionRange& range : ranges) {
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                        list_.set_marked(list_.item(row), marked);
                    }
                }
            };
            apply(deselected, false);
            apply(selected, true);
        } catch (...) {
            // Every begin_update() needs its end_update(), on the failing path too, or the list
            // would stay in its update.
            list_.end_update();
            throw;
        }
        list_.end_update();
    });
    // Reached after a reported Exception as well, since guarded() does not pass it on.
    following_marks_ = false;
}

void TListViewAdapter::column_clicked(int section) {
    guarded([&] { list_.click_column(section); });
    // A sort of a long list and the view's following it leave their scratch in the heap, which
    // would keep it beside the rows for as long as they are shown.
    return_free_memory();
}

template <typename Action>
void TListViewAdapter::guarded(Action action) {
    try {
        action();
    } catch (const Exception& error) {
        if (report_error) {
            report_error(error);
        }
    }
}

}  // namespace tvl
