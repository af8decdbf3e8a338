// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceLock.h"
#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tvl {
namespace {

// The lock's path is the log's path with the last extension replaced, so programs given the same
// log arrive at the same lock without any setting.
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
        // Both functions must cut the name at the same place. Dropping the 4 letters of "lock"
        // keeps the dot, so "/var/sessions.lock" gives "/var/sessions.tmp".
        EXPECT_EQ(file_with_ending(log, "tmp"), lock.substr(0, lock.size() - 4) + "tmp") << log;
    }
}

TEST(InstanceLock, OneHolderAtATimeAndTheFileStays) {
    const test::TTempDir dir;
    const std::string path = dir.file("tvl.lock");
    EXPECT_FALSE(lock_is_held(path)) << "no file, no holder";
    {
        TLogLock first(path);
        ASSERT_TRUE(first.try_take());
        EXPECT_TRUE(first.taken());
        EXPECT_TRUE(lock_is_held(path));
        EXPECT_TRUE(first.try_take()) << "taken once, held";

        // A second object in the same process is refused too, so the lock belongs to the object
        // that took it and not to the process.
        TLogLock second(path);
        EXPECT_FALSE(second.try_take());
        EXPECT_FALSE(second.taken());
        EXPECT_TRUE(lock_is_held(path)) << "asking never takes it";
    }
    // The destructor releases the lock but leaves the file. If it were removed, one program could
    // hold a lock on the deleted file while another locks a new file of the same name.
    EXPECT_TRUE(std::filesystem::exists(path)) << "never removed";
    EXPECT_FALSE(lock_is_held(path));
    // Comes after lock_is_held on purpose: the question must not leave a lock behind that would
    // refuse this one.
    TLogLock later(path);
    EXPECT_TRUE(later.try_take());
}

#ifndef _WIN32

// The lock is the file's, however the path to it is spelled.
TEST(InstanceLock, EverySpellingOfTheFolderMeetsTheSameLock) {
    const test::TTempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::create_directory_symlink(dir.file("data"), dir.file("link"));
    // Taken through the plain path. The others reach the same file through a doubled slash, a
    // linked folder and a "." step, so comparing path texts would miss them.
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
    // Carries one byte from the child once it has tried the lock, so the parent does not look too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TLogLock lock(path);
        const char taken = lock.try_take() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
        // The child must never leave this block: it would go on running the tests as a second
        // copy. It also keeps the lock's destructor from running, so only the kill can free the
        // lock.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char taken = 0;
    // The parent has closed its own writing end, so if the child dies before it writes, this
    // returns 0 and the test fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    // Refused while the child lives and asked again after its death, so an object that was turned
    // down once must be able to try again.
    TLogLock mine(path);
    EXPECT_FALSE(mine.try_take());
    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal. Once waitpid returns, the child has ended and the system has
    // closed its files, and the lock went with them; a check before that could still find it held.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(lock_is_held(path));
    EXPECT_TRUE(mine.try_take());
}

// Here try_take throws, because false already means that somebody else holds the lock. A link must
// not be followed, or the lock would be taken on whatever file it points to, so the target's bytes
// are compared at the end.
TEST(InstanceLock, ALockFileThatIsALinkOrNoFileIsRefused) {
    const test::TTempDir dir;
    test::write_bytes(dir.file("target"), "kept");
    std::filesystem::create_symlink(dir.file("target"), dir.file("link.lock"));
    std::filesystem::create_directory(dir.file("folder.lock"));
    for (const std::string& path : {dir.file("link.lock"), dir.file("folder.lock")}) {
        TLogLock lock(path);
        EXPECT_THROW(lock.try_take(), std::system_error) << path;
    }
    EXPECT_EQ(test::read_bytes(dir.file("target")), "kept");
}

