// SPDX-License-Identifier: GPL-3.0-or-later
// One of the log writers on the files beside the program file given, for the tests that run it
// as another user: "stop" writes a session's line, "checkpoint" a checkpoint, "recover" recovers
// a left-over checkpoint. Exit 0 when it went through; 1 and the error's text on stdout when it
// raised.
#include <cstring>
#include <iostream>

#include "Fakes.h"
#include "log/Errors.h"
#include "log/LogFiles.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const tvl::TFixedProgramPath program(argv[2]);
    const tvl::TRegionalSettings settings = tvl::default_regional_settings();
    tvl::test::TFakeClock clock;
    tvl::test::TRecordingMessageBox boxes;
    tvl::TFileSystem files;
    tvl::TLogFiles log_files(program, settings, clock, boxes, files);
    // Monday, 25 December 2000, 19:12, a minute and a second.
    const double start = 36885.8;
    const double elapsed = 61.0 / 86400;
    try {
        if (std::strcmp(argv[1], "stop") == 0) {
            log_files.write_log_entry(start, start + elapsed, elapsed, "manuell");
        } else if (std::strcmp(argv[1], "checkpoint") == 0) {
            log_files.write_checkpoint(start, elapsed, "manuell");
        } else if (std::strcmp(argv[1], "recover") == 0) {
            log_files.recover_checkpoint();
        } else {
            return 2;
        }
    } catch (const tvl::Exception& error) {
        std::cout << error.message();
        return 1;
    }
    return 0;
}
