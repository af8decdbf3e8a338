// SPDX-License-Identifier: GPL-3.0-or-later
#include "PeriodTotals.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Budget.h"
#include "Errors.h"
#include "LineRule.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/statfs.h>
#include <sys/utsname.h>
#endif

// A function the compiler keeps out of its caller.
#if defined(__GNUC__) || defined(__clang__)
#define TVL_APART [[gnu::noinline]]
#else
#define TVL_APART
#endif

namespace tvl {
namespace {

// Large enough that the system call per chunk costs nothing next to the lines in it, small
// enough to stay in the processor's cache.
constexpr int64_t kChunk = 256 * 1024;
// Bytes behind the data in the read buffer, so that a line's first 64 bytes, and 16 from
// anywhere in them, can be loaded at once whatever is left.
constexpr size_t kPadding = 128;

#ifdef _WIN32
int open_for_reading(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
}
void close_fd(int fd) {
    ::_close(fd);
}
int64_t read_fd_at(int fd, char* into, size_t size, int64_t offset) {
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) {
        return -1;
    }
    return ::_read(fd, into, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}
#else
int open_for_reading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
void close_fd(int fd) {
    ::close(fd);
}
int64_t read_fd_at(int fd, char* into, size_t size, int64_t offset) {
    return ::pread(fd, into, size, static_cast<off_t>(offset));
}
#endif

// Whether the log's stamp could not be had for another reason than that there is no log: a
// folder on the way closed to us, a link to nothing, a folder in its place.
bool log_unreachable(int error, const std::string& path) {
    if (error == ENOENT) {
        std::error_code ignored;
        return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
    }
    return error == EACCES || error == EPERM || error == EISDIR || error == ELOOP;
}

int64_t wall_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Change times in whole seconds come from a file system (or a system) with ticks of up to two
// seconds; finer ones from ticks of a few milliseconds at most.
int64_t change_time_tick(const TFileStamp& stamp) {
    const bool whole_seconds = stamp.ctime_nsec == 0 && stamp.mtime_nsec == 0;
    return whole_seconds ? 2000000000 : 20000000;
}

}  // namespace

bool TFileAccess::stamp_of_path(const std::string& path, TFileStamp& stamp) const {
    return tvl::stamp_of_path(path, stamp);
}

bool TFileAccess::stamp_of_file(int fd, TFileStamp& stamp) const {
    return tvl::stamp_of_file(fd, stamp);
}

int64_t TFileAccess::read_at(int fd, char* into, size_t size, int64_t offset) const {
    return read_fd_at(fd, into, size, offset);
}

bool TFileAccess::fine_change_times(int fd) const {
#ifdef __linux__
    static const bool new_enough = [] {
        utsname system{};
        int major = 0;
        int minor = 0;
        return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
               (major > 6 || (major == 6 && minor >= 13));
    }();
    struct statfs file_system {};
    if (!new_enough || ::fstatfs(fd, &file_system) != 0) {
        return false;
    }
    switch (static_cast<uint64_t>(file_system.f_type)) {
        case 0xEF53:      // ext2/3/4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
            return true;
        default: return false;
    }
#else
    (void)fd;
    return false;
#endif
}

namespace {

// Closes the file however the read ends.
struct TOpenFile {
    int fd = -1;
    ~TOpenFile() {
        if (fd >= 0) {
            close_fd(fd);
        }
    }
};

const TFileAccess kSystemFiles;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of 1 to max_digits digits at p; false when there is none or it is longer.
bool read_number(const char*& p, const char* end, size_t max_digits, int64_t& value,
                 size_t& digits) {
    value = 0;
    digits = 0;
    while (p < end && is_digit(*p)) {
        if (digits == max_digits) {
            return false;
        }
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    return digits > 0;
}

// The first n (at most 16) bytes of a and b are the same; 16 bytes of each may be loaded.
bool same_start(const char* a, const char* b, size_t n) {
#ifdef TVL_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const auto equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    const uint32_t wanted = (uint32_t{1} << n) - 1;
    return (equal & wanted) == wanted;
#else
    return std::memcmp(a, b, n) == 0;
#endif
}

// Where the first CR or LF lies among the available bytes from p, or available; 16 bytes past
// them may be loaded. The data the totals look at holds no Ctrl+Z: it ends before the first.
size_t first_line_end(const char* p, size_t available) {
#ifdef TVL_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (size_t i = 0; i < available; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto mask = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        if (mask != 0) {
            return std::min(available, i + static_cast<size_t>(std::countr_zero(mask)));
        }
    }
    return available;
#else
    for (size_t i = 0; i < available; ++i) {
        if (is_line_end(p[i])) {
            return i;
        }
    }
    return available;
#endif
}

}  // namespace

