// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "Errors.h"
#include "LineRule.h"
#include "TextFile.h"
#include "platform/InstanceLock.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tvl {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

#ifdef _WIN32
constexpr int kBinary = _O_BINARY;
void close_file(int fd) {
    ::_close(fd);
}
int truncate_file(int fd, int64_t size) {
    return ::_chsize_s(fd, size) == 0 ? 0 : -1;
}
long read_at(int fd, char* into, size_t size, int64_t offset) {
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) {
        return -1;
    }
    return ::_read(fd, into, static_cast<unsigned>(size));
}
#else
void close_file(int fd) {
    ::close(fd);
}
int truncate_file(int fd, int64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
long read_at(int fd, char* into, size_t size, int64_t offset) {
    return static_cast<long>(::pread(fd, into, size, static_cast<off_t>(offset)));
}
#endif

// Closes the file however the operation ends.
class TOpenFile {
public:
    explicit TOpenFile(int fd) : fd_(fd) {}
    ~TOpenFile() {
        if (fd_ >= 0) {
            close_file(fd_);
        }
    }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void fail(int system_error, const std::string& path) {
    throw file_error(system_error == 0 ? EIO : system_error, path);
}

// Writes all of bytes; the number that reached the file, and the error that stopped it (0: none).
size_t write_all(TFileSystem& files, int fd, std::string_view bytes, int& error) {
    size_t written = 0;
    error = 0;
    while (written < bytes.size()) {
        errno = 0;
        const long n = files.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing has run out of room.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<size_t>(n);
    }
    return written;
}

void rewrite_in_place(TFileSystem& files, const std::string& path, std::string_view bytes) {
    const TOpenFile file(open_own_file(path, O_WRONLY));
    if (file.fd() < 0) {
        fail(errno, path);
    }
    int error = 0;
    write_all(files, file.fd(), bytes, error);
    // Cut only once the new line stands whole, so that the file never holds less than a line.
    if (error == 0 && truncate_file(file.fd(), static_cast<int64_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error == 0 && files.sync(file.fd()) != 0) {
        error = errno;
    }
    if (error != 0) {
        fail(error, path);
    }
}

#ifdef _WIN32
// _stat64 tells no file from another (st_ino is always 0, and st_dev is the drive for a path but
// 0 for an open file), so the stamp comes from the file's own record: its volume and index,
// size and last write, the same whether asked by path or by the open file. False for a folder
// or a device.
bool stamp_of_handle(HANDLE handle, TFileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    stamp = {};
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    // FILETIME counts 100 ns from 1601, 11644473600 s before 1970. Windows keeps no change time
    // of the entry apart from it: the last write stands for both.
    const int64_t ticks =
        static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                             info.ftLastWriteTime.dwLowDateTime) -
        int64_t{116444736000000000};
    const int64_t seconds = ticks / 10000000 - (ticks % 10000000 < 0 ? 1 : 0);
    stamp.mtime_sec = stamp.ctime_sec = seconds;
    stamp.mtime_nsec = stamp.ctime_nsec = (ticks - seconds * 10000000) * 100;
    return true;
}
#else
void stamp_from(const struct stat& info, TFileStamp& stamp) {
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.mtime_sec = static_cast<int64_t>(info.st_mtim.tv_sec);
    stamp.mtime_nsec = static_cast<int64_t>(info.st_mtim.tv_nsec);
    stamp.ctime_sec = static_cast<int64_t>(info.st_ctim.tv_sec);
    stamp.ctime_nsec = static_cast<int64_t>(info.st_ctim.tv_nsec);
}
#endif

}  // namespace

int open_own_file(const std::string& path, int flags) {
#ifdef _WIN32
    return ::_open(path.c_str(), flags | kBinary, _S_IREAD | _S_IWRITE);
#else
    // Not blocking, so that a FIFO in the file's place cannot hold up the program; a regular
    // file takes no notice of it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          static_cast<mode_t>(own_file_mode()));
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        // Say why, where the reason is one of these.
        if ((error == ELOOP || error == EACCES || error == EPERM) &&
            ::lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                throw symbolic_link_error(path);
            }
            if (info.st_uid != ::geteuid()) {
                throw foreign_file_error(path);
            }
        }
        errno = error;
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        throw foreign_file_error(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
#endif
}

int64_t TFileStamp::changed_ns() const {
    return std::max(ctime_sec * 1000000000 + ctime_nsec, mtime_sec * 1000000000 + mtime_nsec);
}

bool TFileSystem::file_exists(const std::string& path) const {
    return tvl::file_exists(path);
}

bool TFileSystem::delete_file(const std::string& path) {
    return tvl::delete_file(path);
}

long TFileSystem::write(int fd, const char* data, size_t size) {
#ifdef _WIN32
    return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
#else
    return static_cast<long>(::write(fd, data, size));
#endif
}

int TFileSystem::sync(int fd) {
#ifdef _WIN32
    return ::_commit(fd);
#elif defined(__APPLE__)
    return ::fsync(fd);
#else
    return ::fdatasync(fd);
#endif
}

int TFileSystem::replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (!MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return -1;
    }
    return 0;
#else
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    // The rename reaches the disk with the folder. Some file systems cannot sync a folder; the
    // rename stands all the same.
    const size_t slash = to.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return 0;
#endif
}

