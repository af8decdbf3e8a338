// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

#include "platform/ListModel.h"

class QItemSelection;
class QTreeView;

namespace tvl {

class Exception;

// A column of the report list: its header and width in pixels.
struct TListColumn {
    QString header;
    int width = 50;
};

// The report list's rows for a QTreeView: column 0 shows the caption, column k the sub-item
// k - 1. The list model stays the only record of the rows and their marks; the view's
// selection follows the marks, and the user's selection sets the marks.
class TListViewAdapter : public QAbstractTableModel, private TListObserver {
    Q_OBJECT
public:
    TListViewAdapter(TListModel& list, std::vector<TListColumn> columns, QObject* parent = nullptr);
    ~TListViewAdapter() override;

    // Sets the view up as a report list (headers, widths, several rows marked with Ctrl and
    // Shift, whole rows, no editing, header clicks) and joins its selection to the marks.
    void attach(QTreeView& view);

    // Where an error of the list's notifications goes (a mark the user set whose row does
    // not sum): Qt's event loop must not see it.
    std::function<void(const Exception&)> report_error;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void list_about_to_reset() override;
    void list_reset() override;
    void list_about_to_reorder() override;
    void list_reordered() override;
    void item_mark_changed(int index) override;
    void marks_changed() override;
    void item_make_visible(int index) override;

    void selection_changed(const QItemSelection& selected, const QItemSelection& deselected);
    void column_clicked(int section);
    void select_marked_rows();
    template <typename Action>
    void guarded(Action action);

    TListModel& list_;
    std::vector<TListColumn> columns_;
    QTreeView* view_ = nullptr;
    // True while the selection is being set from the marks, so it is not read back.
    bool following_marks_ = false;
    std::vector<const TListItem*> persistent_rows_;
};

}  // namespace tvl