// One line's share of the three totals, for the keys of one call. Datum and Dauer are cut with
// the first ";" of what is left: Datum is the second field and Dauer the fifth, but a line
// with fewer separators has the empty text there. Both are read by the log's reading rule; the
// common shape of a duration ("00:48:10") is read right here, with exactly its result.
class TPeriodTotals::TLineSummer {
public:
    TLineSummer(const TRegionalSettings& settings, const TKeys& keys,
                const std::vector<std::string>& patterns, TSlashOrder order)
        : settings_(settings),
          keys_(keys),
          patterns_(patterns),
          by_cycle_(keys.cycle_next > 0),
          reading_(settings, keys.today, order) {
        const char time_separator = settings.time_separator;
        const auto starts_with_digit = [](const std::string& text) {
            return !text.empty() && is_digit(text[0]);
        };
        // A text of digits and separators alone then reads the same whatever the AM/PM texts.
        fast_dauer_ = !is_digit(time_separator) && time_separator != ' ' &&
                      !starts_with_digit(settings.time_am_string) &&
                      !starts_with_digit(settings.time_pm_string);
    }

    const TLogReading& reading() const { return reading_; }

    // Every line of data whose end is known (a CR's next byte too, since an LF there belongs to
    // its end); returns where the first line not taken begins. kPadding bytes behind size may be
    // loaded.
    size_t add_lines(TSums& sums, const char* data, size_t size) {
        // The sums stay in registers while the common lines go by.
        double today = sums.today.sum;
        double month = sums.month.sum;
        double total = sums.total.sum;
        double cycle = sums.cycle.sum;
        size_t pos = 0;
        while (pos < size) {
            const char* line = data + pos;
            size_t left = size - pos;
            if (shape_.comment_at != 0) {
                // Only the budget's patterns need a look at the comment, and only for the
                // cycle's days.
                pos += shape_.in_cycle && !patterns_.empty()
                           ? add_shaped_lines<true>(sums, today, month, total, cycle, line, left)
                           : add_shaped_lines<false>(sums, today, month, total, cycle, line, left);
                if (pos == size) {
                    break;
                }
                line = data + pos;
                left = size - pos;
            }
            uint64_t semicolons = 0;
            uint64_t ends = 0;
            find_separators(line, semicolons, ends);
            if (left < 64) {
                const uint64_t inside = (uint64_t{1} << left) - 1;
                semicolons &= inside;
                ends &= inside;
            }
            size_t length = 0;
            TShare share;
            if (ends != 0) {
                length = static_cast<size_t>(std::countr_zero(ends));
                if (line[length] == '\r' && length + 1 == left) {
                    break;
                }
                ++sums.lines;
                share =
                    common_share(sums, line, length, semicolons & ((uint64_t{1} << length) - 1));
            } else {
                const char* end = left > 64 ? find_line_end(line + 64, left - 64) : nullptr;
                if (end == nullptr) {
                    break;
                }
                length = static_cast<size_t>(end - line);
                if (*end == '\r' && length + 1 == left) {
                    break;
                }
                ++sums.lines;
            }
            if (share.common) {
                // A total that failed keeps its error; its sum is never looked at again.
                total += share.value;
                if (share.today) {
                    today += share.value;
                }
                if (share.this_month) {
                    month += share.value;
                }
                if (share.in_cycle) {
                    cycle += share.value;
                }
            } else {
                sums.today.sum = today;
                sums.month.sum = month;
                sums.total.sum = total;
                sums.cycle.sum = cycle;
                add(sums, line, length);
                today = sums.today.sum;
                month = sums.month.sum;
                total = sums.total.sum;
                cycle = sums.cycle.sum;
            }
            pos += length + 1;
            if (line[length] == '\r' && data[pos] == '\n') {
                ++pos;
            }
        }
        sums.today.sum = today;
        sums.month.sum = month;
        sums.total.sum = total;
        sums.cycle.sum = cycle;
        return pos;
    }

