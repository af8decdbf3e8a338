#include "LogFiles.h"

#include <algorithm>
#include <fstream>

#include "LogEintrag.h"
#include "TextFile.h"

namespace tvl {

bool TFileSystem::file_exists(const std::string& path) const {
    return tvl::file_exists(path);
}
bool TFileSystem::delete_file(const std::string& path) {
    return tvl::delete_file(path);
}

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

size_t separators(std::string_view line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ';'));
}

// The entry without Stoppzeit and Dauer: what a session's checkpoint line and its final line
// have in common. Empty for a line that is not a whole entry.
std::string session_key(std::string_view line) {
    if (separators(line) < kFieldsBeforeComment) {
        return {};
    }
    std::string key;
    size_t field = 0;
    size_t start = 0;
    while (field < kFieldsBeforeComment) {
        const size_t end = line.find(';', start);
        if (field < 3) {
            key.append(line.substr(start, end - start));
            key += ';';
        }
        start = end + 1;
        ++field;
    }
    key.append(line.substr(start));
    return key;
}

// The last line of a text file by the CR rule, read from its tail; empty when there is none
// or it is longer than the tail looked at.
std::string last_line(const std::string& path) {
    constexpr std::streamoff kTail = 4096;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!in) {
        return {};
    }
    if (tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "\r\n") == 0) {
        tail.resize(tail.size() - 2);
    } else if (!tail.empty() && tail.back() == '\r') {
        tail.pop_back();
    }
    const size_t cr = tail.rfind('\r');
    if (cr == std::string::npos) {
        return from == 0 ? tail : std::string();
    }
    size_t begin = cr + 1;
    if (begin < tail.size() && tail[begin] == '\n') {
        ++begin;
    }
    return tail.substr(begin);
}

}  // namespace

TLogFiles::TLogFiles(const TProgramPath& program, const TRegionalSettings& settings,
                     const TClock& clock, TMessageBox& message_box, TFileSystem& files)
    : program_(program),
      settings_(settings),
      clock_(clock),
      message_box_(message_box),
      files_(files) {}

std::string TLogFiles::log_file() const {
    return path_beside_program(program_.program_file(), "log");
}

std::string TLogFiles::tmp_file() const {
    return path_beside_program(program_.program_file(), "tmp");
}

void TLogFiles::append_to_log(std::string_view line) {
    const std::string path = log_file();
    TTextFile log;
    if (files_.file_exists(path)) {
        log.append(path);
    } else {
        log.rewrite(path);
    }
    log.write_line(line);
    log.close();
}

void TLogFiles::delete_checkpoint() {
    const std::string path = tmp_file();
    // A virus scanner or an indexer may hold the file for a moment: one more try at once.
    if (files_.delete_file(path) || files_.delete_file(path)) {
        return;
    }
    message_box_.show_message("Konnte " + ansi_from_system_path(path) + " nicht l\xF6schen!");
}

void TLogFiles::write_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                                const std::string& comment) {
    append_to_log(log_line(make_log_entry(start_time, stop_time, elapsed, comment, settings_)));
    if (files_.file_exists(tmp_file())) {
        delete_checkpoint();
    }
}

void TLogFiles::write_checkpoint(TDateTime start_time, TDateTime elapsed,
                                 const std::string& comment) {
    const TLogEintrag entry = make_log_entry(start_time, now(clock_), elapsed, comment, settings_);
    TTextFile checkpoint;
    checkpoint.rewrite(tmp_file());
    checkpoint.write_line(log_line(entry));
    checkpoint.close();
}

void TLogFiles::recover_checkpoint() {
    const std::string path = tmp_file();
    if (!files_.file_exists(path)) {
        return;
    }
    TTextFile checkpoint;
    checkpoint.reset(path);
    const std::string line = checkpoint.read_line();
    checkpoint.close();
    // An empty file or a line cut short (power lost while it was written) holds no session and
    // would leave a line in the log that no reader can take. A checkpoint whose final line did
    // reach the log (only its deletion failed) must not log the session twice.
    const std::string key = session_key(line);
    if (!key.empty() && key != session_key(last_line(log_file()))) {
        append_to_log(line);
    }
    delete_checkpoint();
}

}  // namespace tvl
