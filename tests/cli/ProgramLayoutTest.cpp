// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgramLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace tvl {
namespace {

// The two programs find each other beside themselves first (a build folder, a portable copy),
// else by the installed layout, whose ".." are taken by name.
TEST(ProgramLayout, BesideFirstElseTheInstalledFolders) {
    const test::TTempDir dir;
    std::filesystem::create_directories(dir.file("portable"));
    test::write_bytes(dir.file("portable/tvl"), "");
    test::write_bytes(dir.file("portable/tvl-tray"), "");
    const TProgramLayout layout{"../libexec/tarvelo", "../../bin"};
    struct TCase {
        std::string tvl;
        std::string tray;
    };
    const TCase cases[] = {
        {dir.file("portable/tvl"), dir.file("portable/tvl-tray")},
        {"/usr/bin/tvl", "/usr/libexec/tarvelo/tvl-tray"},
        {"/opt/t/bin/tvl", "/opt/t/libexec/tarvelo/tvl-tray"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(tray_program_file(c.tvl, layout), c.tray) << c.tvl;
        EXPECT_EQ(command_line_program_file(c.tray, layout), c.tvl) << c.tray;
    }
    // A folder named like the program is no program beside.
    std::filesystem::create_directories(dir.file("odd/tvl-tray"));
    EXPECT_EQ(tray_program_file(dir.file("odd/tvl"), layout), dir.file("libexec/tarvelo/tvl-tray"));
}

// The command line must stay free of Qt: a status bar calls it every second.
TEST(ProgramLayout, TheCommandLineLinksNoQtLibrary) {
    std::string libraries;
    if (FILE* pipe = ::popen("ldd '" TVL_PROGRAM "'", "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            libraries.append(buffer, got);
        }
        ASSERT_EQ(::pclose(pipe), 0) << libraries;
    }
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}

}  // namespace
}  // namespace tvl