    // The lines from data on that fit the shape, up to the first that does not or whose end is
    // not known with the byte after it; returns where that one begins. Their separators stand
    // where the last common line's did and Tag and Datum are its bytes, so its verdict holds;
    // the Dauer is of the common shape, and the line ends in the comment.
    // Kept apart from the general way, so that its sums and positions keep to registers; a call
    // within would cost their saving on every line.
    template <bool kByComment>
    TVL_APART size_t add_shaped_lines(TSums& sums, double& today_sum, double& month_sum,
                                      double& total_sum, double& cycle_sum, const char* data,
                                      size_t size) {
        double today = today_sum;
        double month = month_sum;
        double total = total_sum;
        double cycle = cycle_sum;
        int64_t lines = sums.lines;
        const size_t at = shape_.comment_at;
        const size_t dauer_at = shape_.dauer_at;
        const bool is_today = shape_.today;
        const bool this_month = shape_.this_month;
        const bool in_cycle = shape_.in_cycle;
        size_t pos = 0;
        while (size - pos > at && fits_shape(data + pos)) {
            const char* line = data + pos;
            const size_t left = size - pos;
            // Where the next line begins: known from a tail without waiting for this line's
            // bytes, so that line need not wait for them either.
            size_t next = 0;
            size_t comment = 0;
            if (has_tail(line + at, tails_[0])) {
                next = at + tails_[0].size;
                comment = tails_[0].comment;
            } else if (has_tail(line + at, tails_[1])) {
                next = at + tails_[1].size;
                comment = tails_[1].comment;
            } else {
                const size_t length = at + first_line_end(line + at, left - at);
                if (length + 1 >= left) {
                    break;
                }
                next = length + 1 +
                       static_cast<size_t>(line[length] == '\r' && line[length + 1] == '\n');
                comment = length - at;
                learn_tail(line + at, next - at, comment);
            }
            if (next > left) {
                break;
            }
            ++lines;
            const double value =
                static_cast<double>(common_dauer_msecs(line + dauer_at)) / kMSecsPerDay;
            total += value;
            if (is_today) {
                today += value;
            }
            if (this_month) {
                month += value;
            }
            if (in_cycle && (!kByComment || counts_comment(std::string_view(line + at, comment)))) {
                cycle += value;
            }
            pos += next;
        }
        today_sum = today;
        month_sum = month;
        total_sum = total;
        cycle_sum = cycle;
        sums.lines = lines;
        return pos;
    }

    // One line, the sums.lines-th.
    void add(TSums& sums, const char* line, size_t length) {
        if (holds_no_session(std::string_view(line, length))) {
            return;
        }
        size_t separator[5] = {};
        size_t count = 0;
        for (const char* at = line; count < 5;) {
            const auto* semicolon = static_cast<const char*>(
                std::memchr(at, ';', static_cast<size_t>(line + length - at)));
            if (semicolon == nullptr) {
                break;
            }
            separator[count++] = static_cast<size_t>(semicolon - line);
            at = semicolon + 1;
        }
        // Every line's Datum is read, also once every total failed: a slash date read only the
        // other way turns the file's order, and that decides the totals whatever came before.
        const std::string_view whole(line, length);
        const TDatumMemo& datum = count >= 2 ? datum_of(sums, whole, line + separator[0] + 1,
                                                        separator[1] - separator[0] - 1)
                                             : datum_of(sums, whole, line, 0);
        if (sums.today.error && sums.month.error && sums.total.error &&
            (sums.cycle.error || !by_cycle_)) {
            return;  // later lines cannot change a total that failed
        }
        TDauer dauer(
            count >= 5 ? std::string_view(line + separator[3] + 1, separator[4] - separator[3] - 1)
                       : std::string_view(),
            whole, sums.lines);
        if (!sums.total.error) {
            add_dauer(sums.total, dauer);
        }
        if (!sums.today.error && datum.today) {
            add_dauer(sums.today, dauer);
        }
        if (!sums.month.error && datum.this_month) {
            add_dauer(sums.month, dauer);
        }
        if (!sums.cycle.error && datum.in_cycle &&
            counts_comment(
                count >= 5 ? std::string_view(line + separator[4] + 1, length - separator[4] - 1)
                           : std::string_view())) {
            add_dauer(sums.cycle, dauer);
        }
    }

private:
    // A common line's part in the sums.
    struct TShare {
        bool common = false;
        bool today = false;
        bool this_month = false;
        bool in_cycle = false;
        double value = 0;
    };

