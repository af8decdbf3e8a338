// SPDX-License-Identifier: GPL-3.0-or-later
#include "Users.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <random>

#include "ChildProcess.h"

namespace tvl::test {
namespace {

// Runs commands as two users that exist only as numbers. as_user() puts setpriv and the ids before
// a command, shell_as() runs a shell that way, and copy_for_others() puts programs where those ids
// can reach them. All of it rests on root, which other_users_unavailable_reason() checks.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

uid_t first_id() {
    // Drawn once and then kept, so victim() and attacker() match through the run. The ids are
    // even: a draw of 5 gives 3000010, and the attacker takes 3000011, which no other draw yields.
    static const uid_t id = [] {
        std::mt19937 random{std::random_device{}()};
        return static_cast<uid_t>(3000000 +
                                  2 * std::uniform_int_distribution<int>(0, 999999)(random));
    }();
    return id;
}

}  // namespace

TTestUser victim() {
    return {first_id(), first_id()};
}

TTestUser attacker() {
    return {first_id() + 1, first_id() + 1};
}

std::vector<std::string> as_user(const TTestUser& user, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{kSetpriv, "--reuid=" + std::to_string(user.uid),
                                       "--regid=" + std::to_string(user.gid), "--clear-groups",
                                       "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

int shell_as(const TTestUser& user, const std::string& command) {
    return run_program(as_user(user, {"/bin/sh", "-c", command}), {});
}

std::string copy_for_others(const std::string& program, const std::string& folder) {
    // The umask may narrow a new folder's mode, hence the chmod after it; parent folders keep
    // theirs.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    ::chmod(copy.c_str(), 0755);
    return copy;
}

std::string other_users_unavailable_reason() {
    if (::geteuid() != 0) {
        return "not root: acting as other users needs root";
    }
    if (::access(kSetpriv, X_OK) != 0) {
        return "no setpriv";
    }
    return {};
}

}  // namespace tvl::test
