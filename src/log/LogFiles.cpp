// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogFiles.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Errors.h"
#include "LineRule.h"
#include "LogEintrag.h"
#include "TextFile.h"
#include "platform/Messages.h"

namespace tvl {

std::string path_beside_program(std::string_view program_file, std::string_view ending) {
    const size_t name_start = program_file.find_last_of("/\\") + 1;  // npos + 1 == 0
    const std::string_view name = program_file.substr(name_start);
    const bool three_letter_extension = name.size() > 4 && name[name.size() - 4] == '.';
    if (three_letter_extension) {
        return std::string(program_file.substr(0, program_file.size() - 3)) + std::string(ending);
    }
    return std::string(program_file) + "." + std::string(ending);
}

namespace {

constexpr size_t kFieldsBeforeComment = 5;

// The six fields of a line, the comment being all that follows the fifth ";"; empty when the line
// has fewer separators, so it holds no whole entry.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t k = 0; k < kFieldsBeforeComment; ++k) {
        const size_t end = line.find(';', start);
        if (end == std::string_view::npos) {
            return {};
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

enum { kTag, kDatum, kStartzeit, kStoppzeit, kDauer, kKommentar };

// How much longer a session's final line can be than its last checkpoint: one checkpoint
// interval of 61 advances. Durations are whole seconds; the half second keeps the comparison
// clear of the rounding of their day fractions.
const TDateTime kCheckpointLag = encode_time(0, 1, 1, 500);

}  // namespace

TLogFiles::TLogFiles(const TProgramPath& program, const TRegionalSettings& settings,
                     const TClock& clock, TMessageBox& message_box, TFileSystem& files)
    : program_(&program),
      settings_(settings),
      clock_(clock),
      message_box_(message_box),
      files_(files) {}

TLogFiles::TLogFiles(std::string log_file, const TRegionalSettings& settings, const TClock& clock,
                     TMessageBox& message_box, TFileSystem& files)
    : named_log_(std::move(log_file)),
      settings_(settings),
      clock_(clock),
      message_box_(message_box),
      files_(files) {}

std::string TLogFiles::log_file() const {
    return program_ != nullptr ? path_beside_program(program_->program_file(), "log") : named_log_;
}

std::string TLogFiles::tmp_file() const {
    return program_ != nullptr ? path_beside_program(program_->program_file(), "tmp")
                               : file_with_ending(named_log_, "tmp");
}

void TLogFiles::delete_checkpoint() {
    const std::string path = tmp_file();
    // A virus scanner or an indexer may hold the file for a moment: one more try at once.
    if (files_.delete_file(path) || files_.delete_file(path)) {
        return;
    }
    message_box_.show_message(
        message_text("Konnte %1 nicht l\xF6schen!", {ansi_from_system_path(path)}));
}

void TLogFiles::append_pending_lines() {
    while (!pending_.empty()) {
        append_line(files_, log_file(), pending_.front(), &own_appends_);
        pending_.erase(pending_.begin());
    }
}

void TLogFiles::write_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                                const std::string& comment) {
    // Once built, the line keeps its stop time however late it reaches the log.
    pending_.push_back(
        log_line(make_log_entry(start_time, stop_time, elapsed, comment, settings_)));
    append_pending_lines();
    if (files_.file_exists(tmp_file())) {
        delete_checkpoint();
    }
}

void TLogFiles::write_pending_lines() {
    if (pending_.empty()) {
        return;
    }
    append_pending_lines();
    if (files_.file_exists(tmp_file())) {
        delete_checkpoint();
    }
}

void TLogFiles::write_checkpoint(TDateTime start_time, TDateTime elapsed,
                                 const std::string& comment) {
    // A checkpoint of this session must not replace the one of a session still unlogged.
    append_pending_lines();
    const TLogEintrag entry = make_log_entry(start_time, now(clock_), elapsed, comment, settings_);
    replace_with_line(files_, tmp_file(), log_line(entry));
}

bool TLogFiles::already_logged(std::string_view checkpoint_line) const {
    const std::vector<std::string_view> checkpoint = fields_of(checkpoint_line);
    const std::string path = log_file();
    if (!files_.file_exists(path)) {
        return false;
    }
    // A session is its start and its comment. Its final line is at least as long as its last
    // checkpoint and at most one checkpoint interval longer (61 advances), so only such a line
    // holds it: a new session with the same comment started within the same second as the last
    // one stopped is shorter, and one that began at the same clock time after the clock went back
    // (summer time ending, the clock set by hand) may be longer by any amount.
    const std::string start = std::string(checkpoint[kTag]) + ";" +
                              std::string(checkpoint[kDatum]) + ";" +
                              std::string(checkpoint[kStartzeit]) + ";";
    const TLogReading reading(settings_, today(clock_));
    const auto duration = [&reading](std::string_view text) -> std::optional<TDateTime> {
        TDateTime value = 0;
        return reading.try_duration(text, value) ? std::optional(value) : std::nullopt;
    };
    const std::optional<TDateTime> checkpoint_dauer = duration(checkpoint[kDauer]);
    TTextFile log;
    log.reset_own(path);
    std::string line;
    bool found = false;
    while (!found) {
        log.read_line(line);
        if (line.starts_with(start)) {
            const std::vector<std::string_view> logged = fields_of(line);
            if (!logged.empty() && logged[kKommentar] == checkpoint[kKommentar]) {
                const std::optional<TDateTime> dauer = duration(logged[kDauer]);
                found = checkpoint_dauer ? dauer && *dauer >= *checkpoint_dauer &&
                                               *dauer <= *checkpoint_dauer + kCheckpointLag
                                         : logged[kDauer] == checkpoint[kDauer];
            }
        }
        if (log.eof()) {
            break;
        }
    }
    log.close();
    return found;
}

void TLogFiles::recover_checkpoint() {
    const std::string path = tmp_file();
    // A checkpoint being written when the program ended; the old one, if any, stands whole.
    const std::string unfinished = new_file_beside(path);
    if (files_.file_exists(unfinished)) {
        files_.delete_file(unfinished);
    }
    if (!files_.file_exists(path)) {
        return;
    }
    TTextFile checkpoint;
    checkpoint.reset_own(path);
    std::string line = checkpoint.read_line();
    checkpoint.close();
    // The line is taken as it stands, but a hand-edited file must not smuggle a NUL into the
    // log; a second line it cannot: the line rule has stopped the read at a CR, an LF or a Ctrl+Z.
    std::replace(line.begin(), line.end(), '\0', ' ');
    // An empty file, a line of blanks or one cut short (power lost while it was written) holds
    // no session and would leave a line in the log that no reader can take.
    const std::vector<std::string_view> fields = fields_of(line);
    if (!holds_no_session(line) && !fields.empty()) {
        // A kill while this session's final line was being appended left part of it; the
        // checkpoint's line takes its place instead of being glued to it or following it.
        cut_unfinished_line(files_, log_file(),
                            std::string(fields[kTag]) + ";" + std::string(fields[kDatum]) + ";" +
                                std::string(fields[kStartzeit]) + ";");
        if (!already_logged(line)) {
            append_line(files_, log_file(), line, &own_appends_);
        }
    }
    delete_checkpoint();
}

}  // namespace tvl