    // The common line, shorter than 64 bytes with its separators known: five of them and a
    // Dauer of the common shape. Anything else is not common and takes the general way.
    TShare common_share(TSums& sums, const char* line, size_t length, uint64_t semicolons) {
        TShare share;
        if (length == 0) {
            return share;  // the general way passes blank lines over
        }
        size_t separator[5];
        for (size_t& at : separator) {
            if (semicolons == 0) {
                return share;
            }
            at = static_cast<size_t>(std::countr_zero(semicolons));
            semicolons &= semicolons - 1;
        }
        if (!read_common_dauer(line + separator[3] + 1, separator[4] - separator[3] - 1,
                               share.value)) {
            return share;
        }
        const TDatumMemo& datum =
            datum_of(sums, std::string_view(line, length), line + separator[0] + 1,
                     separator[1] - separator[0] - 1);
        share.common = true;
        share.today = datum.today;
        share.this_month = datum.this_month;
        share.in_cycle = datum.in_cycle && counts_comment(std::string_view(
                                               line + separator[4] + 1, length - separator[4] - 1));
        if (datum.reads && separator[4] < TLineShape::kWidth) {
            learn_shape(line, separator, datum);
        }
        return share;
    }

    // Lines of one session day follow each other, so the last Datum's verdict is kept.
    struct TDatumMemo {
        char text[16] = {};
        size_t length = SIZE_MAX;
        bool reads = false;
        bool today = false;
        bool this_month = false;
        bool in_cycle = false;
    };

    // Today and this month by the date's value, whatever form its text has. A Datum that does
    // not read is no day of today's and fails the month.
    const TDatumMemo& datum_of(TSums& sums, std::string_view line, const char* text,
                               size_t length) {
        if (length == memo_.length && same_start(text, memo_.text, length)) {
            return memo_;
        }
        const std::string_view datum(text, length);
        memo_.length = length <= sizeof memo_.text ? length : SIZE_MAX;
        std::memcpy(memo_.text, text, std::min(length, sizeof memo_.text));
        memo_.today = false;
        memo_.this_month = false;
        memo_.in_cycle = false;
        TDateTime date = 0;
        memo_.reads = reading_.try_date(datum, date);
        if (memo_.reads) {
            memo_.today = date == keys_.today;
            memo_.this_month = date >= keys_.month_start && date < keys_.next_month;
            memo_.in_cycle = date >= keys_.cycle_first && date < keys_.cycle_next;
        } else if (!sums.month.error || (by_cycle_ && !sums.cycle.error)) {
            const std::string error = line_error_text(sums.lines, line, TLineFault::date, datum);
            if (!sums.month.error) {
                sums.month.error = error;
            }
            if (by_cycle_ && !sums.cycle.error) {
                sums.cycle.error = error;
            }
        }
        return memo_;
    }

    // The comment and line end of a recent line, byte for byte ("manuell\r\n"): a line whose
    // bytes from its comment on are these ends with them.
    struct TTail {
        alignas(16) char bytes[16] = {};
        uint32_t wanted = uint32_t{1} << 16;  // the bytes compared; none yet: never equal
        size_t size = 0;                      // with the line end
        size_t comment = 0;                   // without
    };

    // Whether the 16 bytes from p, which may be loaded, begin with the tail.
    static bool has_tail(const char* p, const TTail& tail) {
#ifdef TVL_SSE2
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i own = _mm_load_si128(reinterpret_cast<const __m128i*>(tail.bytes));
        const auto equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, own)));
        return (equal & tail.wanted) == tail.wanted;
#else
        return tail.size != 0 && std::memcmp(p, tail.bytes, tail.size) == 0;
