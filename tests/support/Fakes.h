// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "log/DateTime.h"
#include "log/LogFiles.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPath.h"

namespace tvl::test {

// A clock that says what the test sets: the wall clock's local time, and the monotonic clock
// that sessions are timed by. set() and suspend() move only the wall clock, pass() both.
class TFakeClock final : public TClock {
public:
    TSystemTime time{2000, 12, 25, 20, 15, 3, 0};
    std::chrono::milliseconds monotonic{3'600'000};
    TSystemTime local_now() const override { return time; }
    std::chrono::milliseconds monotonic_now() const override { return monotonic; }
    void set(int year, int month, int day, int hour, int minute, int second) {
        time = {year, month, day, hour, minute, second, 0};
    }
    // Time goes by while the machine runs.
    void pass(std::chrono::milliseconds span) {
        monotonic += span;
        suspend(span);
    }
    // The machine sleeps: the wall clock goes on, the monotonic one stands.
    void suspend(std::chrono::milliseconds span) {
        TDateTime date = 0;
        try_encode_date(time.year, time.month, time.day, date);
        const TDateTime later = date +
                                encode_time(time.hour, time.minute, time.second, time.millisecond) +
                                static_cast<double>(span.count()) / kMSecsPerDay;
        const TDateParts day = decode_date(later);
        const TTimeParts clock = decode_time(later);
        time = {day.year,     day.month,    day.day,          clock.hour,
                clock.minute, clock.second, clock.millisecond};
    }
};

// Records every box instead of showing it; on_show runs while a box is "open", the way ticks
// go on under a modal box.
class TRecordingMessageBox final : public TMessageBox {
public:
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::function<void()> on_show;

    void show_message(const std::string& text) override {
        messages.push_back(text);
        if (on_show) {
            on_show();
        }
    }
    void show_error(const std::string& text) override { errors.push_back(text); }
};

// The real file system calls, recorded in order, with deletions that fail a given number of
// times and a disk that takes only so many more bytes.
class TFlakyFileSystem final : public TFileSystem {
public:
    int failing_deletions = 0;
    int deletion_attempts = 0;
    long write_room = -1;            // bytes the disk still takes; -1: no limit
    std::string full_for;            // writes into this file fail as on a full disk
    std::vector<std::string> calls;  // "write", "sync", "replace", "delete"

    bool delete_file(const std::string& path) override {
        calls.push_back("delete");
        ++deletion_attempts;
        if (failing_deletions > 0) {
            --failing_deletions;
            return false;
        }
        return TFileSystem::delete_file(path);
    }
    long write(int fd, const char* data, size_t size) override {
        calls.push_back("write");
        TFileStamp written;
        TFileStamp full;
        if (!full_for.empty() && stamp_of_file(fd, written) && stamp_of_path(full_for, full) &&
            written.same_file(full)) {
            errno = ENOSPC;
            return -1;
        }
        if (write_room >= 0) {
            if (write_room == 0) {
                errno = ENOSPC;
                return -1;
            }
            size = std::min(size, static_cast<size_t>(write_room));
            write_room -= static_cast<long>(size);
        }
        return TFileSystem::write(fd, data, size);
    }
    int sync(int fd) override {
        calls.push_back("sync");
        return TFileSystem::sync(fd);
    }
    int replace(const std::string& from, const std::string& to) override {
        calls.push_back("replace");
        return TFileSystem::replace(from, to);
    }
};

// A program file "tvl" in a temp folder with its log and checkpoint beside it, and everything
// around them faked.
struct TLogSetup {
    TTempDir dir;
    TFixedProgramPath program{dir.file("tvl")};
    TRegionalSettings settings = default_regional_settings();
    TFakeClock clock;
    TRecordingMessageBox boxes;
    TFlakyFileSystem files;
    TLogFiles log_files{program, settings, clock, boxes, files};

    std::string log_path() const { return dir.file("tvl.log"); }
    std::string tmp_path() const { return dir.file("tvl.tmp"); }
};

}  // namespace tvl::test
