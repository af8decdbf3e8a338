// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramLayout.h"

#include <sys/stat.h>

#include <vector>

#ifndef TVL_TRAY_FROM_BIN
// Works out where the partner of a running program lies, from that program's own path. A regular
// file beside it wins; otherwise the path is put together from the folder and the relative way in
// the layout, without a check that the file exists. The build may define both macros, and each has
// to lead back from where the other leads.
#define TVL_TRAY_FROM_BIN "../libexec/tarvelo"
#endif
#ifndef TVL_BIN_FROM_TRAY
#define TVL_BIN_FROM_TRAY "../../bin"
#endif

namespace tvl {
namespace {

std::string folder_of(std::string_view file) {
    // A file directly under the root gives an empty folder, and adding "/tvl" to that is still
    // right.
    const size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(file.substr(0, slash));
}

bool is_file(const std::string& path) {
    struct stat info {};
    // stat() follows links, so a link to a regular file counts; a failed call counts as no file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/usr/bin/../libexec/tarvelo" as "/usr/libexec/tarvelo": the path is shown and written into
// entries, and "/usr/bin" may be a link (merged /usr), so ".." is taken by name.
std::string joined(const std::string& folder, std::string_view relative) {
    // From "/usr/bin" and "../libexec/tarvelo" the parts are usr, bin, then usr, then usr,
    // libexec, tarvelo. The folder has to be absolute, because the result always begins with "/".
    std::vector<std::string> parts;
    const auto add = [&parts](std::string_view path) {
        while (!path.empty()) {
            const size_t slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            if (part == "..") {
                if (!parts.empty()) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
        }
    };
    add(folder);
    add(relative);
    std::string path;
    for (const std::string& part : parts) {
        path.append("/").append(part);
    }
    return path.empty() ? std::string("/") : path;
}

}  // namespace

TProgramLayout installed_layout() {
    return {TVL_TRAY_FROM_BIN, TVL_BIN_FROM_TRAY};
}

std::string tray_program_file(std::string_view command_line_file, const TProgramLayout& layout) {
    const std::string folder = folder_of(command_line_file);
    const std::string beside = folder + "/tvl-tray";
    return is_file(beside) ? beside : joined(folder, layout.from_bin) + "/tvl-tray";
}

std::string command_line_program_file(std::string_view tray_file, const TProgramLayout& layout) {
    const std::string folder = folder_of(tray_file);
    const std::string beside = folder + "/tvl";
    return is_file(beside) ? beside : joined(folder, layout.to_bin) + "/tvl";
}

}  // namespace tvl
