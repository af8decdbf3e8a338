// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramPath.h"

#include "Ansi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

namespace tvl {

namespace {

#ifndef _WIN32
// The running file was already replaced or removed: the kernel adds this to its old name.
constexpr std::string_view kDeletedSuffix = " (deleted)";

bool running_file_was_removed() {
    struct stat info {};
    return ::stat("/proc/self/exe", &info) == 0 && info.st_nlink == 0;
}
#endif

std::string system_program_file() {
#ifdef _WIN32
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
#else
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<size_t>(length));
    // Only a file that is really gone carries the suffix; a program may be named so itself.
    if (path.ends_with(kDeletedSuffix) && running_file_was_removed()) {
        path.resize(path.size() - kDeletedSuffix.size());
    }
    return path;
#endif
}

}  // namespace

TSystemProgramPath::TSystemProgramPath() : path_(system_program_file()) {}

}  // namespace tvl

namespace tvl {

std::string ansi_from_system_path(std::string_view path) {
#ifdef _WIN32
    return std::string(path);
#else
    return ansi_from_utf8(path);
#endif
}

std::string file_with_ending(std::string_view file, std::string_view ending) {
    const size_t name_start = file.find_last_of("/\\") + 1;  // npos + 1 == 0
    const size_t dot = file.rfind('.');
    // A dot that begins the name (a hidden file) starts no extension.
    if (dot != std::string_view::npos && dot > name_start) {
        file = file.substr(0, dot);
    }
    return std::string(file) + "." + std::string(ending);
}

}  // namespace tvl
