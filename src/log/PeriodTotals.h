#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// What tells one state of a file from another without reading it: its identity, size and the
// times of its last change, to the nanosecond where the system keeps them.
struct TFileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    int64_t ctime_sec = 0;
    int64_t ctime_nsec = 0;

    bool same_file(const TFileStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const TFileStamp&) const = default;
};

// The logged online time of today (sum_today), of the current month (sum_month) and of all time
// (sum_total), summed from the Dauer field of the log's lines. A line counts for today when its
// Datum text is today's date text, for the month when its Datum reads as a date of the current
// month and year. A blank line holds no session and is passed over; the first line that a total
// cannot read ends that total with the conversion error naming the text. No log file: 0.
//
// The main window refreshes all three about once a second while a session runs, and the log
// only ever grows, so the object remembers what it read. Each call looks at the file (one stat):
//  - unchanged (same file, size and change times to the nanosecond), with the same path, date
//    keys and regional settings: the remembered totals;
//  - the same file grown, its first and its last known bytes as they were: only the bytes from
//    the start of the last line on, since an append may continue that line or bring the LF of
//    its CR;
//  - anything else (shrunk, replaced, rewritten in place, touched, another path, another day,
//    month or year, other settings): the whole file again.
// Every result and every error is the one a read of the whole file at that moment gives. What
// this cannot see is a rewrite in place that leaves the size, both change times and the bytes
// compared as they were, or one that grows the file and changes only bytes in between.
class TPeriodTotals {
public:
    // A file system keeps change times in ticks, so a change within the tick of the last read
    // may leave them as they were; the object then checks the file's known bytes again on each
    // call until a tick has passed. Linux from 6.13 gives a file changed after its times were
    // looked at finer times than any looked at (ext4, xfs, btrfs, tmpfs): there every change
    // shows at once. detect finds out at every read; tests can say which to assume.
    enum class TChangeTimes { detect, fine, coarse };

    // log_file gives the log's path, asked afresh at every call; settings and clock are read at
    // every call too, so a change shows at once.
    TPeriodTotals(std::function<std::string()> log_file, const TRegionalSettings& settings,
                  const TClock& clock, TChangeTimes change_times = TChangeTimes::detect);

    TDateTime sum_today();
    TDateTime sum_month();
    TDateTime sum_total();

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
    };
    // What the totals compare each line with, fixed for one call.
    struct TKeys {
        std::string today_text;
        int year = 0;
        int month = 0;
        bool operator==(const TKeys&) const = default;
    };
    class TLineSummer;

    TDateTime result(TTotal TSums::*which);
    void refresh();
    bool may_hide_a_change(int64_t now) const;
    void read_file(bool appended);
    bool scan(int fd, int64_t from, std::string_view known, int64_t to, TLineSummer& summer);
    std::string read_at(int fd, int64_t offset, int64_t size) const;
    void remember_ends(int fd, bool appended);
    [[noreturn]] void fail(int system_error) const;

    std::function<std::string()> log_file_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    const TChangeTimes change_times_;

    // What the last read found, valid while valid_ holds.
    bool present_ = false;  // a log file exists
    bool valid_ = false;
    std::string path_;
    TRegionalSettings settings_used_;
    TKeys keys_;
    TFileStamp stamp_;
    int64_t read_at_ = 0;       // when the file was last read or checked, ns since 1970
    bool fine_times_ = false;   // its change times show every change at once
    bool times_known_ = false;  // fine_times_ found out for the file of stamp_
    TSums committed_;           // lines that nothing appended can change
    TSums current_;             // committed_ and the last line, which an append may continue
    int64_t scan_end_ = 0;      // where the lines not in committed_ begin
    int64_t data_end_ = 0;      // the file as read ends here: its size, or after a Ctrl+Z
    bool ended_ = false;        // a Ctrl+Z ended the file: nothing after it counts
    std::string head_;          // the file's first bytes, up to tail_begin_
    std::string tail_;          // the last bytes not read again: up to scan_end_, or the Ctrl+Z
    int64_t tail_begin_ = 0;
    std::optional<int> io_error_;

    std::vector<char> buffer_;
    int64_t buffer_start_ = 0;  // the file offset of what buffer_ holds after a read
    size_t buffer_size_ = 0;
    TReadStats stats_;
};

}  // namespace tvl
