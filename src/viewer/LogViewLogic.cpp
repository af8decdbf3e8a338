// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogViewLogic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/LineRule.h"
#include "log/TextFile.h"
#include "platform/Memory.h"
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

// Where a line's pieces and its end are: bit i set where p[i] is ";", CR or LF, for the 16
// bytes from p.
uint32_t cut_marks(const char* p) {
#ifdef TVL_SSE2
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return static_cast<uint32_t>(_mm_movemask_epi8(marks));
#else
    uint32_t marks = 0;
    for (unsigned i = 0; i < 16; ++i) {
        marks |= static_cast<uint32_t>(p[i] == ';' || is_line_end(p[i])) << i;
    }
    return marks;
#endif
}

// Whole lines, line ends and all, cut into rows in one pass over their bytes: the same pieces as
// cut_line, the same lines as the line rule, and the lines that hold no session left out. The
// rows' texts are the bytes' own until the list has them.
class TLineCutter {
public:
    explicit TLineCutter(TListModel& list) : list_(list) {}
    void add_lines(std::string_view lines) {
        rows_.clear();
        const char* p = lines.data();
        const size_t n = lines.size();
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            for (uint32_t marks = cut_marks(p + i); marks != 0; marks &= marks - 1) {
                mark(lines, i + static_cast<size_t>(std::countr_zero(marks)));
            }
        }
        for (; i < n; ++i) {
            if (p[i] == ';' || is_line_end(p[i])) {
                mark(lines, i);
            }
        }
        list_.add_rows(rows_);
        line_ = piece_ = 0;
        pieces_ = 0;
    }
    // A line by itself, read by the line rule.
    void add_line(std::string_view line) {
        if (!holds_no_session(line)) {
            const TListModel::TRowTexts row = cut_line(line);
            list_.add_rows(std::span(&row, 1));
        }
    }

private:
    void mark(std::string_view lines, size_t at) {
        const char c = lines[at];
        if (c == ';') {
            if (pieces_ < TListItem::kMaxSubItems) {
                row_[pieces_++] = lines.substr(piece_, at - piece_);
                piece_ = at + 1;
            }
            return;
        }
        row_[TListItem::kMaxSubItems] = lines.substr(piece_, at - piece_);
        // A line with a ";" is no blank one, and no line here is too long. The LF of a CR LF
        // ends an empty line, which gives no row.
        if (pieces_ > 0 || !holds_no_session(lines.substr(line_, at - line_))) {
            // Only the pieces this line did not reach are emptied: clearing the whole row each
            // line costs more than cutting it.
            for (size_t k = pieces_; k < TListItem::kMaxSubItems; ++k) {
                row_[k] = {};
            }
            rows_.push_back(row_);
        }
        pieces_ = 0;
        line_ = piece_ = at + 1;
    }

    TListModel& list_;
    std::vector<TListModel::TRowTexts> rows_;
    TListModel::TRowTexts row_{};
    size_t pieces_ = 0;
    size_t line_ = 0;
    size_t piece_ = 0;
};

// "Mo.;01.01.2024;00:00:00;00:00:00;00:00:00;" and CR LF, the line of a session without a
// comment.
constexpr uintmax_t kShortestSessionLine = 44;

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
        // Room for the rows at once, from the file's size: a session's line has at least the
        // bytes of its day, date, three times and separators. A log of shorter lines grows the
        // room as it needs.
        std::error_code unknown;
        if (const uintmax_t bytes = std::filesystem::file_size(path, unknown); !unknown) {
            list_.reserve(static_cast<size_t>(list_.count()) +
                          static_cast<size_t>(std::min<uintmax_t>(bytes / kShortestSessionLine,
                                                                  TListModel::kMaxRows)));
        }
        std::string storage;
        // A line that holds no session gets no row: "Heute" and "akt. Monat" would report its
        // date as unreadable. One longer than any session would only hold memory (the file
        // gives it as the empty text).
        TLineCutter rows(list_);
        while (!file.eof()) {
            // The file's buffer a whole at a time; a line across its end by itself.
            if (const std::string_view lines = file.read_whole_lines(); !lines.empty()) {
                rows.add_lines(lines);
            } else {
                rows.add_line(file.read_line_view(storage));
            }
        }
        file.close();
        update.end();
    } catch (const Exception&) {
        // The rows read so far stay, unmarked.
        show_summary();
        throw;
    }
    // The load's scratch (the text index, the caption sort's) goes back: the heap would keep
    // it beside the rows for as long as they are shown.
    return_free_memory();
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

    // Each distinct text of the column is read once; the rows name theirs by number.
    constexpr uint32_t kUnseen = std::numeric_limits<uint32_t>::max();
    const auto rows = static_cast<size_t>(list_.count());
    const auto at = static_cast<size_t>(column);
    std::vector<uint32_t> place_of(list_.text_count(), kUnseen);
    std::vector<uint32_t> texts;  // the distinct texts, in the order first met
    std::vector<uint32_t> row_places(rows);
    for (size_t i = 0; i < rows; ++i) {
        const uint32_t id =
            at <= TListItem::kMaxSubItems ? list_.item(static_cast<int>(i)).text_id(at) : 0;
        if (place_of[id] == kUnseen) {
            place_of[id] = static_cast<uint32_t>(texts.size());
            texts.push_back(id);
        }
        row_places[i] = place_of[id];
    }
    place_of = {};

    // Values by their value; after the greatest value the texts that do not read, by their
    // rank in the collation's order, each keyed once.
    std::vector<double> positions(texts.size(), 0);
    std::vector<uint32_t> unread;
    double greatest = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (by_value) {
            if (const std::optional<double> value = read(list_.text(texts[k]))) {
                positions[k] = *value;
                greatest = std::max(greatest, *value);
                continue;
            }
        }
        unread.push_back(static_cast<uint32_t>(k));
    }
    std::vector<std::string> sort_keys(unread.size());
    for (size_t u = 0; u < unread.size(); ++u) {
        sort_keys[u] = collation_.sort_key(list_.text(texts[unread[u]]));
    }
    std::vector<uint32_t> by_key(unread.size());
    std::iota(by_key.begin(), by_key.end(), 0U);
    std::sort(by_key.begin(), by_key.end(),
              [&](uint32_t a, uint32_t b) { return sort_keys[a] < sort_keys[b]; });
    // Whole numbers above every value stay exact as doubles.
    const double first_text = std::floor(greatest) + 1;
    for (size_t r = 0, k = 0; k < by_key.size(); ++k) {
        if (k > 0 && sort_keys[by_key[k]] != sort_keys[by_key[k - 1]]) {
            r = k;
        }
        positions[unread[by_key[k]]] = first_text + static_cast<double>(r);
    }

    // The distinct positions ranked, the direction's first as 0; equal positions share a rank,
    // so that their rows keep their order.
    std::vector<uint32_t> by_position(texts.size());
    std::iota(by_position.begin(), by_position.end(), 0U);
    std::sort(by_position.begin(), by_position.end(), [&](uint32_t a, uint32_t b) {
        return sort_order_ > 0 ? positions[a] < positions[b] : positions[a] > positions[b];
    });
    std::vector<uint32_t> rank(texts.size(), 0);
    uint32_t ranks = 0;
    for (size_t k = 0; k < by_position.size(); ++k) {
        if (k > 0 && positions[by_position[k]] != positions[by_position[k - 1]]) {
            ++ranks;
        }
        rank[by_position[k]] = ranks;
    }
    for (uint32_t& place : row_places) {
        place = rank[place];
    }
    list_.sort_by_rank(row_places, texts.empty() ? 0 : ranks + 1);
}

}  // namespace tvl
