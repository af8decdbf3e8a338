#include "ProgramPath.h"

#include "Ansi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace tvl {

std::string TSystemProgramPath::program_file() const {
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
    return std::string(buffer, static_cast<size_t>(length));
#endif
}

}  // namespace tvl

namespace tvl {

std::string ansi_from_system_path(std::string_view path) {
#ifdef _WIN32
    return std::string(path);
#else
    return ansi_from_utf8(path);
#endif
}

}  // namespace tvl
