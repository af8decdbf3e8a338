// Recovery of a left-over checkpoint, on any checkpoint and any log: afterwards the log is the
// log before and at most one whole line more, the checkpoint's first line, never cut, never
// glued onto an unfinished line and never one the log already holds.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FuzzInput.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogFiles.h"

namespace {

using namespace tvl;
using fuzz::broken;
using fuzz::shown;

// The lines a reader finds, by the line rule, up to the first Ctrl+Z.
std::vector<std::string> lines_of(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t cr = text.find('\r', pos);
        if (cr == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, cr - pos));
        pos = cr + 1;
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

// The checkpoint's line as it may reach the log: as it is, or with the bytes that would break
// a line (LF, NUL) made blanks.
bool is_checkpoint_line(const std::string& added, const std::string& checkpoint_line) {
    std::string blanked = checkpoint_line;
    std::replace_if(
        blanked.begin(), blanked.end(), [](char c) { return c == '\n' || c == '\0'; }, ' ');
    return added == checkpoint_line || added == blanked;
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

    const bool log_now = access(log_path.c_str(), F_OK) == 0;
    const std::string log_after = log_now ? test::read_bytes(log_path) : std::string();
    if (have_log && !log_now) {
        broken("the log is gone");
    }
    if (!failed && (shape & 2) == 0 && access(tmp_path.c_str(), F_OK) == 0 &&
        boxes.messages.empty()) {
        broken("the checkpoint stays without a word");
    }
    if (log_after == log_before) {
        return 0;
    }
    if ((shape & 2) != 0) {
        broken("the log changed without a checkpoint");
    }

    // What stands before the new line: the old log, less a Ctrl+Z that was its very last byte,
    // since every reader stops there.
    std::string kept = log_before;
    if (!kept.empty() && kept.back() == '\x1A') {
        if (log_after.compare(0, log_before.size(), log_before) == 0) {
            broken("the new line stands behind the Ctrl+Z that ends the log");
        }
        kept.pop_back();
    }
    if (log_after.compare(0, kept.size(), kept) != 0) {
        broken("the old log was changed: " + shown(log_after.substr(0, 120)));
    }
    std::string added = log_after.substr(kept.size());
    // A log that does not end with a line end gets one, so that nothing is glued to its last line.
    const bool open_end = !kept.empty() && kept.back() != '\r' &&
                          !(kept.size() >= 2 && kept.compare(kept.size() - 2, 2, "\r\n") == 0);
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
    const std::vector<std::string> old_lines = lines_of(log_before);
    if (std::find(old_lines.begin(), old_lines.end(), added) != old_lines.end()) {
        broken("added a line the log already holds: " + shown(added));
    }
    return 0;
}
