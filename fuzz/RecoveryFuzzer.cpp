// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery of a left-over checkpoint, on any checkpoint and any log: afterwards the log is the
// log before and at most one whole line more, the checkpoint's first line, never cut, never
// glued onto an unfinished line and never one the log already holds.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FuzzInput.h"
#include "TempDir.h"
#include "log/DateTime.h"
#include "log/Errors.h"
#include "log/LogFiles.h"

namespace {

using namespace tvl;
using fuzz::broken;
using fuzz::shown;

// The lines a reader finds, by the line rule, up to the first Ctrl+Z: a line ends at CR, at LF,
// or at CR LF, which is one line end.
std::vector<std::string> lines_of(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

bool ends_a_line(const std::string& bytes) {
    return !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

// A NUL would cut the line short for some readers: the checkpoint's line may reach the log with
// its NULs made blanks.
std::string blanked(std::string line) {
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

bool is_checkpoint_line(const std::string& added, const std::string& checkpoint_line) {
    return added == checkpoint_line || added == blanked(checkpoint_line);
}

// Tag, Datum, Startzeit and Kommentar of a whole entry, and its Dauer; empty for any other line.
struct TSession {
    std::string key;
    std::string dauer;
};
TSession session_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 5) {
        const size_t end = line.find(';', start);
        if (end == std::string::npos) {
            return {};
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return {fields[0] + ";" + fields[1] + ";" + fields[2] + ";" + line.substr(start), fields[4]};
}

// The log holds this session already: the same start and comment, and a Dauer no shorter than
// the checkpoint's and at most 61 seconds, one checkpoint interval, longer (a session stopped and
// another with the same comment started within the same second is shorter, one that began at the
// same clock time after the clock went back may be longer by any amount: sessions of their own).
bool logged_already(const std::vector<std::string>& lines, const std::string& added,
                    const TRegionalSettings& settings) {
    const TSession session = session_of(added);
    const auto seconds = [&](const std::string& dauer) {
        try {
            return std::llround(parse_duration(dauer, settings) * 86400.0);
        } catch (const Exception&) {
            return -1LL;
        }
    };
    for (const std::string& line : lines) {
        const TSession old = session_of(line);
        if (line == added ||
            (!session.key.empty() && old.key == session.key &&
             seconds(old.dauer) >= seconds(session.dauer) &&
             seconds(old.dauer) <= seconds(session.dauer) + 61 && seconds(session.dauer) >= 0)) {
            return true;
        }
    }
    return false;
}

// A line as the program writes it into a checkpoint, ended by its line end (CR LF, or an LF of
// an editor): such a session must reach the log unless the log holds it already.
bool whole_entry(const std::string& checkpoint, const std::string& line,
                 const TRegionalSettings& settings) {
    if (checkpoint.size() <= line.size() ||
        (checkpoint[line.size()] != '\r' && checkpoint[line.size()] != '\n') ||
        std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t end = line.find(';', start);
        if (end == std::string::npos) {
            return false;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    try {
        TDateTime day = 0;
        try_encode_date(2001, 3, 2, day);
        parse_date(fields[1], settings, day);
        parse_time(fields[2], settings);
        parse_time(fields[3], settings);
        parse_duration(fields[4], settings);
    } catch (const Exception&) {
        return false;
    }
    return fields[0].size() == 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TFuzzInput input(data, size);
    const uint8_t shape = input.byte();
    const test::TTempDir dir;
    const TFixedProgramPath program(dir.file("tvl"));
    const TRegionalSettings settings = fuzz::settings_for(input.byte());
    test::TFakeClock clock;
    test::TRecordingMessageBox boxes;
    TFileSystem files;
    TLogFiles log_files(program, settings, clock, boxes, files);
    const std::string log_path = dir.file("tvl.log");
    const std::string tmp_path = dir.file("tvl.tmp");

    const std::string checkpoint = input.text();
    const std::string log_before = input.rest();
    const bool have_log = (shape & 1) != 0 || !log_before.empty();
    if (have_log) {
        test::write_bytes(log_path, log_before);
    }
    if ((shape & 2) == 0) {
        test::write_bytes(tmp_path, checkpoint);
    }

    bool failed = false;
    try {
        log_files.recover_checkpoint();
    } catch (const Exception&) {
        failed = true;  // a failure may stop recovery, but it must not break the log either
    }

    // What recovery may leave of the old log: all of it, less a last line without a line end
    // that begins with the checkpoint's start or is cut within it (a kill cut that session's
    // final line short).
    std::string base = log_before;
    if ((shape & 2) == 0 && !lines_of(checkpoint).empty()) {
        const std::string first = blanked(lines_of(checkpoint).front());
        const bool whole = std::count(first.begin(), first.end(), ';') >= 5;
        size_t start_end = 0;
        for (int field = 0; whole && field < 3; ++field) {
            start_end = first.find(';', start_end) + 1;
        }
        const std::string start = first.substr(0, start_end);
        const size_t end = log_before.find_last_of("\r\n");
        const size_t line_start = end == std::string::npos ? 0 : end + 1;
        const std::string last = log_before.substr(line_start);
        if (whole && !last.empty() && last.find('\x1A') == std::string::npos &&
            start.starts_with(last.substr(0, start.size()))) {
            base = log_before.substr(0, line_start);
        }
    }

    const bool log_now = access(log_path.c_str(), F_OK) == 0;
    const std::string log_after = log_now ? test::read_bytes(log_path) : std::string();
    if (have_log && !log_now) {
        broken("the log is gone");
    }
    if (!failed && (shape & 2) == 0 && access(tmp_path.c_str(), F_OK) == 0 &&
        boxes.messages.empty()) {
        broken("the checkpoint stays without a word");
    }
    if (!failed && base != log_before && log_after == log_before) {
        broken("the unfinished line of the checkpoint's session stays");
    }
    if (log_after == base || log_after == log_before) {
        const std::vector<std::string> first = lines_of(checkpoint);
        if (!failed && (shape & 2) == 0 && !first.empty() &&
            whole_entry(checkpoint, first.front(), settings) &&
            !logged_already(lines_of(base), first.front(), settings)) {
            broken("the checkpoint's session was lost: " + shown(first.front()));
        }
        return 0;
    }
    if ((shape & 2) != 0) {
        broken("the log changed without a checkpoint");
    }

    // What stands before the new line: the old log, less a Ctrl+Z that was its very last byte,
    // since every reader stops there.
    std::string kept = base;
    if (!kept.empty() && kept.back() == '\x1A') {
        if (log_after.compare(0, base.size(), base) == 0) {
            broken("the new line stands behind the Ctrl+Z that ends the log");
        }
        kept.pop_back();
    }
    if (log_after.compare(0, kept.size(), kept) != 0) {
        broken("the old log was changed: " + shown(log_after.substr(0, 120)));
    }
    std::string added = log_after.substr(kept.size());
    // A log that does not end with a line end gets one, so that nothing is glued to its last line.
    const bool open_end = !kept.empty() && !ends_a_line(kept);
    if (open_end) {
        if (added.compare(0, 2, "\r\n") != 0) {
            broken("the new line is glued onto " +
                   shown(lines_of(kept).empty() ? std::string() : lines_of(kept).back()));
        }
        added.erase(0, 2);
    }
    if (added.size() < 2 || added.compare(added.size() - 2, 2, "\r\n") != 0) {
        broken("the new line has no line end: " + shown(added));
    }
    added.resize(added.size() - 2);
    const std::vector<std::string> checkpoint_lines = lines_of(checkpoint);
    const std::string first = checkpoint_lines.empty() ? std::string() : checkpoint_lines.front();
    if (added.find('\r') != std::string::npos || !is_checkpoint_line(added, first)) {
        broken("added " + shown(added) + ", not the checkpoint's first line " + shown(first));
    }
    if (std::count(added.begin(), added.end(), ';') < 5) {
        broken("added a line that is no whole entry: " + shown(added));
    }
    const std::vector<std::string> old_lines = lines_of(base);
    if (logged_already(old_lines, added, settings)) {
        broken("added a session the log already holds: " + shown(added));
    }
    return 0;
}