TEST(InstanceLock, TheSocketLiesInAFolderOfTheUsersOwn) {
    const test::TTempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::create_directory_symlink(dir.file("data"), dir.file("link"));
    const std::string runtime = dir.file("run");
    std::filesystem::create_directory(runtime);
    // The call also makes the folder "tarvelo", which the test has not created. The log itself
    // does not exist, so a path can be worked out before anything is logged.
    const std::string socket = instance_socket_path(dir.file("data/tvl.log"), runtime);
    EXPECT_EQ(socket.rfind(runtime + "/tarvelo/tvl-", 0), 0u) << socket;
    struct stat info {};
    // lstat does not follow links, so a link in the folder's place would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat((runtime + "/tarvelo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask takes in the setuid, setgid and sticky bits as well, so the mode must be exactly
    // 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // Every spelling of the log finds it; another log has its own.
    for (const std::string& log :
         {dir.file("data//tvl.log"), dir.file("link/tvl.log"), dir.file("data/../data/tvl.log")}) {
        EXPECT_EQ(instance_socket_path(log, runtime), socket) << log;
    }
    // The log's file name counts, not just its folder, so two logs side by side do not share a
    // socket.
    EXPECT_NE(instance_socket_path(dir.file("data/other.log"), runtime), socket);

    // Without a usable XDG_RUNTIME_DIR: a folder of the user's own under the temp folder.
    const std::string temp_socket = instance_socket_path(dir.file("data/tvl.log"), "", dir.path());
    const std::string temp_folder = dir.file("tarvelo-" + std::to_string(::geteuid()));
    EXPECT_EQ(temp_socket.rfind(temp_folder + "/tvl-", 0), 0u) << temp_socket;
    // A relative runtime folder is passed over as an empty one is: it would depend on the
    // directory each program was started in.
    EXPECT_EQ(instance_socket_path(dir.file("data/tvl.log"), "relative/run", dir.path()),
              temp_socket);
    // 121 characters of folder alone exceed the 108 bytes Linux has for a socket's path, so the
    // temp folder is used here as well.
    EXPECT_EQ(
        instance_socket_path(dir.file("data/tvl.log"), "/" + std::string(120, 'r'), dir.path()),
        temp_socket)
        << "a runtime folder that leaves no room for a socket's path";
    ASSERT_EQ(::lstat(temp_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Another user who can write to the temp folder plants the folder the socket would lie in, to
// hear of every start or to answer in the program's place: it is never used.
TEST(InstanceLock, APlantedSocketFolderIsRefused) {
    // Only root may give a folder to another user, which the first two plants need.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the planted folder must belong to another user";
    }
    constexpr uid_t other = 4711;
    // plant puts something at folder; elsewhere is a second free path for the plant that needs a
    // link target.
    struct TPlant {
        const char* what;
        void (*plant)(const std::string& folder, const std::string& elsewhere);
    };
    // The plants differ in what gives them away: the first has the right mode but the wrong owner,
    // the fourth the right owner but mode 0755, and the link leads to a folder with both right, so
    // the link itself has to be noticed. chmod follows mkdir because the umask takes bits from
    // mkdir's mode: with 022, 0777 would become 0755.
    const TPlant plants[] = {
        {"another user's folder",
         [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0700);
             EXPECT_EQ(::chown(folder.c_str(), other, other), 0);
         }},
        {"another user's folder that anybody may enter",
         [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0777);
             ::chmod(folder.c_str(), 0777);
             EXPECT_EQ(::chown(folder.c_str(), other, other), 0);
         }},
        {"a link to the user's own folder elsewhere",
         [](const std::string& folder, const std::string& elsewhere) {
             ::mkdir(elsewhere.c_str(), 0700);
             EXPECT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
         }},
        {"the user's own folder that others may enter",
         [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0755);
             ::chmod(folder.c_str(), 0755);
         }},
        {"a file",
         [](const std::string& folder, const std::string&) { test::write_bytes(folder, ""); }},
    };
    for (const TPlant& plant : plants) {
        // A new temp folder for each plant, since they all use the same name. It gets mode 01777,
        // as /tmp usually has: anybody may create entries there.
        const test::TTempDir temp;
        ::chmod(temp.path().c_str(), 01777);
        const std::string folder = temp.file("tarvelo-" + std::to_string(::geteuid()));
        plant.plant(folder, temp.file("elsewhere"));
        // Not EXPECT_THROW, because the message is checked too: it must name the refused folder,
        // so the user can find it.
        try {
            const std::string socket = instance_socket_path(temp.file("tvl.log"), "", temp.path());
            ADD_FAILURE() << plant.what << ": taken, " << socket;
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
        }
        // The same plant in the runtime folder is refused as well.
        const std::string runtime = temp.file("run");
        ::mkdir(runtime.c_str(), 0700);
        // Needs a path of its own for the link's target, as the first planting may have used
        // "elsewhere" already.
        plant.plant(runtime + "/tarvelo", temp.file("elsewhere2"));
        EXPECT_THROW(instance_socket_path(temp.file("tvl.log"), runtime, temp.path()),
                     std::system_error)
            << plant.what;
    }
}

#endif

}  // namespace
}  // namespace tvl
