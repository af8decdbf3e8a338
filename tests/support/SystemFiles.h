// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests need of files beyond std::filesystem, on Linux and on Windows.

#include <chrono>
#include <optional>
#include <string>

namespace tvl::test {

// When the file at path last changed, on the system clock: the later of its contents' and (where
// the system keeps one) its entry's change time. Empty when the file cannot be looked at.
std::optional<std::chrono::system_clock::time_point> last_change(const std::string& path);

#ifdef _WIN32
// Holds a file open, shared with nobody, as another program may: nobody else can open it while
// this lives.
class TUnsharedFile {
public:
    explicit TUnsharedFile(const std::string& path);
    ~TUnsharedFile();
    TUnsharedFile(const TUnsharedFile&) = delete;
    TUnsharedFile& operator=(const TUnsharedFile&) = delete;

private:
    void* handle_;
};
#endif

}  // namespace tvl::test