bool stamp_of_file(int fd, TFileStamp& stamp) {
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;  // errno says why
    }
    if (!stamp_of_handle(handle, stamp)) {
        errno = EIO;
        return false;
    }
#else
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    stamp_from(info, stamp);
#endif
    return true;
}

bool stamp_of_path(const std::string& path, TFileStamp& stamp) {
#ifdef _WIN32
    // Asking for the attributes alone is never refused for another program's share mode; a
    // folder opens too, so that it is seen as no file.
    const HANDLE handle = ::CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool found = stamp_of_handle(handle, stamp);
    ::CloseHandle(handle);
    if (!found) {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        errno =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : 0;
    }
    return found;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        // A folder in the log's place is an error to tell; a pipe or a device is no log.
        errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return false;
    }
    stamp_from(info, stamp);
    return true;
#endif
}

void TOwnAppends::record(TOwnAppend append) {
    if (appends_.size() == kKept) {
        appends_.erase(appends_.begin());
    }
    appends_.push_back(std::move(append));
}

bool TOwnAppends::lead(const std::string& path, const TFileStamp& from,
                       const TFileStamp& to) const {
    // The chain starts where the reader left the file and must reach what it sees now.
    const TFileStamp* at = &from;
    for (const TOwnAppend& append : appends_) {
        if (append.path == path && append.before == *at) {
            at = &append.after;
        }
    }
    return at != &from && *at == to;
}