#endif
    }

    // A tail ending in CR LF or LF; one ending in a lone CR is none, since the byte after it
    // would have to be known not to be an LF.
    void learn_tail(const char* p, size_t size, size_t comment) {
        if (size > sizeof(TTail::bytes) || p[size - 1] != '\n') {
            return;
        }
        TTail& tail = tails_[next_tail_];
        next_tail_ ^= 1;
        std::memcpy(tail.bytes, p, size);
        tail.wanted = (uint32_t{1} << size) - 1;
        tail.size = size;
        tail.comment = comment;
    }

    // What the lines of one day mostly share with the last common line: Tag and Datum byte for
    // byte, with the verdict on that Datum; the five separators where its were; a digit where it
    // had one, a letter where it had one, any other byte as it was, up to the last separator;
    // and a Dauer of the common shape in its place. A byte fits when (byte - base) mod 256 is at
    // most span. None of the classes takes a ";" or a line end, so a line that fits has its
    // first five separators in the same places, and its Dauer reads as the common one.
    struct TLineShape {
        static constexpr size_t kWidth = 48;
        alignas(16) unsigned char base[kWidth] = {};
        alignas(16) unsigned char span[kWidth] = {};
        size_t dauer_at = 0;
        size_t comment_at = 0;  // 0: no shape learnt yet
        bool today = false;
        bool this_month = false;
        bool in_cycle = false;
    };

    void learn_shape(const char* line, const size_t (&separator)[5], const TDatumMemo& datum) {
        const size_t comment_at = separator[4] + 1;
        for (size_t i = 0; i < TLineShape::kWidth; ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            unsigned char base = c;
            unsigned char span = 0;
            if (i >= comment_at) {
                span = 255;  // the comment, and whatever follows: anything
            } else if (i > separator[1]) {
                if (is_digit(static_cast<char>(c))) {
                    base = '0';
                    span = 9;
                } else if (c >= 'A' && c <= 'Z') {
                    base = 'A';
                    span = 25;
                } else if (c >= 'a' && c <= 'z') {
                    base = 'a';
                    span = 25;
                }
            }
            shape_.base[i] = base;
            shape_.span[i] = span;
        }
        // "hh:mm:ss": the separators as they are (even a letter), minutes and seconds below 60.
        const size_t dauer_at = separator[3] + 1;
        static constexpr unsigned char kDauerSpan[8] = {9, 9, 0, 5, 9, 0, 5, 9};
        for (size_t d = 0; d < 8; ++d) {
            shape_.base[dauer_at + d] =
                kDauerSpan[d] == 0 ? static_cast<unsigned char>(line[dauer_at + d]) : '0';
            shape_.span[dauer_at + d] = kDauerSpan[d];
        }
        shape_.dauer_at = dauer_at;
        shape_.comment_at = comment_at;
        shape_.today = datum.today;
        shape_.this_month = datum.this_month;
        shape_.in_cycle = datum.in_cycle;
    }

    // Whether the kWidth bytes from line fit the shape; they may be loaded.
    bool fits_shape(const char* line) const {
#ifdef TVL_SSE2
        __m128i misfit = _mm_setzero_si128();
        for (size_t k = 0; k < TLineShape::kWidth; k += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
            const __m128i base = _mm_load_si128(reinterpret_cast<const __m128i*>(shape_.base + k));
            const __m128i span = _mm_load_si128(reinterpret_cast<const __m128i*>(shape_.span + k));
            misfit = _mm_or_si128(misfit, _mm_subs_epu8(_mm_sub_epi8(bytes, base), span));
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(misfit, _mm_setzero_si128())) == 0xFFFF;
#else
        for (size_t i = 0; i < TLineShape::kWidth; ++i) {
            const auto offset =
                static_cast<unsigned char>(static_cast<unsigned char>(line[i]) - shape_.base[i]);
            if (offset > shape_.span[i]) {
                return false;
            }
        }
        return true;
#endif
    }

    // "HH:mm:ss" of digits, as the reading rule reads it.
    bool read_common_dauer(const char* p, size_t length, double& value) const {
        const char sep = settings_.time_separator;
        if (!fast_dauer_ || length != 8 || p[2] != sep || p[5] != sep) {
            return false;
        }
        const auto digit = [p](int i) {
            return static_cast<unsigned>(static_cast<unsigned char>(p[i]) - '0');
        };
        const unsigned d[6] = {digit(0), digit(1), digit(3), digit(4), digit(6), digit(7)};
        if (d[0] > 9 || d[1] > 9 || d[2] > 5 || d[3] > 9 || d[4] > 5 || d[5] > 9) {
            return false;
        }
        value = static_cast<double>(common_dauer_msecs(p)) / kMSecsPerDay;
        return true;
    }

    // The milliseconds of a Dauer "hh:mm:ss" whose six digits are known to be digits: the same
    // integer as the reading rule's, so the same double once divided.
    static int64_t common_dauer_msecs(const char* p) {
        int64_t hour = 0;
        int64_t minute = 0;
        int64_t second = 0;
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t v = 0;
            std::memcpy(&v, p, sizeof v);
            v &= 0x0F0F000F0F000F0F;  // the digits' values, the separators gone
            // Bytes 0, 3 and 6 become tens * 10 + ones; no byte exceeds 99, so none carries.
            v = v * 10 + (v >> 8);
            hour = static_cast<int64_t>(v & 0xFF);
            minute = static_cast<int64_t>((v >> 24) & 0xFF);
            second = static_cast<int64_t>((v >> 48) & 0xFF);
        } else {
            const auto digit = [p](int i) { return static_cast<int64_t>(p[i] - '0'); };
            hour = digit(0) * 10 + digit(1);
            minute = digit(3) * 10 + digit(4);
            second = digit(6) * 10 + digit(7);
        }
        return hour * 3600000 + minute * 60000 + second * 1000;
    }

    // A line's Dauer, read once for all totals that need it.
    struct TDauer {
        TDauer(std::string_view dauer, std::string_view whole, int64_t number)
            : text(dauer), line(whole), line_number(number) {}
        std::string_view text;
        std::string_view line;
        int64_t line_number;
        bool read = false;
        bool ok = false;
        double value = 0;
        std::string error;
    };

    void add_dauer(TTotal& total, TDauer& dauer) const {
        if (!dauer.read) {
            dauer.ok = read_dauer(dauer.text, dauer.value);
            if (!dauer.ok) {
                dauer.error =
                    line_error_text(dauer.line_number, dauer.line, TLineFault::time, dauer.text);
            }
            dauer.read = true;
        }
        if (dauer.ok) {
            total.sum += dauer.value;
        } else {
            total.error = dauer.error;
        }
    }

    bool read_dauer(std::string_view text, double& value) const {
        if (fast_dauer_) {
            const char* p = text.data();
            const char* end = p + text.size();
            const char sep = settings_.time_separator;
            int64_t hour = 0;
            int64_t minute = 0;
            int64_t second = 0;
            size_t digits = 0;
            if (read_number(p, end, 6, hour, digits) && p < end && *p++ == sep &&
                read_number(p, end, 2, minute, digits) && p < end && *p++ == sep &&
                read_number(p, end, 2, second, digits) && p == end && minute < 60 && second < 60) {
                // The same arithmetic as the reading rule, so the same double.
                value = static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000) /
                        kMSecsPerDay;
                return true;
            }
        }
        return reading_.try_duration(text, value);
    }

    // Whether the budget counts a session of this comment; the last comment's verdict is kept,
    // since a connection's sessions mostly follow each other.
    bool counts_comment(std::string_view comment) {
        if (patterns_.empty()) {
            return true;
        }
        if (comment != comment_memo_ || !comment_memo_valid_) {
            comment_memo_.assign(comment);
            comment_memo_valid_ = true;
            comment_counts_ = budget_counts(patterns_, comment);
        }
        return comment_counts_;
    }

    const TRegionalSettings& settings_;
    const TKeys& keys_;
    const std::vector<std::string>& patterns_;
    bool by_cycle_ = false;
    TLogReading reading_;
    bool fast_dauer_ = false;
    TDatumMemo memo_;
    TLineShape shape_;
    TTail tails_[2];
    size_t next_tail_ = 0;  // the one a new tail takes the place of
    std::string comment_memo_;
    bool comment_memo_valid_ = false;
    bool comment_counts_ = false;
};

