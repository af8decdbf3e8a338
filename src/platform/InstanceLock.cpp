// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceLock.h"

#include "ProgramPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "Messages.h"

namespace tvl {
namespace {

#ifdef _WIN32
// FNV-1a: a pipe's name needs a short key, not a secret one.
std::string key_of(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Without the cast a char above 127 could be negative and would flip the upper bits of the
        // hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key(16, '0');
    // Fills the key from its last digit back, lowest four bits first, so leading zeros stay: a
    // hash of 0xAB would read 00000000000000ab.
    for (int k = 15; k >= 0; --k) {
        key[static_cast<size_t>(k)] = kHex[hash & 0xF];
        hash >>= 4;
    }
    return key;
}
#endif

// Takes an errno value, so Windows callers translate theirs first. It does not return: a
// descriptor still open has to be closed before the call.
[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

#ifndef _WIN32

constexpr const char* kFolderPrefix = "tarvelo-";
constexpr const char* kSocketName = "socket";

// The socket's folder and its name in it; the folder is empty when the path has none.
std::pair<std::string, std::string> split_socket_path(const std::string& socket_path) {
    // Splits at the last slash: /tmp/tarvelo-ab12cd/socket gives /tmp/tarvelo-ab12cd and socket. A
    // path directly under the root, such as /socket, gives two empty strings.
    const size_t slash = socket_path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return {};
    }
    return {socket_path.substr(0, slash), socket_path.substr(slash + 1)};
}

#endif

}  // namespace

namespace {
// Counts only at the moment a file is created; a change leaves the mode of existing files alone.
unsigned g_own_file_mode = 0600;
#ifndef _WIN32
constexpr int kConnectAttempts = 25;
constexpr auto kConnectRetry = std::chrono::milliseconds(10);
#endif
}  // namespace

unsigned own_file_mode() {
    return g_own_file_mode;
}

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

// The open handle is the lock: a share mode of 0 refuses further opens for reading or writing
// until the handle is closed. Taking it again on the same object just returns true.
bool TLogLock::try_take() {
    if (handle_ != nullptr) {
        return true;
    }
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
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        fail(error == ERROR_ACCESS_DENIED ? EACCES : EIO, message_text("Sperrdatei %1", {path}));
    }
    ::CloseHandle(handle);
    return false;
}

std::string make_instance_socket(const std::string& runtime_dir, const std::string& temp_dir,
                                 bool group_access) {
    (void)runtime_dir;
    (void)temp_dir;
    (void)group_access;
    // Pipe names are the machine's: the user's name keeps them apart, the random part the logs.
    const char* user = std::getenv("USERNAME");
    char random[32];
    std::snprintf(random, sizeof random, "%lu-%lu",
                  static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long>(::GetTickCount()));
    return "tarvelo-" + std::string(user != nullptr ? user : "") + "-" + key_of(random);
}

void remove_instance_socket(const std::string&) {}

#else

TLogLock::~TLogLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // the lock goes with the last descriptor of its open file description
    }
}

// Opens the file, checks what was opened, and only then asks for the lock. fd_ is set only once
// the lock is held, so taken() and the destructor can go by it alone.
bool TLogLock::try_take() {
    if (fd_ >= 0) {
        return true;
    }
    // Built before the first system call, so that nothing it does can change errno before a
    // failure is read.
    const std::string named = message_text("Sperrdatei %1", {path_});
    // O_NOFOLLOW refuses a link in the last part of the path, and O_CLOEXEC keeps the descriptor,
    // and with it the lock, from programs started later. The mode applies only if the file is made
    // now.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(own_file_mode()));
    if (fd < 0) {
        fail(errno == ELOOP ? EPERM : errno, named);
    }
    struct stat info {};
    // Looks at the open descriptor, not at the path again, so that the file checked is the file
    // that gets locked.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, named);
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        fail(EPERM, named);
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // the whole file; an OFD lock wants l_pid 0
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) {
            return false;
        }
        fail(error, named);
    }
    fd_ = fd;
    return true;
}

bool TLogLock::taken() const {
    return fd_ >= 0;
}

// The earlier holder's line has to be read before the file is emptied, since it names the socket
// folder left behind. That read opens and closes the file a second time without costing the lock:
// an OFD lock belongs to its own open file description, where a classic fcntl lock would go with
// any close in this process.
void TLogLock::record_holder(const TLockHolder& holder) {
    if (fd_ < 0) {
        return;
    }
    const std::string line =
        holder.kind + " " + std::to_string(holder.pid) + " " + holder.socket + "\n";
    // Under the lock nobody else answers there: what an earlier holder left was left by one
    // that was killed, and would pile up in the temp folder.
    if (const std::optional<TLockHolder> earlier = read_lock_holder(path_);
        earlier && !earlier->socket.empty() && earlier->socket != holder.socket) {
        remove_instance_socket(earlier->socket);
    }
    // Emptied first, or a shorter line would leave the end of a longer old one behind. A reader
    // that comes in between finds nothing, and read_lock_holder then reports no holder.
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
    }
}

