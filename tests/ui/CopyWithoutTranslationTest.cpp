// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of the program without its tarvelo_en.qm (a folder of its own, nothing installed)
// still answers in English in an English environment: the texts of the libraries and of
// tvl-service come from the English built into the programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tvl {
namespace {

// Copies the main program and the service program into one temporary folder, runs the copied main
// program through a shell once per case and looks for the expected text in what it wrote to
// stderr. The cases share that folder, with its broken log, the directory passed as a log and the
// file err that each run overwrites. Each English case is followed by a German one with the same
// arguments, so the environment alone accounts for the different text.
TEST(CopyWithoutTranslation, AnswersInEnglishInAnEnglishEnvironment) {
    const test::TTempDir dir;
    const std::string copy = dir.file("tvl");
    std::filesystem::copy_file(TVL_PROGRAM, copy);
    std::filesystem::copy_file(TVL_SERVICE, dir.file("tvl-service"));
    ASSERT_FALSE(std::filesystem::exists(dir.file("tarvelo_en.qm")));
    // The fifth field, kaputt, is the one that cannot be read as a time, and the expected message
    // quotes the whole line around it.
    test::write_bytes(dir.file("bad.log"), "Mi.;16.12.2026;08:00:00;08:50:00;kaputt;VPN\r\n");
    std::filesystem::create_directory(dir.file("folder"));

    struct TCase {
        const char* environment;
        std::string arguments;
        std::string said;  // a line of stderr
    };
    // The cases keep c_str() pointers into these two strings, so both must outlive the array.
    const std::string german = "LANGUAGE=de LANG=C.UTF-8";
    const std::string english = "LANG=C.UTF-8";
    const TCase cases[] = {
        {english.c_str(), "report --log '" + dir.file("bad.log") + "'",
         "Line 1 \xE2\x80\x9CMi.;16.12.2026;08:00:00;08:50:00;kaputt;VPN\xE2\x80\x9D: 'kaputt' is "
         "not a valid time\n"},
        {german.c_str(), "report --log '" + dir.file("bad.log") + "'",
         "Zeile 1 \xE2\x80\x9EMi.;16.12.2026;08:00:00;08:50:00;kaputt;VPN\xE2\x80\x9C: 'kaputt' "
         "ist keine g\xC3\xBCltige Zeit\n"},
        {english.c_str(), "budget 40x",
         "tvl: Invalid hour budget '40x' (allowed are, for example, 40, 40h, 40:30 or 40.5h)\n"},
        {german.c_str(), "budget 40x",
         "tvl: Ung\xC3\xBCltiges Stundenbudget '40x' (erlaubt sind etwa 40, 40h, 40:30 oder "
         "40,5h)\n"},
        {english.c_str(), "status --log '" + dir.file("folder") + "'",
         "tvl: '" + dir.file("folder") + "' is not a file.\n"},
        {german.c_str(), "status --log '" + dir.file("folder") + "'",
         "tvl: '" + dir.file("folder") + "' ist keine Datei.\n"},
    };
    for (const TCase& c : cases) {
        const std::string err = dir.file("err");
        // env -i drops the caller's own language variables, and c.environment stays unquoted so
        // that the shell splits it into separate assignments.
        test::run_program({"/bin/sh", "-c",
                           "exec /usr/bin/env -i " + std::string(c.environment) + " HOME='" +
                               dir.path() + "' XDG_CONFIG_HOME='" + dir.file("config") + "' '" +
                               copy + "' " + c.arguments + " >/dev/null 2>'" + err + "'"},
                          {});
        const std::string said = test::read_bytes(err);
        EXPECT_NE(said.find(c.said), std::string::npos)
            << c.environment << " tvl " << c.arguments << ":\n"
            << said;
    }
}

}  // namespace
}  // namespace tvl
