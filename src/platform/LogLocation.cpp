// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogLocation.h"

#include "InstanceLock.h"
#include "Messages.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace tvl {

namespace {

#ifndef _WIN32
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool writable(const std::string& path) {
    // access() asks with the real user id, and a read-only mount answers EROFS even to root.
    return ::access(path.c_str(), W_OK) == 0;
}

std::string folder_of(std::string_view file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : std::string(file.substr(0, slash));
}

std::vector<char> passwd_buffer(int name) {
    const long suggested = ::sysconf(name);
    return std::vector<char>(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
}

std::string home_from_passwd() {
    std::vector<char> buffer = passwd_buffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

// The user's private group: his primary group, named as he is, that lists nobody else.
bool is_private_group(gid_t group) {
    std::vector<char> user_buffer = passwd_buffer(_SC_GETPW_R_SIZE_MAX);
    passwd user{};
    passwd* user_found = nullptr;
    if (::getpwuid_r(::geteuid(), &user, user_buffer.data(), user_buffer.size(), &user_found) !=
            0 ||
        user_found == nullptr || user.pw_gid != group || user.pw_name == nullptr) {
        return false;
    }
    std::vector<char> group_buffer = passwd_buffer(_SC_GETGR_R_SIZE_MAX);
    for (;;) {
        struct group entry {};
        struct group* found = nullptr;
        const int error =
            ::getgrgid_r(group, &entry, group_buffer.data(), group_buffer.size(), &found);
        if (error == ERANGE) {
            group_buffer.resize(group_buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || entry.gr_name == nullptr ||
            std::string(entry.gr_name) != user.pw_name) {
            return false;
        }
        for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
            if (std::string(*member) != user.pw_name) {
                return false;
            }
        }
        return true;
    }
}

// Whether the folder lies where the system keeps its installed programs.
bool is_system_folder(const std::string& folder) {
    for (const std::string_view root : {"/usr", "/opt", "/bin", "/sbin"}) {
        if (folder.starts_with(root) &&
            (folder.size() == root.size() || folder[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// Root may write anywhere, so "writable" tells nothing for him: a program root installed into a
// folder of the system's is an installed one all the same, and its files go to his data folder.
bool installed_for_root(const std::string& folder) {
    if (::geteuid() != 0 || !is_system_folder(folder)) {
        return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && info.st_uid == 0;
}

// Makes one folder; an existing one is fine.
void make_folder(const std::string& path, mode_t mode, const std::string& named) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), named);
    }
}
#endif

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

TUserFolders system_user_folders() {
    TUserFolders folders{environment("XDG_DATA_HOME"), environment("HOME"),
                         environment("XDG_CONFIG_HOME")};
#ifndef _WIN32
    if (folders.home.empty()) {
        folders.home = home_from_passwd();
    }
#endif
    return folders;
}

std::string data_folder(const TUserFolders& folders) {
    if (!folders.xdg_data_home.empty() && folders.xdg_data_home.front() == '/') {
        return folders.xdg_data_home + "/tarvelo";
    }
    return folders.home + "/.local/share/tarvelo";
}

bool folder_is_the_users(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return false;
    }
    // The sticky bit of /tmp stops nobody from adding a name of his own.
    if ((info.st_mode & S_IWOTH) != 0) {
        return false;
    }
    return (info.st_mode & S_IWGRP) == 0 || is_private_group(info.st_gid);
#endif
}

TLogLocation choose_log_location(std::string_view program_file, std::string_view log_beside,
                                 const TUserFolders& folders) {
#ifdef _WIN32
    (void)log_beside;
    (void)folders;
    return {std::string(program_file), {}};
#else
    const std::string log(log_beside);
    const std::string folder_beside = folder_of(program_file);
    // A folder others can write to would let them plant the log or the checkpoint: a link to
    // one of the user's files, or a file of their own that they could edit later.
    // The lock file lies beside the log too: a log the user may write in a folder he may not
    // serves only where the lock file is there for him already.
    const bool beside =
        !installed_for_root(folder_beside) && folder_is_the_users(folder_beside) &&
        (exists(log) ? writable(log) && (writable(folder_beside) || writable(lock_file_of(log)))
                     : writable(folder_beside));
    if (beside) {
        return {std::string(program_file), {}};
    }
    const std::string folder = data_folder(folders);
    return {folder + "/tvl", folder};
#endif
}

void make_data_folder(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
#else
    const std::string named = message_text("Datenordner %1", {folder});
    if (folder.empty() || folder.front() != '/') {
        throw std::system_error(ENOENT, std::generic_category(), named);
    }
    // The parents as "mkdir -p" makes them; the folder itself is the user's alone, as the
    // data folders of the desktop's conventions are.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        make_folder(folder.substr(0, slash), 0700, named);
    }
    make_folder(folder, 0700, named);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), named);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw std::system_error(ENOTDIR, std::generic_category(), named);
    }
    if (!writable(folder)) {
        throw std::system_error(errno, std::generic_category(), named);
    }
#endif
}

}  // namespace tvl
