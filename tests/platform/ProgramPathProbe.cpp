// SPDX-License-Identifier: GPL-3.0-or-later
// A program that tells where it thinks it lies: once as taken at its start, once asked afresh
// after the test has replaced its file. Used by ProgramPathTest.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ProgramPath.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string report = argv[1];
    const std::string go = argv[2];
    const tvl::TSystemProgramPath kept;
    // Written whole, then named, so the test never reads it half-written.
    std::ofstream(report + ".started.tmp") << kept.program_file();
    std::filesystem::rename(report + ".started.tmp", report + ".started");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const tvl::TSystemProgramPath fresh;
    std::ofstream(report + ".tmp") << kept.program_file() << '\n' << fresh.program_file();
    std::filesystem::rename(report + ".tmp", report);
    return 0;
}
