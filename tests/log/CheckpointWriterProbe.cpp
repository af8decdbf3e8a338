// SPDX-License-Identifier: GPL-3.0-or-later
// Rewrites the checkpoint beside the program file given as its argument, as fast as it can,
// until it is killed: the test kills it at random moments and looks at what is left. The file
// "<program>.writing" says the loop has begun.
#include "Fakes.h"
#include "log/LogFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const tvl::TFixedProgramPath program(argv[1]);
    const tvl::TRegionalSettings settings = tvl::default_regional_settings();
    tvl::test::TFakeClock clock;
    tvl::test::TRecordingMessageBox boxes;
    tvl::TFileSystem files;
    tvl::TLogFiles log_files(program, settings, clock, boxes, files);
    log_files.write_checkpoint(36885.8, 61.0 / 86400, "manuell");
    tvl::test::write_bytes(std::string(argv[1]) + ".writing", "");
    for (long second = 62;; ++second) {
        log_files.write_checkpoint(36885.8, static_cast<double>(second) / 86400, "manuell");
    }
}
