// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "FileSystem.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPath.h"
#include "platform/RegionalSettings.h"

namespace tvl {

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
    // A log named on the command line: the files are log_file and its checkpoint
    // (file_with_ending(log_file, "tmp")), whatever the log is called.
    TLogFiles(std::string log_file, const TRegionalSettings& settings, const TClock& clock,
              TMessageBox& message_box, TFileSystem& files);

    std::string log_file() const;
    std::string tmp_file() const;

    // Appends the finished session's line to the log (creating it) and flushes it to the disk,
    // then removes the checkpoint file. Lines left pending by earlier failures go first. Any
    // failure before the removal leaves the checkpoint in place, no part of the line in the log,
    // and the line pending, with its stop time.
    void write_log_entry(TDateTime start_time, TDateTime stop_time, TDateTime elapsed,
                         const std::string& comment);
    // Replaces the checkpoint file with the running session's line, stopped "now"; the file
    // holds the old line or the new one at every moment. The pending lines are appended first:
    // while they cannot be, the checkpoint is not written either, so the one on the disk keeps
    // the session whose line is pending.
    void write_checkpoint(TDateTime start_time, TDateTime elapsed, const std::string& comment);
    // Appends the pending lines, if any, and then removes the checkpoint, which belongs to the
    // last of them. Raises; what could not be written stays pending.
    void write_pending_lines();
    // Lines of finished sessions that could not be written yet, oldest first. Nothing but this
    // object holds them: the program must not end while there are any.
    const std::vector<std::string>& pending_lines() const { return pending_; }
    // At start-up: removes what a crash left of a checkpoint being written, then moves a
    // left-over checkpoint's first line into the log and removes the file. A line that cannot be
    // a whole entry, or a session that some line of the log already holds, is not copied.
    void recover_checkpoint();

    // The appends to the log made through this object, for readers that follow the log.
    const TOwnAppends& own_appends() const { return own_appends_; }

private:
    bool already_logged(std::string_view checkpoint_line) const;
    void append_pending_lines();
    void delete_checkpoint();

    const TProgramPath* program_ = nullptr;
    std::string named_log_;  // used when there is no program path
    const TRegionalSettings& settings_;
    const TClock& clock_;
    TMessageBox& message_box_;
    TFileSystem& files_;
    TOwnAppends own_appends_;
    std::vector<std::string> pending_;
};

}  // namespace tvl
