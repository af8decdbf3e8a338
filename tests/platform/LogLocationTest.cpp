// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LogLocation.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "MountNamespace.h"
#include "NetNamespace.h"
#include "TempDir.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

const TUserFolders kUser{"/home/anna/.data", "/home/anna", ""};

TEST(LogLocation, DataFolderFollowsXdgDataHomeWhenItIsAbsolute) {
    struct TCase {
        TUserFolders folders;
        std::string expected;
    };
    const TCase cases[] = {
        {{"/home/anna/.data", "/home/anna", ""}, "/home/anna/.data/tarvelo"},
        {{"", "/home/anna", ""}, "/home/anna/.local/share/tarvelo"},
        // A relative XDG_DATA_HOME is invalid and to be ignored.
        {{"data", "/home/anna", ""}, "/home/anna/.local/share/tarvelo"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(data_folder(c.folders), c.expected) << c.folders.xdg_data_home;
    }
}

// Each case: whether a log lies beside the program, whether the program folder is read-only,
// whether the log (and its lock file, where one is there) stays writable inside it, and where the
// files go.
struct TPlace {
    const char* what;
    bool log_exists;
    bool folder_read_only;
    bool log_writable;
    bool beside;
    bool lock_exists = false;
};

class LogLocationPlaces : public testing::TestWithParam<TPlace> {};

TEST_P(LogLocationPlaces, BesideTheProgramOnlyWhereTheUserCanWrite) {
    const TPlace& place = GetParam();
    if (place.folder_read_only) {
        // As root permissions stop nothing: only a read-only mount makes a folder unwritable.
        const std::string reason = test::mount_namespace_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
    }
    const test::TTempDir dir;
    const std::string program = dir.file("tvl");
    const std::string log = dir.file("tvl.log");
    test::write_bytes(program, "");
    if (place.log_exists) {
        test::write_bytes(log, "");
    }
    std::vector<std::string> writable;
    if (place.log_writable) {
        writable.push_back(log);
    }
    if (place.lock_exists) {
        test::write_bytes(dir.file("tvl.lock"), "");
        writable.push_back(dir.file("tvl.lock"));
    }
    const auto chosen = [&] {
        const TLogLocation location = choose_log_location(program, log, kUser);
        const bool beside = location.base == program && location.data_folder.empty();
        const bool data = location.base == "/home/anna/.data/tarvelo/tvl" &&
                          location.data_folder == "/home/anna/.data/tarvelo";
        return beside ? 1 : data ? 2 : 3;
    };
    const int answer = place.folder_read_only
                           ? test::run_with_read_only_folder(dir.path(), writable, chosen)
                           : chosen();
    EXPECT_EQ(answer, place.beside ? 1 : 2) << place.what << " (3: neither place)";
}

INSTANTIATE_TEST_SUITE_P(
    Places, LogLocationPlaces,
    testing::Values(TPlace{"WritableFolderWithoutALog", false, false, true, true},
                    TPlace{"WritableFolderWithItsLog", true, false, true, true},
                    TPlace{"InstalledProgramsFolder", false, true, false, false},
                    TPlace{"LogLeftThereByARunAsRoot", true, true, false, false},
                    // Only where its lock file is there to be taken as well.
                    TPlace{"WritableLogAndLockInAReadOnlyFolder", true, true, true, true, true},
                    TPlace{"WritableLogWithoutALockInAReadOnlyFolder", true, true, true, false}),
    [](const testing::TestParamInfo<TPlace>& place) { return std::string(place.param.what); });

// Runs body as another user (as setpriv would: ids, no other groups) in a child process; its
// result, or -1 when the ids cannot be taken.
int as_user(uid_t user, gid_t group, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            _exit(255);
        }
        _exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Only a folder nobody but the user (and root) can change holds the log beside the program:
// anyone else could plant a link or a log of his own there.
TEST(LogLocation, TheFolderBesideTheProgramMustBeTheUsersAlone) {
    if (::geteuid() != 0) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here";
        }
        GTEST_SKIP() << "not root: folders of other users are needed";
    }
    constexpr uid_t kAnna = 4721;  // no account: no private group either
    constexpr uid_t kBert = 4722;
    struct TFolder {
        const char* what;
        uid_t runs_as;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool the_users;
    };
    const TFolder folders[] = {
        {"root's own", 0, 0, 0, 0755, true},
        // root's private group: gid 0, named root, no members
        {"root's own, its private group may write", 0, 0, 0, 0775, true},
        {"root's own, another group may write", 0, 0, kBert, 0775, false},
        {"root's own, anybody may write", 0, 0, 0, 0777, false},
        {"root's own, anybody may add names (/tmp)", 0, 0, 0, 01777, false},
        {"another user's", 0, kBert, kBert, 0755, false},
        {"the user's own", kAnna, kAnna, kAnna, 0755, true},
        {"root's, for the user", kAnna, 0, 0, 0755, true},
        {"the user's own, anybody may write", kAnna, kAnna, kAnna, 0777, false},
        {"the user's own, anybody may add names", kAnna, kAnna, kAnna, 01777, false},
        {"the user's own, a group without its account may write", kAnna, kAnna, kAnna, 0775, false},
        {"another user's, for the user", kAnna, kBert, kBert, 0755, false},
    };
    for (const TFolder& f : folders) {
        const test::TTempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string folder = dir.file("program");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), f.owner, f.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), f.mode), 0);
        const int answer = as_user(f.runs_as, f.runs_as == 0 ? 0 : f.runs_as,
                                   [&] { return folder_is_the_users(folder) ? 1 : 0; });
        EXPECT_EQ(answer, f.the_users ? 1 : 0) << f.what;
    }
}