TPeriodTotals::TPeriodTotals(std::function<std::string()> log_file,
                             const TRegionalSettings& settings, const TClock& clock,
                             const TOwnAppends* own_appends, const TFileAccess* files)
    : log_file_(std::move(log_file)),
      settings_(settings),
      clock_(clock),
      own_appends_(own_appends),
      files_(files != nullptr ? *files : kSystemFiles) {}

TDateTime TPeriodTotals::sum_today() {
    return result(&TSums::today);
}
TDateTime TPeriodTotals::sum_month() {
    return result(&TSums::month);
}
TDateTime TPeriodTotals::sum_total() {
    return result(&TSums::total);
}

void TPeriodTotals::set_billing_cycle(int cycle_start, std::vector<std::string> patterns) {
    cycle_start_ = cycle_start;
    cycle_patterns_ = std::move(patterns);
    ++patterns_set_;
}

TDateTime TPeriodTotals::sum_cycle() {
    return result(&TSums::cycle);
}

TDateTime TPeriodTotals::result(TTotal TSums::*which) {
    refresh();
    return value_of(present_, current_, io_error_, which);
}

TPeriodTotals::TSnapshot TPeriodTotals::snapshot() {
    refresh();
    return as_read();
}

TPeriodTotals::TSnapshot TPeriodTotals::as_read() const {
    TSnapshot read;
    read.present_ = present_;
    if (present_) {
        read.sums_ = current_;
        read.io_error_ = io_error_;
    }
    return read;
}

