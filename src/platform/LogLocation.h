// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// Where the log and the checkpoint lie. Beside the program file when the user can write there
// (a portable copy, a build folder); an installed program's folder is not the user's, so its
// files go to the user's data folder instead. Chosen once at start-up.
struct TLogLocation {
    // The path the files are named after, as the program file would be: the program file itself,
    // or "<data folder>/tvl".
    std::string base;
    // Empty beside the program; else the folder that must exist before the first write.
    std::string data_folder;
};

// The user's folders as the environment names them.
struct TUserFolders {
    std::string xdg_data_home;  // may be empty or relative: then ignored
    std::string home;
    std::string xdg_config_home;  // the same
};
TUserFolders system_user_folders();

// $XDG_DATA_HOME/tarvelo, or ~/.local/share/tarvelo when XDG_DATA_HOME is unset or relative.
std::string data_folder(const TUserFolders& folders);

// program_file is the running program, log_beside the log file beside it. Beside wins only in a
// folder nobody else can write to (folder_is_the_users), and then when that log exists and the
// user can write it and its lock file (or make one in the folder), or when there is none and the
// folder is writable; a log the user cannot write (left by a run as root) never wins. Windows
// keeps the files beside the program always. Run as root, a program in a root-owned folder under
// /usr, /opt, /bin or /sbin is an installed one: its files go to root's data folder.
TLogLocation choose_log_location(std::string_view program_file, std::string_view log_beside,
                                 const TUserFolders& folders);

// Whether no user but this one (and root) can change what lies in the folder: it is owned by
// the user or by root, others have no write permission, and a group may write only where it is
// the user's private group (the user's primary group, named as the user, with no other members:
// "make run" under umask 002). Anyone else could plant a link or a file of his own in it.
// Always true on Windows.
bool folder_is_the_users(const std::string& folder);

// Makes the data folder (and missing parents) with mode 0700 when missing and checks that the
// user can write in it. Raises std::system_error naming the folder when that fails.
void make_data_folder(const std::string& folder);

}  // namespace tvl