std::optional<TLockHolder> read_lock_holder(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO put in the file's place; the pread below
    // then fails on it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    char buffer[4096 + 1];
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
    // In "tray 4711 /run/x/socket" the spaces are at 4 and 9, so the pid starts at 5 and is 9 - 4
    // - 1 = 4 long. All after the second space is the socket, which may hold spaces or be empty.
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
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The kernel sets l_type to F_UNLCK when a write lock on the whole file would be granted, and
    // otherwise describes the lock in the way. The descriptor is a new open file description, so a
    // lock held by this very process counts too.
    const int result = ::fcntl(fd, F_OFD_GETLK, &lock);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        fail(error, message_text("Sperrdatei %1", {path}));
    }
    return lock.l_type != F_UNLCK;
}

std::string make_instance_socket(const std::string& runtime_dir, const std::string& temp_dir,
                                 bool group_access) {
    // sun_path has room for this many bytes and its NUL.
    constexpr size_t kRoom = sizeof(sockaddr_un{}.sun_path) - 1;
    const std::string name = std::string(kFolderPrefix) + "XXXXXX";
    // Slash, folder name, slash and socket name: 1 + 14 + 1 + 6 = 22 bytes. With Linux's 108 bytes
    // in sun_path, kRoom is 107 and the base may have up to 85.
    const size_t below = 1 + name.size() + 1 + std::strlen(kSocketName);
    std::string base;
    if (!runtime_dir.empty() && runtime_dir.front() == '/' && runtime_dir.size() + below <= kRoom) {
        base = runtime_dir;
    } else {
        base = temp_dir;
    }
    std::string folder = base + "/" + name;
    if (base.size() + below > kRoom) {
        fail(ENAMETOOLONG, message_text("Socket-Ordner %1", {folder}));
    }
    // mkdtemp tries new names until a mkdir succeeds: a name taken by anybody, in any form, is
    // passed by, and the folder made is this program's, 0700.
    if (::mkdtemp(folder.data()) == nullptr) {
        fail(errno, message_text("Socket-Ordner %1", {folder}));
    }
    // mkdtemp gives 0700, so the group is let in afterwards; 0750 lets it enter but not write.
    if (group_access && ::chmod(folder.c_str(), 0750) != 0) {
        const int error = errno;
        ::rmdir(folder.c_str());
        fail(error, message_text("Socket-Ordner %1", {folder}));
    }
    return folder + "/" + kSocketName;
}

void remove_instance_socket(const std::string& socket_path) {
    const auto [folder, name] = split_socket_path(socket_path);
    const std::string folder_name = folder.substr(folder.rfind('/') + 1);
    // Only what make_instance_socket made: an older version's shared folder stays.
    if (name != kSocketName || folder_name.size() != std::strlen(kFolderPrefix) + 6 ||
        !folder_name.starts_with(kFolderPrefix)) {
        return;
    }
    struct stat info {};
    // lstat does not follow links, so a link standing in the folder's place is left alone. The
    // rmdir at the end succeeds only on an empty folder.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return;
    }
    if (::lstat(socket_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::unlink(socket_path.c_str());
    }
    ::rmdir(folder.c_str());
}

// The credentials come from the kernel, not from what the peer says; when they cannot be read the
// answer is no.
bool peer_may_ask(int fd, bool group_access) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    if (peer.uid == ::geteuid() || peer.uid == 0) {
        return true;
    }
    if (!group_access) {
        return false;
    }
    const gid_t group = ::getegid();
    if (peer.gid == group) {
        return true;
    }
    // Starts with room for 64 groups. When the peer has more, the kernel fails with ERANGE and
    // writes the size it needs: 100 groups give 400 bytes at 4 bytes each, so the next round has
    // room for 100.
    std::vector<gid_t> groups(64);
    while (true) {
        size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            return std::find(groups.begin(), groups.end(), group) != groups.end();
        }
        // Goes round again only when the size asked for has grown, so the loop cannot repeat with
        // the same buffer.
        if (errno != ERANGE || size / sizeof(gid_t) <= groups.size()) {
            return false;
        }
        groups.resize(size / sizeof(gid_t));
    }
}

int connect_to_holder(const std::string& lock_file, const TLockHolder& holder) {
    struct stat lock {};
    // 022 is write for group or others: 0600 and 0640 pass, 0660 does not.
    if (::lstat(lock_file.c_str(), &lock) != 0 || !S_ISREG(lock.st_mode) ||
        (lock.st_mode & 022) != 0) {
        return -1;
    }
    const std::string folder = split_socket_path(holder.socket).first;
    struct stat info {};
    // 027 is write for the group and anything for others: 0700 and 0750 pass, 0770 and 0755 do
    // not.
    if (folder.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != lock.st_uid || (info.st_mode & 027) != 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (holder.socket.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, holder.socket.data(), holder.socket.size());
    // Non-blocking, so a full queue shows as EAGAIN instead of holding connect() up. The
    // descriptor stays that way when it is returned, and the caller must close it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    // A full queue (many callers at once) is given a short while to drain; a holder that
    // drains nothing in that time is no holder to wait for.
    int connected = -1;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (connected == 0 || errno != EAGAIN) {
            break;
        }
        std::this_thread::sleep_for(kConnectRetry);
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (connected != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != lock.st_uid) {
        ::close(fd);
        return -1;
    }
    return fd;
}

#endif

}  // namespace tvl
