// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "Errors.h"
#include "FileSystem.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// What the totals ask of the file system, as a seam: a test can give change times as coarse as
// some file systems keep them, or make a read fail half way.
class TFileAccess {
public:
    virtual ~TFileAccess() = default;
    virtual bool stamp_of_path(const std::string& path, TFileStamp& stamp) const;
    virtual bool stamp_of_file(int fd, TFileStamp& stamp) const;
    // pread(2): the bytes read, 0 at the end, or -1 with errno.
    virtual int64_t read_at(int fd, char* into, size_t size, int64_t offset) const;
    // Whether every change of the open file shows at once in its change times. Linux from 6.13
    // gives a file changed after its times were looked at finer times than any looked at (ext4,
    // xfs, btrfs, tmpfs); elsewhere a change within the tick of the file system's clock may leave
    // them as they were.
    virtual bool fine_change_times(int fd) const;
};

// The logged online time of today (sum_today), of the current month (sum_month) and of all time
// (sum_total), summed from the Dauer field of the log's lines. A line counts for today when its
// Datum reads as today's date, for the month when it reads as a date of the current month and
// year, in any form the log's reading rule takes (TLogReading). A line that holds no session
// (holds_no_session: blanks and tabs alone, or longer than kMaxLine) is passed over; the first
// line that a total cannot read ends that total with the conversion error, its line's number
// before it (line_error_text). No log file: 0.
//
// The main window refreshes all three about once a second while a session runs, and the log
// only ever grows by the program's own appends, so the object remembers what it read. Each call
// looks at the file (one stat):
//  - unchanged (same file, size and change times to the nanosecond), with the same path, date
//    keys and regional settings: the remembered totals;
//  - grown by the program's own appends alone, as their writer recorded them (the file as it was
//    just before each, and just after): only the bytes from the start of the last line on, since
//    the first append may end that line;
//  - anything else (any other writer, shrunk, replaced, touched, another path, another day,
//    month or year, other settings): the whole file again.
// A slash date that turns the file's order after an ambiguous one was read the other way costs
// one more full read, in the new order.
// Where change times are coarse, a change within one tick of the file system's clock after a
// read may leave the stamp as it was; while the last read lies within a tick of the file's last
// change, each call reads the whole file, so a tick after the change the totals are exact again.
// What no stamp can show is a write through a shared memory mapping of the file, which changes
// its bytes without changing its change times until the system writes the pages back.
class TPeriodTotals {
public:
    // log_file gives the log's path, asked afresh at every call; settings and clock are read at
    // every call too, so a change shows at once. own_appends are the program's own appends to
    // the log (TLogFiles::own_appends); without them every change is read in full.
    TPeriodTotals(std::function<std::string()> log_file, const TRegionalSettings& settings,
                  const TClock& clock, const TOwnAppends* own_appends = nullptr,
                  const TFileAccess* files = nullptr);

    TDateTime sum_today();
    TDateTime sum_month();
    TDateTime sum_total();

    // The hour budget's total: the sessions whose Datum lies in today's billing cycle (from
    // cycle_start, a day of the month, to the day before it a month on) and whose comment one of
    // patterns (shell patterns, Windows-1252; none: every comment) matches. Read with the other
    // three, in the same pass; a new setting reads the file again once.
    void set_billing_cycle(int cycle_start, std::vector<std::string> patterns);
    TDateTime sum_cycle();

    class TSnapshot;
    // All four after one look at the file, for a caller that shows several of them at once.
    TSnapshot snapshot();

    // What the calls cost so far, for tests and the benchmark.
    struct TReadStats {
        int full_reads = 0;
        int appended_reads = 0;
        uint64_t bytes_read = 0;
    };
    const TReadStats& read_stats() const { return stats_; }

private:
    struct TTotal {
        double sum = 0;
        std::optional<std::string> error;  // the first line's conversion error
    };
    struct TSums {
        TTotal today;
        TTotal month;
        TTotal total;
        TTotal cycle;
        int64_t lines = 0;  // the lines summed, the last one's number
    };
    // What the totals compare each line with, fixed for one call.
    struct TKeys {
        TDateTime today = 0;
        TDateTime month_start = 0;  // the first day of this month
        TDateTime next_month = 0;   // the first day of the next
        TDateTime cycle_first = 0;  // the billing cycle's first day
        TDateTime cycle_next = 0;   // the day after its last; 0: no cycle is summed
        int patterns_set = 0;       // which setting of the comment patterns
        bool operator==(const TKeys&) const = default;
    };
    class TLineSummer;

    TDateTime result(TTotal TSums::*which);
    // What the last refresh found.
    TSnapshot as_read() const;
    static TDateTime value_of(bool present, const TSums& sums,
                              const std::optional<EInOutError>& io_error, TTotal TSums::*which);
    void refresh();
    void read_file(bool appended, int64_t started);
    void scan(int fd, int64_t from, int64_t to, TLineSummer& summer);
    [[noreturn]] void fail(int system_error) const;

    std::function<std::string()> log_file_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    const TOwnAppends* own_appends_;
    const TFileAccess& files_;
    int cycle_start_ = 0;  // 0: no cycle
    std::vector<std::string> cycle_patterns_;
    int patterns_set_ = 0;

    // What the last read found, valid while valid_ holds.
    bool present_ = false;  // a log file exists
    bool valid_ = false;
    std::string path_;
    TRegionalSettings settings_used_;
    TKeys keys_;
    TFileStamp stamp_;
    int64_t read_at_ = 0;      // when the file was last read, ns since 1970
    bool fine_times_ = false;  // its change times show every change at once
    TSums committed_;          // lines that nothing appended can change
    TSums current_;            // committed_ and the last line, which an append may end
    int64_t scan_end_ = 0;     // where the lines not in committed_ begin
    bool ended_ = false;       // a Ctrl+Z ended the file: nothing after it counts
    TSlashOrder slash_order_ = TSlashOrder::month_first;  // the order its slash dates took
    int64_t data_end_ = 0;  // the file as read ends here: its size, or after a Ctrl+Z
    std::optional<EInOutError> io_error_;

    std::vector<char> buffer_;
    TReadStats stats_;
};

// The four totals as one refresh found them; each raises what its sum_ call would have raised.
class TPeriodTotals::TSnapshot {
public:
    TDateTime today() const { return value(&TSums::today); }
    TDateTime month() const { return value(&TSums::month); }
    TDateTime total() const { return value(&TSums::total); }
    TDateTime cycle() const { return value(&TSums::cycle); }

private:
    friend class TPeriodTotals;
    TDateTime value(TTotal TSums::*which) const;

    bool present_ = false;
    TSums sums_;
    std::optional<EInOutError> io_error_;
};

}  // namespace tvl