TDateTime TPeriodTotals::TSnapshot::value(TTotal TSums::*which) const {
    return value_of(present_, sums_, io_error_, which);
}

TDateTime TPeriodTotals::value_of(bool present, const TSums& sums,
                                  const std::optional<EInOutError>& io_error,
                                  TTotal TSums::*which) {
    if (!present) {
        return 0;
    }
    const TTotal& total = sums.*which;
    // A line that failed before the point where reading failed fails the total first.
    if (total.error) {
        throw EConvertError(*total.error);
    }
    if (io_error) {
        throw *io_error;
    }
    return total.sum;
}

void TPeriodTotals::refresh() {
    const int64_t started = wall_clock_ns();
    const std::string path = log_file_();
    const TDateTime day = today(clock_);
    const TDateParts date = decode_date(day);
    TDateTime month_start = 0;
    TDateTime next_month = 0;
    try_encode_date(date.year, date.month, 1, month_start);
    next_month = month_start + days_in_month(date.year, date.month);
    TKeys keys{day, month_start, next_month};
    if (cycle_start_ > 0) {
        const TBillingCycle cycle = billing_cycle(day, cycle_start_);
        keys.cycle_first = cycle.first;
        keys.cycle_next = cycle.next;
        keys.patterns_set = patterns_set_;
    }

    TFileStamp seen;
    errno = 0;
    if (!files_.stamp_of_path(path, seen)) {
        const int error = errno;
        valid_ = false;
        io_error_.reset();
        // No log is no session; a log that is there but cannot be reached is an error, or the
        // totals would read as nothing logged.
        present_ = log_unreachable(error, path);
        if (present_) {
            path_ = path;
            current_ = {};
            io_error_ = file_error(error, path);
        }
        return;
    }
    present_ = true;
    const bool same_reading =
        valid_ && path == path_ && keys == keys_ && settings_ == settings_used_;
    if (same_reading && seen == stamp_) {
        // A change within the tick of the last read may have left the stamp as it was: until a
        // read lies a tick behind the change, the stamp proves nothing. A change time ahead of
        // the clock proves nothing either.
        const int64_t changed = stamp_.changed_ns();
        const bool may_hide_a_change =
            !fine_times_ && (changed + change_time_tick(stamp_) > read_at_ || changed > started);
        if (!may_hide_a_change) {
            return;
        }
    }
    const bool appended = same_reading && !ended_ && own_appends_ != nullptr &&
                          own_appends_->lead(path, stamp_, seen);
    path_ = path;
    keys_ = std::move(keys);
    settings_used_ = settings_;
    read_file(appended, started);
}

void TPeriodTotals::read_file(bool appended, int64_t started) {
    io_error_.reset();
    bool lines_read = false;
    try {
        TOpenFile file;
        file.fd = open_for_reading(path_);
        if (file.fd < 0) {
            fail(errno);
        }
        TFileStamp stamp;
        if (!files_.stamp_of_file(file.fd, stamp)) {
            fail(errno);
        }
        if (!stamp.same_file(stamp_) || !appended) {
            fine_times_ = files_.fine_change_times(file.fd);
        }
        lines_read = true;
        // The file opened must be the one the appends lead to.
        appended = appended && stamp.same_file(stamp_) && stamp.size >= scan_end_;
        const TSlashOrder start =
            appended ? slash_order_ : TLogReading::default_order(settings_used_);
        TLineSummer summer(settings_used_, keys_, cycle_patterns_, start);
        if (appended) {
            ++stats_.appended_reads;
            scan(file.fd, scan_end_, stamp.size, summer);
        } else {
            ++stats_.full_reads;
            committed_ = {};
            ended_ = false;
            scan(file.fd, 0, stamp.size, summer);
        }
        slash_order_ = summer.reading().slash_order();
        // The order turned after a date was read the old way (by an earlier read too, for all
        // an append knows): once more, in the new order from the first line on.
        if (summer.reading().read_again() || (appended && slash_order_ != start)) {
            TLineSummer again(settings_used_, keys_, cycle_patterns_, slash_order_);
            ++stats_.full_reads;
            committed_ = {};
            ended_ = false;
            scan(file.fd, 0, stamp.size, again);
        }
        stamp_ = stamp;
        read_at_ = started;
        // A file that came out shorter than it said changed while it was read.
        valid_ = ended_ || data_end_ == stamp.size;
    } catch (const EInOutError& e) {
        // The lines before the failure were read, and a line among them that fails a total
        // fails it first; the rest fail with the I/O error.
        current_ = lines_read ? committed_ : TSums{};
        io_error_ = e;
        valid_ = false;
    }
}

