// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace tvl::test {
namespace {

bool can_create(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

bool mounted_at(int mountinfo, const std::string& point) {
    std::string text;
    char buffer[4096];
    lseek(mountinfo, 0, SEEK_SET);
    for (ssize_t n; (n = read(mountinfo, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text.find(" " + point + " ") != std::string::npos;
}

// The statuses the chrooted child ends with, one for each thing that can go wrong.
enum : int {
    kFine,
    kNoSetUp,
    kFolderWritable,
    kKeptFileReadOnly,
    kNotRun,
    kLeftReadOnly,
    kLeftMounted
};

// In a chroot "/" is a plain folder, not a mount point, and its propagation cannot be changed.
TEST(MountNamespaceTest, ReadOnlyFolderInAChrootWhoseRootIsNoMountPoint) {
    if (const std::string reason = mount_namespace_unavailable_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TTempDir dir;
    const std::string root = dir.file("root");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/data").c_str(), 0700), 0);
    write_bytes(root + "/data/keep", "");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A namespace of its own, so that whatever is left mounted stays in this test. Where the
        // test itself runs in a chroot, "/" is no mount point and cannot be made private: what
        // is checked below is then all that keeps the machine's mounts clean.
        const int mountinfo = open("/proc/self/mountinfo", O_RDONLY);
        if (mountinfo < 0 || unshare(CLONE_NEWNS) != 0 ||
            (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 && errno != EINVAL) ||
            chroot(root.c_str()) != 0 || chdir("/") != 0) {
            _exit(kNoSetUp);
        }
        const int result = run_with_read_only_folder("/data", "/data/keep", [] {
            if (can_create("/data/new") || errno != EROFS) {
                return static_cast<int>(kFolderWritable);
            }
            return can_create("/data/keep") ? static_cast<int>(kFine)
                                            : static_cast<int>(kKeptFileReadOnly);
        });
        if (result != kFine) {
            _exit(result < 0 ? kNotRun : result);
        }
        if (!can_create("/data/after")) {
            _exit(kLeftReadOnly);
        }
        _exit(mounted_at(mountinfo, "/data") ? kLeftMounted : kFine);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kFine)
        << "1 set-up, 2 folder writable, 3 kept file read-only, 4 not run, 5 left read-only, "
           "6 left mounted";
}

}  // namespace
}  // namespace tvl::test