TEST(LogLocation, AFolderOthersCanWriteToSendsTheFilesToTheDataFolder) {
    if (::geteuid() != 0) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here";
        }
        GTEST_SKIP() << "not root";
    }
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        const test::TTempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), mode), 0);
        const std::string program = dir.file("tvl");
        test::write_bytes(program, "");
        for (const bool with_log : {false, true}) {
            if (with_log) {
                test::write_bytes(dir.file("tvl.log"), "");
            }
            const TLogLocation location = choose_log_location(program, dir.file("tvl.log"), kUser);
            EXPECT_EQ(location.data_folder, "/home/anna/.data/tarvelo") << mode << with_log;
        }
    }
}

// Root may write in every folder, so writability cannot tell him an installed program from a
// copy of his own: a root-owned folder of the system's is an installed program's.
TEST(LogLocation, RootsInstalledProgramLogsIntoHisDataFolder) {
    if (::geteuid() != 0) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here";
        }
        GTEST_SKIP() << "not root";
    }
    constexpr uid_t kAnna = 4721;
    struct TCase {
        const char* folder;
        uid_t owner;  // of the folder made under /opt; the system's folders are root's
        uid_t runs_as;
        bool beside;
    };
    const TCase cases[] = {
        {"/usr/bin", 0, 0, false},
        {"/usr/local/bin", 0, 0, false},
        {"/usr/sbin", 0, 0, false},
        {"/bin", 0, 0, false},
        {"/sbin", 0, 0, false},
        {"/opt/tarvelo/bin", 0, 0, false},
        // A user's own copy under /opt is his, as anywhere else.
        {"/opt/anna", kAnna, kAnna, true},
    };
    // A tmpfs over /opt in a namespace of its own: the folders made there are seen by nobody else.
    const int failed = test::run_with_tmpfs("/opt", 1 << 20, [&] {
        int wrong = 0;
        for (const TCase& c : cases) {
            const std::string folder = c.folder;
            if (folder.starts_with("/opt/")) {
                fs::create_directories(folder);
                if (::chown(folder.c_str(), c.owner, c.owner) != 0) {
                    return 200;
                }
            }
            const std::string program = folder + "/tvl";
            const int answer = as_user(c.runs_as, c.runs_as, [&] {
                const TLogLocation location = choose_log_location(program, program + ".log", kUser);
                if (location.base == program && location.data_folder.empty()) {
                    return 1;
                }
                return location.base == "/home/anna/.data/tarvelo/tvl" &&
                               location.data_folder == "/home/anna/.data/tarvelo"
                           ? 2
                           : 3;
            });
            if (answer != (c.beside ? 1 : 2)) {
                std::fprintf(stderr, "%s: answer %d\n", c.folder, answer);
                ++wrong;
            }
        }
        return wrong;
    });
    EXPECT_EQ(failed, 0) << "-1: no tmpfs over /opt; else the cases named above went wrong";
}

TEST(LogLocation, TheDataFolderIsMadeForTheUserAlone) {
    const test::TTempDir dir;
    const std::string folder = dir.file("share/deeper/tarvelo");
    make_data_folder(folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // An existing folder is taken as it is.
    test::write_bytes(folder + "/tvl.log", "kept");
    ::chmod(folder.c_str(), 0750);
    make_data_folder(folder);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(test::read_bytes(folder + "/tvl.log"), "kept");
}

// The error names the folder and why, for the report the program gives instead of a crash.
TEST(LogLocation, AnUnusableDataFolderIsReportedWithItsReason) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("file"), "");
    struct TCase {
        std::string folder;
        int error;
    };
    const TCase cases[] = {
        {dir.file("file/tarvelo"), ENOTDIR},  // a parent is a regular file
        {dir.file("file"), ENOTDIR},          // the folder itself is one
        {"relative/tarvelo", ENOENT},         // no HOME and no XDG_DATA_HOME
    };
    for (const TCase& c : cases) {
        try {
            make_data_folder(c.folder);
            ADD_FAILURE() << c.folder << " made";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error) << c.folder;
            EXPECT_NE(std::string(error.what()).find(c.folder), std::string::npos) << error.what();
        }
    }
}

TEST(LogLocation, AReadOnlyDataFolderIsReported) {
    const std::string reason = test::mount_namespace_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const test::TTempDir dir;
    const std::string folder = dir.file("tarvelo");
    fs::create_directory(folder);
    const int answer = test::run_with_read_only_folder(dir.path(), "", [&] {
        try {
            make_data_folder(folder);
            return 1;
        } catch (const std::system_error& error) {
            return error.code().value() == EROFS ? 0 : 2;
        }
    });
    EXPECT_EQ(answer, 0) << "1: taken as writable, 2: another error";
}

}  // namespace
}  // namespace tvl
