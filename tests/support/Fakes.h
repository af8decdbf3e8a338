#pragma once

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

// A clock that says what the test sets.
class TFakeClock final : public TClock {
public:
    TSystemTime time{2000, 12, 25, 20, 15, 3, 0};
    TSystemTime local_now() const override { return time; }
    void set(int year, int month, int day, int hour, int minute, int second) {
        time = {year, month, day, hour, minute, second, 0};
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

// The real file tests, with deletions that fail a given number of times.
class TFlakyFileSystem final : public TFileSystem {
public:
    int failing_deletions = 0;
    int deletion_attempts = 0;

    bool delete_file(const std::string& path) override {
        ++deletion_attempts;
        if (failing_deletions > 0) {
            --failing_deletions;
            return false;
        }
        return TFileSystem::delete_file(path);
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
