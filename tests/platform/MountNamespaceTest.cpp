// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <sstream>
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

// The mount points of the namespace whose mountinfo this is, as its root sees them.
// The mount points of a mountinfo, or of those below the folder `below` when one is given.
std::set<std::string> mount_points(int mountinfo, const std::string& below = "") {
    std::string text;
    char buffer[4096];
    lseek(mountinfo, 0, SEEK_SET);
    for (ssize_t n; (n = read(mountinfo, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    std::set<std::string> points;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (below.empty() || point.starts_with(below + "/")) {
            points.insert(point);
        }
    }
    return points;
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

// The mount points of the test's namespace and of the child's own, as the test's root sees them.
struct TMountInfo {
    int outer;
    int own;
};

// Runs body in a child chrooted into root, in a mount namespace of its own so that whatever is
// left mounted stays in this test. Where the test itself runs in a chroot, "/" is no mount point
// and cannot be made private: what body checks is then all that keeps the machine's mounts
// clean. The child's exit status, or -1.
int in_chroot(const std::string& root, const std::function<int(const TMountInfo&)>& body) {
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // A mountinfo shows the namespace it was opened in, seen from the root of that moment.
        TMountInfo mountinfo{open("/proc/self/mountinfo", O_RDONLY), -1};
        if (mountinfo.outer < 0 || unshare(CLONE_NEWNS) != 0 ||
            (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 && errno != EINVAL) ||
            (mountinfo.own = open("/proc/self/mountinfo", O_RDONLY)) < 0 ||
            chroot(root.c_str()) != 0 || chdir("/") != 0) {
            _exit(kNoSetUp);
        }
        _exit(body(mountinfo));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

    const int status = in_chroot(root, [&root](const TMountInfo& mountinfo) {
        const int result = run_with_read_only_folder("/data", "/data/keep", [] {
            if (can_create("/data/new") || errno != EROFS) {
                return static_cast<int>(kFolderWritable);
            }
            return can_create("/data/keep") ? static_cast<int>(kFine)
                                            : static_cast<int>(kKeptFileReadOnly);
        });
        if (result != kFine) {
            return result < 0 ? static_cast<int>(kNotRun) : result;
        }
        if (!can_create("/data/after")) {
            return static_cast<int>(kLeftReadOnly);
        }
        return mounted_at(mountinfo.own, root + "/data") ||
                       mounted_at(mountinfo.outer, root + "/data")
                   ? static_cast<int>(kLeftMounted)
                   : static_cast<int>(kFine);
    });
    EXPECT_EQ(status, kFine)
        << "1 set-up, 2 folder writable, 3 kept file read-only, 4 not run, 5 left read-only, "
           "6 left mounted";
}

// Tests run side by side in one namespace: while the folder is read-only, nothing but the folder
// itself may be mounted in the caller's namespace, or another test's binds could be covered or
// taken away with it. Only what lies in this test's root is looked at: the tests beside it bind
// folders of their own meanwhile.
TEST(MountNamespaceTest, InAChrootOnlyTheFolderItselfIsBoundWhereTheCallerRuns) {
    if (const std::string reason = mount_namespace_unavailable_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TTempDir dir;
    const std::string root = dir.file("root");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/data").c_str(), 0700), 0);
    write_bytes(root + "/data/keep", "");

    const int status = in_chroot(root, [&root](const TMountInfo& mountinfo) {
        std::set<std::string> expected = mount_points(mountinfo.own, root);
        expected.insert(root + "/data");
        const int result = run_with_read_only_folder("/data", "/data/keep", [&] {
            return mount_points(mountinfo.own, root) == expected ? 0 : 2;
        });
        return result < 0 ? 3 : result;
    });
    EXPECT_EQ(status, 0) << "1 set-up, 2 more than the folder bound, 3 not run";
}

// The probe, too, touches nothing but a folder of its own: it works in a chroot without /tmp,
// and leaves nothing behind in the temp folder it is given.
TEST(MountNamespaceTest, TheProbeUsesAFolderOfItsOwn) {
    if (const std::string reason = mount_namespace_unavailable_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TTempDir dir;
    const std::string root = dir.file("root");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/scratch").c_str(), 0700), 0);

    // Only the mounts below the root count: other programs may mount elsewhere meanwhile (a
    // network namespace's bind mount under /run/netns, say).
    const int status = in_chroot(root, [&root](const TMountInfo& mountinfo) {
        const std::set<std::string> before = mount_points(mountinfo.own, root);
        setenv("TMPDIR", "/scratch", 1);
        if (!mount_namespace_unavailable_reason().empty()) {
            return 2;
        }
        if (rmdir("/scratch") != 0) {
            return 3;
        }
        return mount_points(mountinfo.own, root) == before ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "1 set-up, 2 no namespace, 3 left files, 4 left mounts";
}

}  // namespace
}  // namespace tvl::test
