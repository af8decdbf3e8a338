// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Errors.h"
#include "FileSystem.h"
#include "LineRule.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tvl {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Behind the data, so that a line's end can be looked for sixteen bytes at a time.
constexpr size_t kPadding = 16;

enum { kRead, kReadOwn, kCreate, kAppend };

}  // namespace

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

bool delete_file(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

TTextFile::~TTextFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void TTextFile::reset(const std::string& path) {
    open(path, kRead);
}
void TTextFile::reset_own(const std::string& path) {
    open(path, kReadOwn);
}
void TTextFile::rewrite(const std::string& path) {
    open(path, kCreate);
}
void TTextFile::append(const std::string& path) {
    open(path, kAppend);
}

void TTextFile::open(const std::string& path, int mode) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_ = path;
    reading_ = mode == kRead || mode == kReadOwn;
    pos_ = end_ = 0;
    errno = 0;
    if (mode == kAppend) {
        // Appending must not create the file, so the file is opened without O_CREAT.
#ifdef _WIN32
        const int fd = ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
        file_ = fd >= 0 ? ::_fdopen(fd, "ab") : nullptr;
#else
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        file_ = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
#endif
        if (fd >= 0 && file_ == nullptr) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    } else if (mode == kReadOwn) {
        const int fd = open_own_file(path, O_RDONLY);
#ifdef _WIN32
        file_ = fd >= 0 ? ::_fdopen(fd, "rb") : nullptr;
#else
        file_ = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
#endif
        if (fd >= 0 && file_ == nullptr) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    } else {
        file_ = std::fopen(path.c_str(), mode == kRead ? "rb" : "wb");
    }
    if (file_ == nullptr) {
        fail(errno);
    }
    if (reading_) {
        // Lines are cut from our own buffer; a second one inside stdio would only copy twice.
        std::setvbuf(file_, nullptr, _IONBF, 0);
        buffer_.resize(kBufferSize + kPadding);
    }
}

void TTextFile::fail(int system_error) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (system_error == 0) {
        system_error = EIO;
    }
    throw file_error(system_error, path_);
}

void TTextFile::write_line(std::string_view text) {
    if (file_ == nullptr || reading_) {
        throw EInOutError(file_ == nullptr ? 103 : 105);
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2) {
        fail(errno);
    }
}

bool TTextFile::fill() {
    errno = 0;
    const size_t got = std::fread(buffer_.data(), 1, kBufferSize, file_);
    if (got == 0 && std::ferror(file_)) {
        fail(errno);
    }
    pos_ = 0;
    end_ = got;
    return got > 0;
}

void TTextFile::read_line(std::string& line) {
    if (file_ == nullptr || !reading_) {
        throw EInOutError(file_ == nullptr ? 103 : 104);
    }
    line.clear();
    too_long_ = false;
    for (;;) {
        if (pos_ == end_ && !fill()) {
            return;
        }
        const char* begin = buffer_.data() + pos_;
        const size_t available = end_ - pos_;
        const size_t length = line_length(begin, available);
        if (too_long_) {
            // Passed over to its end, nothing of it kept.
        } else if (line.size() + length > kMaxLine) {
            too_long_ = true;
            line.clear();
        } else {
            line.append(begin, length);
        }
        pos_ += length;
        if (length == available) {
            continue;
        }
        // The file ends at Ctrl+Z: the line stops there and the byte stays for eof().
        if (begin[length] == kCtrlZ) {
            return;
        }
        ++pos_;
        if (begin[length] == '\n') {
            return;
        }
        // A CR: an LF right after it belongs to the line end.
        if (pos_ == end_ && !fill()) {
            return;
        }
        if (buffer_[pos_] == '\n') {
            ++pos_;
        }
        return;
    }
}

std::string_view TTextFile::read_line_view(std::string& storage) {
    if (file_ != nullptr && reading_ && pos_ < end_) {
        const char* begin = buffer_.data() + pos_;
        const size_t available = end_ - pos_;
        const size_t length = line_length(begin, available);
        // Whole in the buffer, with the byte after a CR there too, since an LF there belongs to it.
        if (length < available && (begin[length] != '\r' || length + 1 < available)) {
            too_long_ = false;
            pos_ += length;
            if (begin[length] != kCtrlZ) {
                ++pos_;
                if (begin[length] == '\r' && buffer_[pos_] == '\n') {
                    ++pos_;
                }
            }
            return {begin, length};
        }
    }
    read_line(storage);
    return storage;
}

std::string_view TTextFile::read_whole_lines() {
    if (file_ == nullptr || !reading_) {
        throw EInOutError(file_ == nullptr ? 103 : 104);
    }
    if (pos_ == end_ && !fill()) {
        return {};
    }
    const char* begin = buffer_.data() + pos_;
    const size_t buffered = end_ - pos_;
    // The file ends at a Ctrl+Z: the line before it has no line end.
    const void* ctrl_z = std::memchr(begin, kCtrlZ, buffered);
    size_t length = ctrl_z != nullptr ? static_cast<const char*>(ctrl_z) - begin : buffered;
    while (length > 0 && !is_line_end(begin[length - 1])) {
        --length;
    }
    // A CR that ends the buffer: the LF that may come next belongs to it.
    if (length == buffered && begin[length - 1] == '\r') {
        --length;
        while (length > 0 && !is_line_end(begin[length - 1])) {
            --length;
        }
    }
    too_long_ = false;
    pos_ += length;
    return {begin, length};
}

std::string TTextFile::read_line() {
    std::string line;
    read_line(line);
    return line;
}

bool TTextFile::eof() {
    if (file_ == nullptr || !reading_) {
        throw EInOutError(file_ == nullptr ? 103 : 104);
    }
    if (pos_ == end_ && !fill()) {
        return true;
    }
    return buffer_[pos_] == kCtrlZ;
}

void TTextFile::close() {
    if (file_ == nullptr) {
        throw EInOutError(103);
    }
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    // Buffered writes reach the disk here, so a full disk shows up at closing.
    if (std::fclose(file) != 0) {
        throw file_error(errno == 0 ? EIO : errno, path_);
    }
}

}  // namespace tvl
