// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceLock.h"

#include "ProgramPath.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "Messages.h"

namespace tvl {
namespace {

// FNV-1a: a socket's name needs a short key of the path, not a secret one; the folder it lies in
// keeps everybody else out.
std::string key_of(std::string_view text) {
    // The 64-bit offset basis; the multiplication below wraps modulo 2^64, which unsigned
    // arithmetic allows and the hash relies on.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be sign-extended and flip the upper bits as
        // well, giving a path with umlauts another key.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key(16, '0');
    // Filled from the last digit back, four bits at a time, so leading zeros stay: a hash of 0x2f
    // gives fourteen zeros and then "2f".
    for (int k = 15; k >= 0; --k) {
        key[static_cast<size_t>(k)] = kHex[hash & 0xF];
        hash >>= 4;
    }
    return key;
}

// error has to be an errno value, since generic_category reads it as one; the Windows callers turn
// their codes into EACCES or EIO first.
[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

#ifndef _WIN32

// The folder's real path and the file's own name, so that "a//b/", "a/./b" and a link to a
// folder all name the same file.
std::string resolved_path(const std::string& file) {
    const size_t slash = file.rfind('/');
    // "tvl.log" gives the folder ".", "/tvl.log" gives "/" and "x/tvl.log" gives "x".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Only the folder is resolved, so the log itself need not exist yet, and a log that is a link
    // keeps its own name.
    char* real = ::realpath(folder.c_str(), nullptr);
    // A folder that cannot be resolved leaves the path as given; two spellings of it then give two
    // keys.
    if (real == nullptr) {
        return file;
    }
    std::string resolved(real);
    std::free(real);
    // realpath ends in a slash only for the root, which would otherwise give "//tvl.log".
    if (resolved != "/") {
        resolved += '/';
    }
    return resolved + name;
}

// Makes the folder when missing and makes sure it is the user's alone: looked at with lstat, so
// that a link planted in its place is seen as one and never followed.
void use_private_folder(const std::string& folder) {
    // Built ahead of the system calls, so that making the text cannot change errno between a
    // failure and fail.
    const std::string named = message_text("Socket-Ordner %1", {folder});
    // An existing folder is no failure here; the checks below decide whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(errno, named);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        fail(errno, named);
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(ENOTDIR, named);
    }
    // 077 covers every right of group and others: 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        fail(EPERM, named);
    }
}

#endif

}  // namespace

namespace {
unsigned g_own_file_mode = 0600;
}  // namespace

unsigned own_file_mode() {
    return g_own_file_mode;
}

// Acts only on files made afterwards, so it belongs before the first try_take; a lock file that
// exists keeps its mode.
void set_own_file_mode(unsigned mode) {
    g_own_file_mode = mode;
}

std::string lock_file_of(std::string_view log_file) {
    return file_with_ending(log_file, "lock");
}

TLogLock::TLogLock(std::string path) : path_(std::move(path)) {}

#ifdef _WIN32

TLogLock::~TLogLock() {
    if (handle_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(handle_));
    }
}

bool TLogLock::try_take() {
    if (handle_ != nullptr) {
        return true;
    }
    // The share mode 0 is the lock: while this handle is open, any other open for reading or
    // writing fails with a sharing violation.
    const HANDLE handle = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return false;
        }
        fail(error == ERROR_ACCESS_DENIED ? EACCES : EIO, message_text("Sperrdatei %1", {path_}));
    }
    handle_ = handle;
    return true;
}

bool TLogLock::taken() const {
    return handle_ != nullptr;
}

// Nothing is written, since nobody else could open the file to read it while the lock is held.
void TLogLock::record_holder(const TLockHolder&) {}

std::optional<TLockHolder> read_lock_holder(const std::string&) {
    // The holder shares its file with nobody.
    return std::nullopt;
}

bool lock_is_held(const std::string& path) {
    // Opened for reading and shared with everybody: only a holder that shares with nobody
    // refuses it.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return true;
        }
        // No file means no holder, and OPEN_EXISTING keeps the question from making one.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        fail(error == ERROR_ACCESS_DENIED ? EACCES : EIO, message_text("Sperrdatei %1", {path}));
    }
    ::CloseHandle(handle);
    return false;
}

std::string instance_socket_path(const std::string& log_file, const std::string& runtime_dir,
                                 const std::string& temp_dir) {
    (void)runtime_dir;
    (void)temp_dir;
    // Pipe names are the machine's: the user's name keeps them apart.
    const char* user = std::getenv("USERNAME");
    // The key is taken from log_file exactly as passed, so programs meet on the pipe only if they
    // spell the path alike.
    return "tarvelo-" + std::string(user != nullptr ? user : "") + "-" + key_of(log_file);
}