void append_line(TFileSystem& files, const std::string& path, std::string_view line,
                 TOwnAppends* appends) {
    const TOpenFile file(open_own_file(path, O_RDWR | O_APPEND | O_CREAT));
    if (file.fd() < 0) {
        fail(errno, path);
    }
    TFileStamp before;
    if (!stamp_of_file(file.fd(), before)) {
        fail(errno, path);
    }
    int64_t size = before.size;
    // The last three bytes tell whether the log ends a line, behind a Ctrl+Z too.
    char tail[3] = {};
    const auto tail_size = static_cast<size_t>(std::min<int64_t>(size, sizeof tail));
    if (tail_size > 0 &&
        read_at(file.fd(), tail, tail_size, size - static_cast<int64_t>(tail_size)) !=
            static_cast<long>(tail_size)) {
        fail(errno, path);
    }
    std::string_view last_bytes(tail, tail_size);
    bool cut_ctrl_z = false;
    if (last_bytes.ends_with(kCtrlZ)) {
        // Every reader stops at it: a session behind it would never be seen.
        if (truncate_file(file.fd(), size - 1) != 0) {
            fail(errno, path);
        }
        --size;
        last_bytes.remove_suffix(1);
        cut_ctrl_z = true;
    }
    std::string bytes;
    bytes.reserve(line.size() + 2 * kLineEnd.size());
    if (!ends_a_line(last_bytes)) {
        bytes += kLineEnd;
    }
    bytes += line;
    bytes += kLineEnd;

    int error = 0;
    const size_t written = write_all(files, file.fd(), bytes, error);
    if (error == 0 && files.sync(file.fd()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // What of the line did reach the file goes again, so the next append does not continue
        // it; but only while the file holds nothing but it behind the old end.
        TFileStamp now;
        if (written > 0 && stamp_of_file(file.fd(), now) &&
            now.size == size + static_cast<int64_t>(written)) {
            truncate_file(file.fd(), size);
        }
        fail(error, path);
    }
    TFileStamp after;
    if (appends != nullptr && !cut_ctrl_z && stamp_of_file(file.fd(), after) &&
        after.size == before.size + static_cast<int64_t>(bytes.size())) {
        appends->record({path, before, after});
    }
    // Once the data is on the disk, a failing close loses nothing.
}

bool cut_unfinished_line(TFileSystem& files, const std::string& path, std::string_view start) {
    const TOpenFile file(open_own_file(path, O_RDWR));
    if (file.fd() < 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail(errno, path);
    }
    TFileStamp stamp;
    if (!stamp_of_file(file.fd(), stamp)) {
        fail(errno, path);
    }
    // The last line begins behind the last line end (CR, LF or both). Read from the end back, a
    // block at a time, so that a long line costs no more memory than a short one.
    constexpr int64_t kBlock = 64 * 1024;
    std::string block;
    int64_t line_start = 0;
    for (int64_t end = stamp.size; end > 0;) {
        const int64_t begin = std::max<int64_t>(0, end - kBlock);
        block.resize(static_cast<size_t>(end - begin));
        if (read_at(file.fd(), block.data(), block.size(), begin) !=
            static_cast<long>(block.size())) {
            fail(errno, path);
        }
        const size_t line_end = block.find_last_of("\r\n");
        // Every reader stops at a Ctrl+Z: a last line that holds one is left alone.
        if (block.find(kCtrlZ, line_end == std::string::npos ? 0 : line_end) != std::string::npos) {
            return false;
        }
        if (line_end != std::string::npos) {
            line_start = begin + static_cast<int64_t>(line_end) + 1;
            break;
        }
        end = begin;
    }
    if (line_start == stamp.size) {
        return false;  // the last line is ended
    }
    std::string head(static_cast<size_t>(std::min<int64_t>(stamp.size - line_start,
                                                           static_cast<int64_t>(start.size()))),
                     '\0');
    if (read_at(file.fd(), head.data(), head.size(), line_start) !=
        static_cast<long>(head.size())) {
        fail(errno, path);
    }
    if (!start.starts_with(head)) {
        return false;  // another session's line, or no line of a session at all
    }
    if (truncate_file(file.fd(), line_start) != 0) {
        fail(errno, path);
    }
    if (files.sync(file.fd()) != 0) {
        fail(errno, path);
    }
    return true;
}

std::string new_file_beside(const std::string& path) {
    return path + ".new";
}

namespace {

// Fills the new file fresh, open as fd, with bytes, flushes and closes it, and renames it over
// path. A failure takes the new file away again and raises EInOutError for path, which then
// holds what it held.
void fill_and_replace(TFileSystem& files, int fd, const std::string& fresh, const std::string& path,
                      std::string_view bytes) {
    int error = 0;
    {
        const TOpenFile file(fd);
        write_all(files, file.fd(), bytes, error);
        if (error == 0 && files.sync(file.fd()) != 0) {
            error = errno;
        }
    }
    if (error == 0 && files.replace(fresh, path) != 0) {
        error = errno;
    }
    if (error != 0) {
        files.delete_file(fresh);
        fail(error, path);
    }
}

}  // namespace

void replace_with_line(TFileSystem& files, const std::string& path, std::string_view line) {
    std::string bytes(line);
    bytes += kLineEnd;
    const std::string fresh = new_file_beside(path);
    // Made afresh, never opened as found: whatever stands under the name (a file left by a
    // crash, or a link to anything at all) is removed, not written through.
    int fd = open_own_file(fresh, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST && files.delete_file(fresh)) {
        fd = open_own_file(fresh, O_WRONLY | O_CREAT | O_EXCL);
    }
    if (fd < 0) {
        const int error = errno;
        if (files.file_exists(path)) {
            rewrite_in_place(files, path, bytes);
            return;
        }
        fail(error, path);
    }
    fill_and_replace(files, fd, fresh, path, bytes);
}

void replace_file(TFileSystem& files, const std::string& path, std::string_view bytes) {
    // A name nobody can foresee: in a folder others may write to, one could stand there already
    // as a link to anything, and a name taken is not written through but tried anew.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.new", static_cast<unsigned>(random()));
        const std::string fresh = path + suffix;
#ifdef _WIN32
        const int fd =
            ::_open(fresh.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | kBinary, _S_IREAD | _S_IWRITE);
#else
        // 0666: the umask gives it the mode of every other file the user makes.
        const int fd =
            ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        if (fd >= 0) {
            fill_and_replace(files, fd, fresh, path, bytes);
            return;
        }
        if (errno != EEXIST) {
            fail(errno, path);
        }
    }
    fail(EEXIST, path);
}

}  // namespace tvl
