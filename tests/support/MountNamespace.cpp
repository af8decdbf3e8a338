// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "TempDir.h"

namespace tvl::test {

int run_with_read_only_folder(const std::string& folder, const std::string& writable,
                              const std::function<int()>& body) {
    return run_with_read_only_folder(
        folder, writable.empty() ? std::vector<std::string>{} : std::vector<std::string>{writable},
        body);
}

namespace {

// The child's exit statuses for what it could not set up.
constexpr int kNoNamespace = 255;
constexpr int kRootIsNoMountPoint = 254;

// Runs body in a child with a mount namespace of its own, after mount_folder has changed what
// the child sees at folder (false: it could not).
int run_in_child(const std::string& folder, const std::function<bool()>& mount_folder,
                 const std::function<int()>& body, bool folder_is_own_mount) {
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            _exit(kNoNamespace);
        }
        // Mounts made here must not travel back to the machine's namespace: the tree they are
        // made in stops passing them on. Where "/" is no mount point (a chroot, some
        // containers) its propagation cannot be changed; the folder, made a mount of its own
        // by the parent, takes its place.
        if (folder_is_own_mount) {
            if (mount(nullptr, folder.c_str(), nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
                _exit(kNoNamespace);
            }
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(errno == EINVAL ? kRootIsNoMountPoint : kNoNamespace);
        }
        if (!mount_folder()) {
            _exit(kNoNamespace);
        }
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == kNoNamespace) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int run_with_folder_mounted(const std::string& folder, const std::function<bool()>& mount_folder,
                            const std::function<int()>& body) {
    const int result = run_in_child(folder, mount_folder, body, false);
    if (result != kRootIsNoMountPoint) {
        return result;
    }
    // A bind of the folder onto itself, here in this namespace: the child can make its copy a
    // slave that passes nothing back, and unmounting it here afterwards takes it, and every
    // copy a shared tree passed on, away again.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return -1;
    }
    const int own_mount_result = run_in_child(folder, mount_folder, body, true);
    umount2(folder.c_str(), MNT_DETACH);
    return own_mount_result == kRootIsNoMountPoint ? -1 : own_mount_result;
}

}  // namespace

int run_with_read_only_folder(const std::string& folder, const std::vector<std::string>& writable,
                              const std::function<int()>& body) {
    return run_with_folder_mounted(
        folder,
        [&] {
            for (const std::string& file : writable) {
                if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                    return false;
                }
            }
            // The files' own mounts come along and keep their own, writable, flags.
            return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                   mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                         nullptr) == 0;
        },
        body);
}

int run_with_tmpfs(const std::string& folder, size_t bytes, const std::function<int()>& body) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return run_with_folder_mounted(
        folder,
        [&] {
            return mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
                   0;
        },
        body);
}

std::string mount_namespace_unavailable_reason() {
    if (geteuid() != 0) {
        return "not root: private mount namespaces need root";
    }
    // A folder of the probe's own: where "/" is no mount point the folder is bound onto itself
    // in the namespace every test shares, and a bind of /tmp there, taken away again, would
    // take along the binds of the tests that run beside this one.
    try {
        const TTempDir folder;
        const int result = run_with_read_only_folder(folder.path(), "", [] { return 0; });
        return result == 0 ? std::string() : "cannot make a private mount namespace";
    } catch (const std::exception& error) {
        return std::string("cannot make a private mount namespace: ") + error.what();
    }
}

}  // namespace tvl::test
