// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemFiles.h"

#include <algorithm>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tvl::test {

// Tells when a file last changed and, on Windows, can hold a file so that nobody else opens it.
// Elsewhere the time is the later of status change and last write, and a path that cannot be
// looked up gives nullopt.
std::optional<std::chrono::system_clock::time_point> last_change(const std::string& path) {
    using std::chrono::duration_cast;
    using std::chrono::system_clock;
#ifdef _WIN32
    // Windows keeps no change time for the entry; the last write is what the totals look at.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns from 1601, 11644473600 s before 1970.
    const uint64_t ticks =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 116444736010000000 ticks less the offset leave 10000000, times 100 ns: one second after
    // 1970.
    const std::chrono::nanoseconds since_1970{
        (static_cast<int64_t>(ticks) - int64_t{116444736000000000}) * 100};
    return system_clock::time_point(duration_cast<system_clock::duration>(since_1970));
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const auto time = [](const timespec& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    // A write time set back by hand still moves the status change time to now, while one set ahead
    // wins by itself.
    const auto changed = std::max(time(info.st_ctim), time(info.st_mtim));
    return system_clock::time_point(duration_cast<system_clock::duration>(changed));
#endif
}

#ifdef _WIN32
// The share mode of 0 makes other opens of the file fail until the handle is closed. The file must
// exist already, as OPEN_EXISTING creates none.
TUnsharedFile::TUnsharedFile(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path);
    }
}

TUnsharedFile::~TUnsharedFile() {
    CloseHandle(handle_);
}
#endif

}  // namespace tvl::test