#else

TLogLock::~TLogLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // the lock goes with the last descriptor of its open file description
    }
}

bool TLogLock::try_take() {
    if (fd_ >= 0) {
        return true;
    }
    const std::string named = message_text("Sperrdatei %1", {path_});
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock beyond this one's end. O_TRUNC is left out because it would wipe the current holder's
    // record before the lock is won.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(own_file_mode()));
    if (fd < 0) {
        fail(errno == ELOOP ? EPERM : errno, named);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, named);
    }
    // Asked of the open descriptor rather than the path, so the file checked is the one that gets
    // locked.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        fail(EPERM, named);
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // the whole file; an OFD lock wants l_pid 0
    // Returns at once instead of waiting. The lock belongs to this open file description, not to
    // the process, so a second TLogLock on the same file is refused within one program too.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) {
            return false;
        }
        fail(error, named);
    }
    // Stored only once locked: fd_ >= 0 means the lock is held, which taken and record_holder rely
    // on.
    fd_ = fd;
    return true;
}

bool TLogLock::taken() const {
    return fd_ >= 0;
}

void TLogLock::record_holder(const TLockHolder& holder) {
    if (fd_ < 0) {
        return;
    }
    const std::string line =
        holder.kind + " " + std::to_string(holder.pid) + " " + holder.socket + "\n";
    // Emptied first, so that a longer earlier line leaves no tail. A reader coming between the two
    // calls finds no newline and reports no holder.
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
    }
}

std::optional<TLockHolder> read_lock_holder(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging when a named pipe without a writer lies at this path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    char buffer[4096 + 1];
    // Reads at most 4096 bytes; a first line longer than that shows no newline and counts as no
    // holder.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    if (got <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer, static_cast<size_t>(got));
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;  // a holder still writing it, or something else
    }
    const std::string_view line = text.substr(0, end);
    // Only the first two spaces divide the line, so a socket path may contain more: "tray 42 /a b"
    // gives "tray", 42 and "/a b". With no socket the second space is still there and the rest is
    // empty.
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    TLockHolder holder;
    holder.kind = std::string(line.substr(0, first));
    const std::string pid(line.substr(first + 1, second - first - 1));
    char* pid_end = nullptr;
    holder.pid = std::strtol(pid.c_str(), &pid_end, 10);
    // strtol stops at the first character that is no digit, so "42x" is refused by *pid_end. An
    // empty pid needs its own test, because there pid_end already stands on the closing NUL.
    if (pid.empty() || *pid_end != '\0' || (holder.kind != "tray" && holder.kind != "service")) {
        return std::nullopt;
    }
    holder.socket = std::string(line.substr(second + 1));
    return holder;
}

bool lock_is_held(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail(errno, message_text("Sperrdatei %1", {path}));
    }
    struct flock lock {};
    // Describes the lock one would want: a write lock collides with any other. F_OFD_GETLK sets
    // l_type to F_UNLCK if it could be had, else fills in the lock in its way. This descriptor
    // being a new one, a lock held by this same program counts as held.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int result = ::fcntl(fd, F_OFD_GETLK, &lock);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        fail(error, message_text("Sperrdatei %1", {path}));
    }
    return lock.l_type != F_UNLCK;
}

std::string instance_socket_path(const std::string& log_file, const std::string& runtime_dir,
                                 const std::string& temp_dir) {
    const std::string name = "/tvl-" + key_of(resolved_path(log_file));
    // sun_path has room for this many bytes and its NUL.
    constexpr size_t kRoom = sizeof(sockaddr_un{}.sun_path) - 1;
    std::string folder;
    // A relative folder would depend on the working directory, and two starts could miss each
    // other.
    if (!runtime_dir.empty() && runtime_dir.front() == '/') {
        folder = runtime_dir + "/tarvelo";
    }
    // The name is 21 bytes, "/tvl-" and 16 digits; with Linux's 107 usable bytes the folder may
    // have up to 86.
    if (folder.empty() || folder.size() + name.size() > kRoom) {
        // The temp folder is shared by all users, so the user's id keeps their folders apart.
        folder = temp_dir + "/tarvelo-" + std::to_string(::geteuid());
    }
    if (folder.size() + name.size() > kRoom) {
        fail(ENAMETOOLONG, message_text("Socket-Ordner %1", {folder}));
    }
    // Comes after the length check, so no folder is made for a path that could not be used.
    use_private_folder(folder);
    return folder + name;
}

#endif

}  // namespace tvl
