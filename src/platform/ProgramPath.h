// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// The full path of the running program file; the log and checkpoint files lie beside it.
class TProgramPath {
public:
    virtual ~TProgramPath() = default;
    virtual std::string program_file() const = 0;
};

// The program file as the system names it when this object is made (/proc/self/exe on Linux,
// the module file name on Windows). Made once at start-up: a package upgrade or a rebuild may
// replace the file later, and Linux then names the running one ".../tvl (deleted)".
class TSystemProgramPath final : public TProgramPath {
public:
    TSystemProgramPath();
    std::string program_file() const override { return path_; }

private:
    std::string path_;
};

// A path given once, for tests and tools that work on a log elsewhere.
class TFixedProgramPath final : public TProgramPath {
public:
    explicit TFixedProgramPath(std::string path) : path_(std::move(path)) {}
    std::string program_file() const override { return path_; }

private:
    std::string path_;
};

}  // namespace tvl

namespace tvl {

// The file with its extension replaced by the given ending ("/x/a.txt" gives "/x/a.lock"), or
// with "." and the ending added where its name has none ("/x/a" or "/x/.a" give "/x/a.lock",
// "/x/.a.lock"): the checkpoint and the lock of a log named on the command line.
std::string file_with_ending(std::string_view file, std::string_view ending);

// A path as the program's Windows-1252 texts show it: Linux paths are UTF-8, Windows paths
// already come in the ANSI code page.
std::string ansi_from_system_path(std::string_view path);

}  // namespace tvl
