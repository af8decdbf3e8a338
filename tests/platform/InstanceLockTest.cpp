// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceLock.h"
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "TempDir.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tvl {
namespace {

// Only the last part of the path is searched for an extension, with "/" and "\" both ending a
// folder name. So the dot in "log.d" is left alone, the leading dot of ".tarvelo" starts no
// extension, and of "tvl.2025.csv" only ".csv" is replaced.
TEST(InstanceLock, TheLockFileLiesBesideTheLog) {
    EXPECT_EQ(lock_file_of("/home/anna/.local/share/tarvelo/tvl.log"),
              "/home/anna/.local/share/tarvelo/tvl.lock");
    EXPECT_EQ(lock_file_of("C:\\Tools\\TVL.log"), "C:\\Tools\\TVL.lock");
    // A log named on the command line: its extension replaced, or ".lock" added.
    const std::pair<std::string, std::string> named[] = {
        {"/var/sessions", "/var/sessions.lock"},
        {"/var/lib/tarvelo/sitzungen.txt", "/var/lib/tarvelo/sitzungen.lock"},
        {"/srv/log.d/sitzungen", "/srv/log.d/sitzungen.lock"},
        {"/home/anna/.tarvelo", "/home/anna/.tarvelo.lock"},
        {"/home/anna/tvl.2025.csv", "/home/anna/tvl.2025.lock"},
    };
    for (const auto& [log, lock] : named) {
        EXPECT_EQ(lock_file_of(log), lock) << log;
        // The expected name is derived from the lock's: "/var/sessions.lock" less the four letters
        // "lock" is "/var/sessions.", and with "tmp" it is "/var/sessions.tmp". Both functions
        // must therefore find the extension in the same way.
        EXPECT_EQ(file_with_ending(log, "tmp"), lock.substr(0, lock.size() - 4) + "tmp") << log;
    }
}

TEST(InstanceLock, OneHolderAtATimeAndTheFileStays) {
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    EXPECT_FALSE(lock_is_held(path)) << "no file, no holder";
    {
        // The inner block bounds the holder's life: its destructor releases the lock, which the
        // checks after the block rely on.
        TLogLock first(path);
        ASSERT_TRUE(first.try_take());
        EXPECT_TRUE(first.taken());
        EXPECT_TRUE(lock_is_held(path));
        EXPECT_TRUE(first.try_take()) << "taken once, held";

        // Both objects live in one process, so the lock has to keep apart two holders of the same
        // process. A POSIX record lock, which belongs to the process, would let the second one in.
        TLogLock second(path);
        EXPECT_FALSE(second.try_take());
        EXPECT_FALSE(second.taken());
        EXPECT_TRUE(lock_is_held(path)) << "asking never takes it";
    }
    EXPECT_TRUE(std::filesystem::exists(path)) << "never removed";
    EXPECT_FALSE(lock_is_held(path));
    // The file is still there from the first holder, so its mere existence must not count as a
    // lock.
    TLogLock later(path);
    EXPECT_TRUE(later.try_take());
}

#ifndef _WIN32

// The lock is the file's, however the path to it is spelled.
TEST(InstanceLock, EverySpellingOfTheFolderMeetsTheSameLock) {
    const test::TTempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::create_directory_symlink(dir.file("data"), dir.file("link"));
    // Held under the plain spelling; the three spellings below differ as strings but lead to this
    // same file, so comparing paths would not be enough.
    TLogLock held(lock_file_of(dir.file("data/tvl.log")));
    ASSERT_TRUE(held.try_take());
    for (const std::string& log :
         {dir.file("data//tvl.log"), dir.file("link/tvl.log"), dir.file("data/./tvl.log")}) {
        TLogLock other(lock_file_of(log));
        EXPECT_FALSE(other.try_take()) << log;
        EXPECT_TRUE(lock_is_held(lock_file_of(log))) << log;
    }
}

TEST(InstanceLock, AKilledHolderLeavesNothingThatBlocks) {
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    // The pipe orders the two processes: the parent must not try the lock before the child has
    // taken it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This object is not destroyed in the child, which loops until it is killed. The release
        // tested here is thus the kernel's, not the destructor's.
        TLogLock lock(path);
        const char taken = lock.try_take() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char taken = 0;
    // Blocks until the child has reported. The parent's own write end is closed by now, so a child
    // that died early gives 0 here instead of a hang.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    // One object serves for both attempts: a refused try_take must leave it able to take the lock
    // later.
    TLogLock mine(path);
    EXPECT_FALSE(mine.try_take());
    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting for the child's end makes sure that its descriptors are
    // closed, and the lock with them, before the next checks.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(lock_is_held(path));
    EXPECT_TRUE(mine.try_take());
}

TEST(InstanceLock, ALockFileThatIsALinkOrNoFileIsRefused) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("target"), "kept");
    std::filesystem::create_symlink(dir.file("target"), dir.file("link.lock"));
    std::filesystem::create_directory(dir.file("folder.lock"));
    // The refusal is an exception, not false: false means that somebody else holds the lock, while
    // here the path itself is unfit to be a lock file.
    for (const std::string& path : {dir.file("link.lock"), dir.file("folder.lock")}) {
        TLogLock lock(path);
        EXPECT_THROW(lock.try_take(), std::system_error) << path;
    }
    // The link's target must be neither emptied nor written to on the way to the refusal.
    EXPECT_EQ(test::read_bytes(dir.file("target")), "kept");
}

