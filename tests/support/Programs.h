// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace tvl::test {

// A portable copy as a user makes one: the command line "tvl" copied to program_file and the
// tray program it starts, found beside the built one, copied beside it.
inline void copy_programs(const std::string& built_tvl, const std::string& program_file) {
    const std::filesystem::path from(built_tvl);
    const std::filesystem::path to(program_file);
    std::filesystem::copy_file(from, to);
    std::filesystem::copy_file(from.parent_path() / "tvl-tray", to.parent_path() / "tvl-tray");
}

}  // namespace tvl::test
