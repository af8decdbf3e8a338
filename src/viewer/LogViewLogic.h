// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/DateTime.h"
#include "platform/Clock.h"
#include "platform/ListModel.h"
#include "platform/MessageBox.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// The two summary panels of the viewer, pMark and pMinuten.
class TLogViewPanels {
public:
    virtual ~TLogViewPanels() = default;
    virtual void show_summary(const std::string& pMark, const std::string& pMinuten) = 0;
};

// The texts the panels start with and show whenever nothing is marked.
inline constexpr std::string_view kNothingMarked = "Markiert: 00:00:00, 0 Eintr\xE4ge";
inline constexpr std::string_view kNoMinutes = "angefangene Minuten: 0";
inline constexpr std::string_view kNoLogFile = "Es existiert keine Logdate.";

// A log line cut into the six texts of a row: pieces 1 to 5 each end at the next ";" (empty
// where none is left), piece 6 is the rest, ";" and all.
std::array<std::string_view, 6> cut_line(std::string_view line);

// The log viewer without its window: loading the log into the list, the marked-duration
// summary, the quick selections and the column sort. Every operation raises its error
// (EConvertError, EInOutError) for the window's default error report.
class TLogViewLogic {
public:
    TLogViewLogic(TListModel& list, TLogViewPanels& panels, std::function<std::string()> log_file,
                  const TRegionalSettings& settings, const TClock& clock, TMessageBox& boxes,
                  const TCollation& collation);

    // Appends the log's rows to the list, which the caller has emptied.
    void load_log();
    // "Neu laden".
    void btnRefreshClick();
    // The window closes: the rows and their marks go.
    void FormClose();

    // The summary over the marked rows, on every change notification.
    void ListView1Change();
    // The quick selections "alles", "nichts", "Heute" and "akt. Monat".
    void btnGesamtClick();
    void btnNichtsClick();
    void btnTagClick();
    void btnMonatClick();
    // A header click: sort by that column, the direction flipping at every click of the run.
    void ListView1ColumnClick(int column);

    // Kept for as long as the viewer lives, that is the whole run.
    int32_t sort_column() const { return sort_column_; }
    int32_t sort_order() const { return sort_order_; }

private:
    void show_summary();
    void clear_marks();
    template <typename Matches>
    void mark_dates(Matches matches);
    // The log's reading rule for today, its slash dates in the order the rows loaded decide.
    TLogReading reading();

    TListModel& list_;
    TLogViewPanels& panels_;
    std::function<std::string()> log_file_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    TMessageBox& boxes_;
    const TCollation& collation_;
    int32_t sort_column_ = 0;
    int32_t sort_order_ = 1;
    std::optional<TSlashOrder> slash_order_;  // of the rows loaded, once asked
};

}  // namespace tvl