// Another user's lock file is one he can hold against this user, root included: it is refused
// and left as it is.
TEST(InstanceLock, AnotherUsersLockFileIsRefusedAlsoToRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the lock file must belong to another user";
    }
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    // The line is well formed and the mode below lets everybody read and write, so the owner is
    // what is left to refuse the file for.
    test::write_bytes(path, "tray 99 /x/socket\n");
    ASSERT_EQ(::chown(path.c_str(), 4711, 4711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    TLogLock lock(path);
    EXPECT_THROW(lock.try_take(), std::system_error);
    EXPECT_FALSE(lock.taken());
    EXPECT_EQ(test::read_bytes(path), "tray 99 /x/socket\n");
}

TEST(InstanceLock, TheHolderLineReadsAsTheHoldersWriteIt) {
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    struct TCase {
        std::string text;
        std::optional<TLockHolder> holder;
    };
    // A line is the kind, a space, the process number, a space, the socket's path and a newline.
    // The second space is required even when the path is empty: "service 7 " is read, "tray 12" is
    // not. Only the first line counts, and without its newline it is taken as unfinished.
    const TCase cases[] = {
        {"tray 12 /run/user/1000/tarvelo-a1B2c3/socket\n",
         TLockHolder{"tray", 12, "/run/user/1000/tarvelo-a1B2c3/socket"}},
        // What the version before wrote: the socket in a folder shared by all its logs.
        {"service 4711 /run/user/1000/tarvelo/tvl-0123456789abcdef\n",
         TLockHolder{"service", 4711, "/run/user/1000/tarvelo/tvl-0123456789abcdef"}},
        {"service 7 \n", TLockHolder{"service", 7, ""}},  // it listens nowhere
        {"tray 12 /s\nrest of an earlier line\n", TLockHolder{"tray", 12, "/s"}},
        {"xyz 12 /s\n", std::nullopt},
        {"tray x12 /s\n", std::nullopt},
        {"tray 12x /s\n", std::nullopt},
        {"tray  /s\n", std::nullopt},
        {"tray 12\n", std::nullopt},
        {"tray 12 /s", std::nullopt},  // still being written
        {"", std::nullopt},
    };
    for (const TCase& c : cases) {
        test::write_bytes(path, c.text);
        EXPECT_EQ(read_lock_holder(path), c.holder) << c.text;
    }
    // A missing file reads as no holder, not as an error.
    EXPECT_EQ(read_lock_holder(dir.file("none.lock")), std::nullopt);
}

// A listener on path, as a holder makes one; -1 when it cannot.
int listen_at(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long for sun_path and still ends it with a NUL.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        return -1;
    }
    // The caller closes the descriptor. Closing does not remove the socket's file, which is how a
    // killed holder is imitated further down.
    return fd;
}

