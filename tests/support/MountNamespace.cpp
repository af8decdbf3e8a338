// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tvl::test {

int run_with_read_only_folder(const std::string& folder, const std::string& writable,
                              const std::function<int()>& body) {
    return run_with_read_only_folder(
        folder, writable.empty() ? std::vector<std::string>{} : std::vector<std::string>{writable},
        body);
}

int run_with_read_only_folder(const std::string& folder, const std::vector<std::string>& writable,
                              const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Mounts made here must not travel back to the machine's namespace.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(255);
        }
        for (const std::string& file : writable) {
            if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                _exit(255);
            }
        }
        // The files' own mounts come along and keep their own, writable, flags.
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            _exit(255);
        }
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string mount_namespace_unavailable_reason() {
    if (geteuid() != 0) {
        return "not root: private mount namespaces need root";
    }
    const int result = run_with_read_only_folder("/tmp", "", [] { return 0; });
    return result == 0 ? std::string() : "cannot make a private mount namespace";
}

}  // namespace tvl::test
