// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogViewLogic.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/TextFile.h"
#include "platform/Messages.h"

namespace tvl {
namespace {

// Ends an update also when an error leaves early; only end() lets the update's own error out.
class TUpdate {
public:
    explicit TUpdate(TListModel& list) : list_(list) { list_.begin_update(); }
    ~TUpdate() {
        if (!ended_) {
            try {
                list_.end_update();
            } catch (...) {
                // The error that left early is the one to report.
            }
        }
    }
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;
    void end() {
        ended_ = true;
        list_.end_update();
    }

private:
    TListModel& list_;
    bool ended_ = false;
};

long long whole_milliseconds(TDateTime value) {
    return std::llround(value * kMSecsPerDay);
}

}  // namespace

std::array<std::string_view, 6> cut_line(std::string_view line) {
    std::array<std::string_view, 6> pieces;
    for (size_t k = 0; k < 5; ++k) {
        const size_t end = line.find(';');
        if (end == std::string_view::npos) {
            continue;  // the piece stays empty and the rest stays whole
        }
        pieces[k] = line.substr(0, end);
        line.remove_prefix(end + 1);
    }
    pieces[5] = line;
    return pieces;
}

int32_t compare_rows(const TListItem& a, const TListItem& b, int32_t parameter) {
    const double pa = static_cast<const TSortKey*>(a.data)->position;
    const double pb = static_cast<const TSortKey*>(b.data)->position;
    return parameter * ((pa > pb) - (pa < pb));
}

TLogViewLogic::TLogViewLogic(TListModel& list, TLogViewPanels& panels,
                             std::function<std::string()> log_file,
                             const TRegionalSettings& settings, const TClock& clock,
                             TMessageBox& boxes, const TCollation& collation)
    : list_(list),
      panels_(panels),
      log_file_(std::move(log_file)),
      settings_(settings),
      clock_(clock),
      boxes_(boxes),
      collation_(collation) {
    list_.sort_by_caption = true;
    list_.on_change = [this](TListItem*, TItemChange) { ListView1Change(); };
    list_.on_column_click = [this](int column) { ListView1ColumnClick(column); };
}

void TLogViewLogic::load_log() {
    slash_order_.reset();
    const std::string path = log_file_();
    if (!file_exists(path)) {
        boxes_.show_message(message_text(kNoLogFile));
        show_summary();
        return;
    }
    try {
        // One update: the caption sort and the summary run once for the whole file.
        TUpdate update(list_);
        TTextFile file;
        file.reset(path);
        std::string line;
        while (!file.eof()) {
            file.read_line(line);
            // A line that holds no session gets no row: "Heute" and "akt. Monat" would report
            // its date as unreadable. One longer than any session would only hold memory (the
            // file gives it as the empty text).
            if (holds_no_session(line)) {
                continue;
            }
            const auto pieces = cut_line(line);
            TListItem& item = list_.add();
            list_.set_caption(item, std::string(pieces[0]));
            for (size_t k = 1; k < pieces.size(); ++k) {
                list_.append_sub_item(item, std::string(pieces[k]));
            }
        }
        file.close();
        update.end();
    } catch (const Exception&) {
        // The rows read so far stay, unmarked.
        show_summary();
        throw;
    }
    // A load that added nothing raised no change: the panels still show the cleared rows.
    show_summary();
}

void TLogViewLogic::btnRefreshClick() {
    list_.clear();
    load_log();
}

void TLogViewLogic::FormClose() {
    list_.clear();
    slash_order_.reset();
}

TLogReading TLogViewLogic::reading() {
    const TDateTime day = today(clock_);
    if (!slash_order_) {
        // The order of the log's slash dates, from all of them, once for the rows loaded.
        TLogReading order(settings_, day);
        const std::string* last = nullptr;
        for (int i = 0; i < list_.count(); ++i) {
            const std::string& datum = list_.item(i).sub_item(0);
            if (last == nullptr || datum != *last) {
                TDateTime ignored = 0;
                order.try_date(datum, ignored);
                last = &datum;
            }
        }
        slash_order_ = order.slash_order();
    }
    return TLogReading(settings_, day, *slash_order_);
}

void TLogViewLogic::ListView1Change() {
    show_summary();
}

// Algorithm of the summary: the marked rows' Dauer added up from the top; the panels change
// only when every one of them reads.
void TLogViewLogic::show_summary() {
    const TListItem* item = list_.first_marked();
    if (item == nullptr) {
        panels_.show_summary(message_text(kNothingMarked), message_text(kNoMinutes));
        return;
    }
    const TLogReading reading(settings_, today(clock_));
    long long total_ms = 0;
    long long count = 0;
    for (; item != nullptr; item = list_.next_marked(*item)) {
        total_ms += whole_milliseconds(reading.duration(item->sub_item(3)));
        ++count;
    }
    // The duration text and the whole minutes of the whole total: a total of a day or more
    // neither wraps nor loses its days.
    const std::string sum =
        format_duration(static_cast<double>(total_ms) / kMSecsPerDay, settings_);
    std::string mark =
        message_text(count < 2 ? "Markiert: %1, %2 Eintrag" : "Markiert: %1, %2 Eintr\xE4ge",
                     {sum, std::to_string(count)});
    std::string minutes =
        message_text("angefangene Minuten: %1", {std::to_string(total_ms / 60000 + count)});
    panels_.show_summary(mark, minutes);
}

void TLogViewLogic::clear_marks() {
    for (int i = 0; i < list_.count(); ++i) {
        list_.set_marked(list_.item(i), false);
    }
}

void TLogViewLogic::btnGesamtClick() {
    TUpdate update(list_);
    for (int i = 0; i < list_.count(); ++i) {
        list_.set_marked(list_.item(i), true);
    }
    update.end();
}

void TLogViewLogic::btnNichtsClick() {
    TUpdate update(list_);
    clear_marks();
    update.end();
}

// Marks the rows whose date matches and scrolls the first of them into view. A date that does
// not read is passed over; the first one is reported once, after the rest was marked and summed.
template <typename Matches>
void TLogViewLogic::mark_dates(Matches matches) {
    TUpdate update(list_);
    btnNichtsClick();
    TLogReading dates = reading();
    std::optional<EConvertError> first_unread;
    for (int i = 0; i < list_.count(); ++i) {
        TListItem& item = list_.item(i);
        TDateTime date = 0;
        if (!dates.try_date(item.sub_item(0), date)) {
            if (!first_unread) {
                first_unread = EConvertError(invalid_date_text(item.sub_item(0)));
            }
        } else if (matches(date)) {
            list_.set_marked(item, true);
        }
    }
    // The marks may all lie far below what the list shows: the first of them comes into view.
    if (const TListItem* first = list_.first_marked()) {
        list_.make_visible(*first);
    }
    try {
        update.end();
    } catch (const EConvertError&) {
        if (!first_unread) {
            throw;
        }
    }
    if (first_unread) {
        throw *first_unread;
    }
}

void TLogViewLogic::btnTagClick() {
    const TDateTime day = today(clock_);
    mark_dates([day](TDateTime date) { return date == day; });
}

void TLogViewLogic::btnMonatClick() {
    const TSystemTime now = clock_.local_now();
    mark_dates([&now](TDateTime date) {
        const TDateParts parts = decode_date(date);
        return parts.year == now.year && parts.month == now.month;
    });
}

void TLogViewLogic::ListView1ColumnClick(int column) {
    sort_column_ = column;
    sort_order_ = -sort_order_;

    TLogReading texts_read = column == 1 ? reading() : TLogReading(settings_, today(clock_));
    const auto read = [&](const std::string& text) -> std::optional<double> {
        TDateTime value = 0;
        bool readable = false;
        switch (column) {
            case 1: readable = texts_read.try_date(text, value); break;
            case 2:
            case 3: readable = texts_read.try_time(text, value); break;
            default: readable = texts_read.try_duration(text, value); break;
        }
        return readable ? std::optional(value) : std::nullopt;
    };
    const bool by_value = column >= 1 && column <= 4;

    // Each row's key once, not once per comparison.
    const auto rows = static_cast<size_t>(list_.count());
    std::vector<TSortKey>& keys = sort_keys_;
    keys.assign(rows, TSortKey{});
    std::vector<const std::string*> texts(rows, nullptr);
    double greatest = 0;
    // Dates repeat from row to row, often in runs; each distinct text is read once.
    std::unordered_map<std::string_view, std::optional<double>> values;
    std::string_view last_text;
    const std::optional<double>* last_value = nullptr;
    for (size_t i = 0; i < rows; ++i) {
        TListItem& item = list_.item(static_cast<int>(i));
        const std::string& text =
            column == 0 ? item.caption() : item.sub_item(static_cast<size_t>(column - 1));
        item.data = &keys[i];
        if (by_value) {
            if (last_value == nullptr || text != last_text) {
                auto [it, added] = values.try_emplace(text);
                if (added) {
                    it->second = read(text);
                }
                last_text = it->first;
                last_value = &it->second;
            }
            if (*last_value) {
                keys[i].position = **last_value;
                greatest = std::max(greatest, **last_value);
                continue;
            }
        }
        texts[i] = &text;
    }

    // The texts ranked by the collation, each distinct text keyed once, placed after the values.
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<std::string> sort_keys;
    std::vector<uint32_t> id_of(rows, 0);
    for (size_t i = 0; i < rows; ++i) {
        if (texts[i] != nullptr) {
            const auto [it, added] =
                ids.try_emplace(*texts[i], static_cast<uint32_t>(sort_keys.size()));
            if (added) {
                sort_keys.push_back(collation_.sort_key(*texts[i]));
            }
            id_of[i] = it->second;
        }
    }
    std::vector<uint32_t> by_key(sort_keys.size());
    std::iota(by_key.begin(), by_key.end(), 0U);
    std::sort(by_key.begin(), by_key.end(),
              [&](uint32_t a, uint32_t b) { return sort_keys[a] < sort_keys[b]; });
    std::vector<uint32_t> rank(sort_keys.size(), 0);
    for (size_t r = 0, k = 0; k < by_key.size(); ++k) {
        if (k > 0 && sort_keys[by_key[k]] != sort_keys[by_key[k - 1]]) {
            r = k;
        }
        rank[by_key[k]] = static_cast<uint32_t>(r);
    }
    // Whole numbers above every value stay exact as doubles.
    const double first_text = std::floor(greatest) + 1;
    for (size_t i = 0; i < rows; ++i) {
        if (texts[i] != nullptr) {
            keys[i].position = first_text + rank[id_of[i]];
        }
    }

    list_.sort_with([](const TListItem& a, const TListItem& b,
                       int32_t parameter) { return compare_rows(a, b, parameter); },
                    sort_order_);
}

}  // namespace tvl