TEST(InstanceLock, EachHolderGetsANewFolderOfItsOwn) {
    const test::TTempDir dir;
    const std::string runtime = dir.file("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string socket = make_instance_socket(runtime, dir.path());
    const std::string folder = socket.substr(0, socket.rfind('/'));
    // rfind with position 0 can match only at the start, so a result of 0 means that the folder's
    // path begins with this prefix.
    EXPECT_EQ(folder.rfind(runtime + "/tarvelo-", 0), 0u) << socket;
    // The 15 are the 9 characters of "/tarvelo-" and 6 that differ from call to call.
    EXPECT_EQ(folder.size(), runtime.size() + 15) << socket;
    EXPECT_EQ(socket.substr(folder.size()), "/socket");
    struct stat info {};
    // lstat rather than stat, so that a link in the folder's place would show up as a link.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_NE(make_instance_socket(runtime, dir.path()), socket) << "a name nobody can know";

    // The system service's, open to its group.
    const std::string group_socket = make_instance_socket(runtime, dir.path(), true);
    // The same info is filled anew; 0750 lets the group reach the socket but not add or replace
    // files in the folder.
    ASSERT_EQ(::lstat(group_socket.substr(0, group_socket.rfind('/')).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);

    // Without a usable XDG_RUNTIME_DIR: under the temp folder.
    for (const std::string& unusable :
         {std::string(), std::string("relative/run"), "/" + std::string(100, 'r')}) {
        EXPECT_EQ(make_instance_socket(unusable, dir.path()).rfind(dir.path() + "/tarvelo-", 0), 0u)
            << unusable;
    }
    // With no runtime folder to use, a temp folder that is too long or does not exist leaves no
    // place at all, and that is an error.
    EXPECT_THROW(make_instance_socket("", "/" + std::string(100, 't')), std::system_error);
    EXPECT_THROW(make_instance_socket("", dir.file("none")), std::system_error);

    // It goes with its socket; a folder of the version before, shared by its logs, stays.
    const int fd = listen_at(socket);
    ASSERT_GE(fd, 0);
    // The listener is still open here: removing the files does not depend on closing it first.
    remove_instance_socket(socket);
    ::close(fd);
    EXPECT_FALSE(std::filesystem::exists(folder));
    ASSERT_EQ(::mkdir((runtime + "/tarvelo").c_str(), 0700), 0);
    const int earlier = listen_at(runtime + "/tarvelo/tvl-0123456789abcdef");
    ASSERT_GE(earlier, 0);
    // This folder is named plain "tarvelo", without a suffix of its own. The check below looks for
    // the socket's file, so neither it nor the folder may go.
    remove_instance_socket(runtime + "/tarvelo/tvl-0123456789abcdef");
    ::close(earlier);
    EXPECT_TRUE(std::filesystem::exists(runtime + "/tarvelo/tvl-0123456789abcdef"));
}

// Another user who can write to the temp folder plants what he likes under names a socket's
// folder was once given: none stands in the way, and none is used.
TEST(InstanceLock, APlantedNameNeitherStandsInTheWayNorIsUsed) {
    const test::TTempDir temp;
    ::chmod(temp.path().c_str(), 01777);
    const std::string uid = std::to_string(::geteuid());
    ::mkdir(temp.file("elsewhere").c_str(), 0700);
    ::mkdir(temp.file("tarvelo-" + uid).c_str(), 0777);
    // Now two names are occupied: a folder open to all, and a link that would lead whatever is
    // created through it into "elsewhere".
    ASSERT_EQ(::symlink(temp.file("elsewhere").c_str(), temp.file("tarvelo").c_str()), 0);
    // The names differ from call to call, so one round would say little; twenty must all give a
    // fresh private folder.
    for (int k = 0; k < 20; ++k) {
        const std::string socket = make_instance_socket("", temp.path());
        const std::string folder = socket.substr(0, socket.rfind('/'));
        EXPECT_NE(folder, temp.file("tarvelo-" + uid));
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    // Nothing may have been created through the planted link.
    EXPECT_TRUE(std::filesystem::is_empty(temp.file("elsewhere")));
}

// A holder killed with kill -9 leaves its socket's folder; the next one removes it.
TEST(InstanceLock, TheNextHolderRemovesTheFolderOfAKilledOne) {
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    const std::string left = make_instance_socket(dir.path(), dir.path());
    // Binding and closing leaves the socket's file with nobody listening, as a kill does.
    const int fd = listen_at(left);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        TLogLock killed(path);
        ASSERT_TRUE(killed.try_take());
        // The recorded line is the next holder's only hint to the folder left behind. It has to
        // outlast the release of the lock at the end of this block.
        killed.record_holder({"service", 12, left});
    }
    ASSERT_TRUE(std::filesystem::exists(left));
    const std::string mine = make_instance_socket(dir.path(), dir.path());
    TLogLock next(path);
    ASSERT_TRUE(next.try_take());
    // Recording replaces the old line, so the folder that line names must be cleared away now;
    // afterwards nothing would point to it. The new holder's own folder must stay.
    next.record_holder({"tray", 13, mine});
    EXPECT_FALSE(std::filesystem::exists(left.substr(0, left.rfind('/'))));
    EXPECT_TRUE(std::filesystem::exists(mine.substr(0, mine.rfind('/'))));
    EXPECT_EQ(read_lock_holder(path), (TLockHolder{"tray", 13, mine}));
}

// Runs body in a child with these ids; the child's exit code.
int as_ids(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
           const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once the user is changed, the right to change groups is gone. Setting
        // the real, effective and saved ids together leaves no way back to root.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            // 100 sets a failed change of ids apart from the body's own codes. _exit ends the
            // child without running the test program's exit handlers a second time.
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 128 stands for a child that did not exit by itself, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Serves as user and as group number; the kernel needs no account for it.
constexpr uid_t kOther = 4711;

// Only a holder that the lock file vouches for is asked: its owner's folder and its owner's
// program at the other end.
TEST(InstanceLock, OnlyAHolderTheLockFileVouchesForIsAsked) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: folders and listeners of another user are needed";
    }
    // The mode set next lets the other user's process pass through this folder to its own one
    // below.
    const test::TTempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string lock = dir.file("tvl.lock");
    TLogLock held(lock);
    ASSERT_TRUE(held.try_take());
    const std::string socket = make_instance_socket(dir.path(), dir.path());
    const std::string folder = socket.substr(0, socket.rfind('/'));
    const int listener = listen_at(socket);
    ASSERT_GE(listener, 0);
    // Tells whether connect_to_holder gave a connection for a holder at this path. Nobody accepts
    // on the listener: a connection counts once it is queued, and the queue of 8 is enough for the
    // calls here.
    const auto asked = [&](const std::string& at) {
        const int fd = connect_to_holder(lock, {"tray", 1, at});
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    };
    // The accepted case comes first, so that each refusal below is due to the one thing changed
    // for it.
    EXPECT_TRUE(asked(socket));

    // Another user's listener in a folder of his, and in one that was his when he bound it.
    const std::string his = dir.file("his");
    ASSERT_EQ(::mkdir(his.c_str(), 0700), 0);
    ASSERT_EQ(::chown(his.c_str(), kOther, kOther), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The listener has to be made by a process of the other user, since the kernel notes for a
    // Unix socket the ids of the process that called listen.
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
            ::setresuid(kOther, kOther, kOther) != 0 || listen_at(his + "/socket") < 0) {
            _exit(1);
        }
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char c = 0;
    // Waits until the other user's socket is listening; if the child could not set it up, it exits
    // and the read gives 0.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(asked(his + "/socket")) << "his folder";
    // With the folder now root's and still of mode 0700, the folder passes, and only the ids of
    // the listening process can give the other user away.
    ASSERT_EQ(::chown(his.c_str(), 0, 0), 0);
    EXPECT_FALSE(asked(his + "/socket")) << "his program answers";
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);

    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    EXPECT_FALSE(asked(link + "/socket")) << "a link to the folder";
    // A relative path and an empty one name no folder that could be checked.
    EXPECT_FALSE(asked("socket"));
    EXPECT_FALSE(asked(""));
    // Each mode grants one thing too many: 0755 and 0701 let others in, 0770 lets the group write.
    for (const mode_t open : {mode_t{0755}, mode_t{0770}, mode_t{0701}}) {
        ASSERT_EQ(::chmod(folder.c_str(), open), 0);
        EXPECT_FALSE(asked(socket)) << "a folder of mode " << std::oct << open;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    EXPECT_TRUE(asked(socket)) << "the system service's folder, open to its group";
    // A lock file others may write may hold anybody's line.
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    // The folder and the listener are as in the accepted case before; the lock file's mode alone
    // turns the answer.
    EXPECT_FALSE(asked(socket));
    ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
    EXPECT_TRUE(asked(socket));
    ::close(listener);
}

// Who may ask a holder, by the credentials the kernel gives of the caller.
TEST(InstanceLock, TheUserRootAndWithGroupAccessTheGroupMayAsk) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: callers of other users are needed";
    }
    const test::TTempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string socket = dir.file("socket");
    const int listener = listen_at(socket);
    ASSERT_GE(listener, 0);
    // Everybody may connect, so the answer comes from peer_may_ask and not from the socket's file
    // mode.
    ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);
    const gid_t ours = ::getegid();
    struct TCase {
        const char* who;
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;
        bool alone;       // may ask a holder without group access
        bool with_group;  // may ask one with it
    };
    // The test runs as root, so "the user" is root as well. Our group counts both as the caller's
    // main group and among the further ones; the last case shows that merely having further groups
    // does not help.
    const TCase cases[] = {
        {"the user", ::geteuid(), ours, {}, true, true},
        {"another user", kOther, kOther, {}, false, false},
        {"another user of the group", kOther, ours, {}, false, true},
        {"another user with the group besides his own",
         kOther,
         kOther,
         {kOther + 1, ours},
         false,
         true},
        {"another user with other groups", kOther, kOther, {kOther + 1, kOther + 2}, false, false},
    };
    for (const TCase& c : cases) {
        for (const bool group_access : {false, true}) {
            // The child has exited before its connection is accepted. That works because the
            // connection stays queued and the kernel noted the caller's ids, groups included, at
            // connect.
            const int connected = as_ids(c.uid, c.gid, c.groups, [&] {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                           ? 0
                           : 1;
            });
            // Checked before accept, which would wait without end if no connection had been
            // queued.
            ASSERT_EQ(connected, 0) << c.who;
            const int fd = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(fd, 0);
            // For "another user of the group", for instance, false is expected without group
            // access and true with it.
            EXPECT_EQ(peer_may_ask(fd, group_access), group_access ? c.with_group : c.alone)
                << c.who << (group_access ? ", with group access" : "");
            ::close(fd);
        }
    }
    ::close(listener);
}

#endif

}  // namespace
}  // namespace tvl