void TPeriodTotals::scan(int fd, int64_t from, int64_t to, TLineSummer& summer) {
    // A small file, or the few bytes appended, need no more than their size.
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(kChunk, std::max<int64_t>(to - from, 64)));
    if (buffer_.size() < wanted + kPadding) {
        buffer_.resize(wanted + kPadding);
    }
    // Room for the longest line a session can have, its line end and the byte after a CR.
    constexpr size_t kLongest = kMaxLine + 2;
    int64_t base = from;  // the file offset of buffer_[0]
    int64_t next = from;  // the next byte to read
    size_t have = 0;
    // Within a line longer than any session, whose bytes are passed over, not kept.
    bool passing_over = false;
    int64_t passed_line = 0;  // where that line began
    // That line ended in a CR that was the last byte read: an LF next belongs to its end.
    bool lf_may_end_it = false;
    for (;;) {
        if (have == buffer_.size() - kPadding) {
            if (have >= kLongest) {
                // The buffer holds nothing but the start of one line, and too much of it.
                passing_over = true;
                passed_line = base;
                base += static_cast<int64_t>(have);
                have = 0;
            } else {
                buffer_.resize(std::min(buffer_.size() * 2, kLongest + kPadding));
            }
        }
        const size_t want = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(buffer_.size() - kPadding - have), to - next));
        size_t got = 0;
        if (want > 0) {
            const int64_t n = files_.read_at(fd, buffer_.data() + have, want, next);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(errno);
            }
            got = static_cast<size_t>(n);
        }
        bool at_end = got == 0;
        if (got > 0) {
            stats_.bytes_read += got;
            char* fresh = buffer_.data() + have;
            if (const auto* z = static_cast<const char*>(std::memchr(fresh, kCtrlZ, got))) {
                got = static_cast<size_t>(z - fresh);
                ended_ = true;
                at_end = true;
                data_end_ = next + static_cast<int64_t>(got) + 1;  // the Ctrl+Z included
            }
            have += got;
            next += static_cast<int64_t>(got);
        }
        if (lf_may_end_it && have > 0) {
            lf_may_end_it = false;
            if (buffer_[0] == '\n') {
                std::memmove(buffer_.data(), buffer_.data() + 1, have - 1);
                ++base;
                --have;
            }
        }

        if (passing_over) {
            const char* end = find_line_end(buffer_.data(), have);
            if (end == nullptr) {
                if (at_end) {
                    // The last line is the long one: nothing of it counts, and an append reads
                    // from its start again.
                    current_ = committed_;
                    scan_end_ = passed_line;
                    if (!ended_) {
                        data_end_ = next;
                    }
                    return;
                }
                base += static_cast<int64_t>(have);
                have = 0;
                continue;
            }
            // Its line end is a CR LF where the LF follows: one line end, as the rule has it.
            auto past = static_cast<size_t>(end - buffer_.data()) + 1;
            lf_may_end_it = *end == '\r' && past == have;
            if (*end == '\r' && past < have && buffer_[past] == '\n') {
                ++past;
            }
            std::memmove(buffer_.data(), buffer_.data() + past, have - past);
            base += static_cast<int64_t>(past);
            have -= past;
            passing_over = false;
            ++committed_.lines;
        }

        const char* data = buffer_.data();
        const size_t pos = summer.add_lines(committed_, data, have);

        if (at_end) {
            // The last line counts now, but an append may still end it (or bring the LF of its
            // CR), so it is read again next time.
            current_ = committed_;
            size_t length = have - pos;
            if (length > 0 && data[pos + length - 1] == '\r') {
                --length;
            }
            ++current_.lines;
            summer.add(current_, data + pos, length);
            scan_end_ = base + static_cast<int64_t>(pos);
            if (!ended_) {
                data_end_ = next;
            }
            return;
        }
        std::memmove(buffer_.data(), data + pos, have - pos);
        base += static_cast<int64_t>(pos);
        have -= pos;
    }
}

void TPeriodTotals::fail(int system_error) const {
    throw file_error(system_error == 0 ? EIO : system_error, path_);
}

}  // namespace tvl
