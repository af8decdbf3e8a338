// SPDX-License-Identifier: GPL-3.0-or-later
// The period totals against a plain read of the whole log, after any change to the log that
// anyone may make: lines appended whole or in pieces, bytes changed in place, the log cut
// short, replaced or removed, and the day, the month or the regional settings changed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "Fakes.h"
#include "FullReadTotals.h"
#include "FuzzInput.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogEintrag.h"
#include "log/PeriodTotals.h"

namespace {

using namespace tvl;
using fuzz::broken;
using test::TPeriod;

// A total as a caller sees it: the sum to the millisecond, or the error's text.
struct TOutcome {
    bool failed = false;
    std::string message;
    long long msecs = 0;
    bool operator==(const TOutcome&) const = default;
};

template <class TSum>
TOutcome outcome(TSum sum) {
    try {
        return {false, {}, std::llround(sum() * kMSecsPerDay)};
    } catch (const Exception& error) {
        return {true, error.message(), 0};
    }
}

std::string shown(const TOutcome& outcome) {
    return outcome.failed ? "error " + fuzz::shown(outcome.message)
                          : std::to_string(outcome.msecs) + " ms";
}

class TLog {
public:
    explicit TLog(const std::string& path) : path_(path) {}

    std::string bytes() const { return test::read_bytes(path_); }
    bool exists() const { return access(path_.c_str(), F_OK) == 0; }

    void append(const std::string& bytes) const {
        const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        write_all(fd, bytes);
    }
    // Bytes changed in place: the size stays.
    void overwrite(size_t offset, const std::string& bytes) const {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0 && lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            broken("cannot seek in the log");
        }
        write_all(fd, bytes);
    }
    void cut(size_t size) const {
        if (truncate(path_.c_str(), static_cast<off_t>(size)) != 0) {
            broken("cannot cut the log");
        }
    }
    void replace(const std::string& bytes) const { test::write_bytes(path_, bytes); }
    void remove() const { unlink(path_.c_str()); }

private:
    static void write_all(int fd, const std::string& bytes) {
        if (fd < 0) {
            broken("cannot open the log");
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                broken("cannot write the log");
            }
            done += static_cast<size_t>(n);
        }
        close(fd);
    }

    std::string path_;
};

// A session's line as the program writes it, within the last forty days.
std::string session_line(uint32_t day, uint32_t start_second, uint32_t seconds,
                         const TRegionalSettings& settings, const TClock& clock) {
    const TDateTime start = today(clock) - day % 40 + start_second % 86400 / 86400.0;
    const TDateTime elapsed = seconds % 200000 / 86400.0;
    return log_line(make_log_entry(start, start + elapsed, elapsed, "manuell", settings)) + "\r\n";
}

std::string session_line(fuzz::TFuzzInput& input, const TRegionalSettings& settings,
                         const TClock& clock) {
    const uint32_t day = input.byte();
    const uint32_t start_second = input.number(2);
    return session_line(day, start_second, input.number(3), settings, clock);
}

// Many lines from two bytes, so that short inputs reach logs where a change in the middle lies
// far from both ends.
std::string session_lines(fuzz::TFuzzInput& input, const TRegionalSettings& settings,
                          const TClock& clock) {
    const int count = input.byte() % 250 + 1;
    uint32_t state = input.byte() + 1u;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    std::string lines;
    for (int n = 0; n < count; ++n) {
        const uint32_t day = next();
        const uint32_t start_second = next();
        lines += session_line(day, start_second, next() % 7200, settings, clock);
    }
    return lines;
}

// Somewhere in a file of the given size, spread over all of it.
size_t offset_in(fuzz::TFuzzInput& input, size_t size) {
    return static_cast<size_t>(uint64_t{input.number(2)} * size / 65536);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TFuzzInput input(data, size);
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.log");
    const TLog log(path);
    TRegionalSettings settings = fuzz::settings_for(input.byte());
    test::TFakeClock clock;
    clock.set(2001, 3, 2, 12, 0, 0);
    TPeriodTotals totals([&] { return path; }, settings, clock);

    for (int step = 0; step < 64 && !input.empty(); ++step) {
        const std::string before = log.exists() ? log.bytes() : std::string();
        bool same_size = false;
        switch (input.byte() % 9) {
            case 0: log.append(session_line(input, settings, clock)); break;
            case 1: log.append(session_lines(input, settings, clock)); break;
            case 2: log.append(input.bytes(input.byte() % 64)); break;
            case 3:
                if (!before.empty()) {
                    const size_t offset = offset_in(input, before.size());
                    log.overwrite(offset, input.bytes(std::min<size_t>(input.byte() % 16 + 1,
                                                                       before.size() - offset)));
                    same_size = true;
                }
                break;
            case 4:
                if (!before.empty()) {
                    // A line edited in the middle and one appended, between two refreshes.
                    const size_t offset = offset_in(input, before.size());
                    log.overwrite(offset, input.bytes(std::min<size_t>(input.byte() % 8 + 1,
                                                                       before.size() - offset)));
                    log.append(session_line(input, settings, clock));
                }
                break;
            case 5:
                if (log.exists()) {
                    log.cut(offset_in(input, before.size()));
                }
                break;
            case 6: log.replace(session_line(input, settings, clock)); break;
            case 7: log.remove(); break;
            default: {
                const uint8_t what = input.byte();
                if (what % 3 == 0) {
                    settings = fuzz::settings_for(input.byte());
                } else {
                    // Another hour, day or month; sometimes the year's end.
                    const int day = what % 3 == 1 ? input.byte() % 28 + 1 : 31;
                    const int month = what % 3 == 1 ? input.byte() % 12 + 1 : 12;
                    clock.set(2001, month, day, input.byte() % 24, 0, 0);
                }
                break;
            }
        }
        for (const TPeriod period : {TPeriod::today, TPeriod::month, TPeriod::total}) {
            const auto reference = [&] {
                return test::full_read::sum(period, path, settings, clock);
            };
            const auto cached = [&] {
                return period == TPeriod::today   ? totals.sum_today()
                       : period == TPeriod::month ? totals.sum_month()
                                                  : totals.sum_total();
            };
            TOutcome got = outcome(cached);
            const TOutcome want = outcome(reference);
            if (got != want && same_size) {
                // Change times kept in ticks may not show a change of the same size made within
                // the tick of the last read; it must show once the tick has passed.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                got = outcome(cached);
            }
            if (got != want) {
                broken("step " + std::to_string(step) + ", period " +
                       std::to_string(static_cast<int>(period)) + ": totals " + shown(got) +
                       ", full read " + shown(want) + ", log of " +
                       std::to_string(log.exists() ? log.bytes().size() : 0) + " bytes");
            }
        }
    }
    return 0;
}
