#pragma once

#include <string>
#include <string_view>

#include "DateTime.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPath.h"
#include "platform/RegionalSettings.h"

namespace tvl {

// The two file tests the writers use, as a seam: a test can make a deletion fail, which
// permissions cannot do for root.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    virtual bool file_exists(const std::string& path) const;
    virtual bool delete_file(const std::string& path);
};

// The file beside the program with the given three-letter ending: a program file with a
// three-letter extension ("tvl.exe") has its last three characters replaced ("tvl.log"); any
// other ("tvl" on Linux) gets "." and the ending added ("tvl.log").
std::string path_beside_program(std::string_view program_file, std::string_view ending);

// The log file, the checkpoint file and their three writers. The session hands in its fields;
// nothing here keeps any of them, and the paths are computed afresh at every use.
class TLogFiles {
public:
    TLogFiles(const TProgramPath& program, const TRegionalSettings& settings, const TClock& clock,
              TMessageBox& message_box, TFileSystem& files);

    std::string log_file() const;
    std::string tmp_file() const;

    // Appends the finished session's line to the log (creating it), then removes the
    // checkpoint file. Any failure before the removal leaves the checkpoint in place.
    void write_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                         const std::string& comment);
    // Replaces the checkpoint file with the running session's line, stopped "now".
    void write_checkpoint(TDateTime start_time, TDateTime elapsed, const std::string& comment);
    // Moves a left-over checkpoint's first line into the log and removes the file. A line that
    // cannot be a whole entry, or one whose session already ends the log, is not copied.
    void recover_checkpoint();

private:
    void append_to_log(std::string_view line);
    void delete_checkpoint();

    const TProgramPath& program_;
    const TRegionalSettings& settings_;
    const TClock& clock_;
    TMessageBox& message_box_;
    TFileSystem& files_;
};

}  // namespace tvl
