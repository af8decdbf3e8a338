// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "Ansi.h"
#include "Messages.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace tvl {
namespace {

// Cuts blanks, tabs and carriage returns from both ends. A text of nothing else comes back as an
// empty view, which must be told apart first: with nothing found there is no last character to
// measure to. The result points into the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A value as a list: texts in double quotes are taken whole, commas outside them part it.
std::vector<std::string> list_of(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool had_quotes = false;
    // Closes the item gathered so far. Empty and blank texts, quoted or not, give no item, so
    // "a,,b" and "a,b," both hold just a and b.
    const auto finish = [&] {
        const std::string_view text = had_quotes ? std::string_view(item) : trimmed(item);
        if (!trimmed(text).empty()) {
            items.emplace_back(trimmed(text));
            // Qt's writer doubled a leading "@", which its reader took for a type otherwise.
            if (items.back().starts_with("@@")) {
                items.back().erase(0, 1);
            }
        }
        item.clear();
        had_quotes = false;
    };
    // One pass with a single state, whether we stand inside quotes. For a, "b,c" the first comma
    // closes a, the second lies in quotes and is kept, and the result is a and b,c.
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        if (c == '"') {
            quoted = !quoted;
            // The quote itself is not stored.
            had_quotes = true;
        } else if (c == '\\' && k + 1 < value.size() &&
                   (quoted || value[k + 1] == '\\' || value[k + 1] == '"')) {
            // Qt's settings writer doubles a backslash and escapes a quote, in quotes or not.
            item += value[++k];
        } else if (c == ',' && !quoted) {
            // Outside quotes a backslash before a comma is an ordinary character, so the comma
            // still parts the list there; only quotes protect it.
            finish();
        } else if (quoted || !item.empty() || (c != ' ' && c != '\t')) {
            // Blanks before an unquoted item are dropped here, while its item is still empty;
            // those inside it stay.
            item += c;
        }
    }
    // The last item has no comma after it, so it is closed by hand.
    finish();
    return items;
}

}  // namespace

// XDG_CONFIG_HOME counts only as an absolute path, as the XDG base directory rules demand. An
// empty or relative one falls back to .config in the home folder, so the result does not hang on
// the working directory.
std::string config_home(const TUserFolders& folders) {
    if (!folders.xdg_config_home.empty() && folders.xdg_config_home.front() == '/') {
        return folders.xdg_config_home;
    }
    return folders.home + "/.config";
}

std::string settings_file_of(const TUserFolders& folders) {
    return config_home(folders) + "/tarvelo/tarvelo.conf";
}

std::string budget_record_file_of(const TUserFolders& folders) {
    return config_home(folders) + "/tarvelo/budget-notified";
}

// The lock has a file of its own because a change puts a new file in the place of the settings. A
// lock on the settings file itself would stay with the old, replaced file, and the next program
// would lock another one.
std::string settings_lock_file_of(const std::string& settings_file) {
    return settings_file + ".lock";
}

namespace {

#ifdef _WIN32
using TStat = struct _stat64;
int stat_path(const std::string& path, TStat& info) {
    return ::_stat64(path.c_str(), &info);
}
int stat_open(int fd, TStat& info) {
    return ::_fstat64(fd, &info);
}
bool regular(const TStat& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}
int open_to_read(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
}
// The narrowing of size is harmless for read_file, which asks for kMostSettingsBytes + 1 bytes at
// the most.
long read_some(int fd, char* into, size_t size) {
    return ::_read(fd, into, static_cast<unsigned>(size));
}
void close_file(int fd) {
    ::_close(fd);
}
#else
using TStat = struct stat;
// Follows links, so a link to a regular file counts as regular. stat_open asks the same about the
// file already open, whatever its path names by then.
int stat_path(const std::string& path, TStat& info) {
    return ::stat(path.c_str(), &info);
}
int stat_open(int fd, TStat& info) {
    return ::fstat(fd, &info);
}
bool regular(const TStat& info) {
    return S_ISREG(info.st_mode);
}
int open_to_read(const std::string& path) {
    // Not blocking: a FIFO put in its place between the look and the open must not hold us up.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
long read_some(int fd, char* into, size_t size) {
    return static_cast<long>(::read(fd, into, size));
}
void close_file(int fd) {
    ::close(fd);
}
#endif

// Why a file could not be had, in the words of the libraries' messages.
std::string reason_of(int error) {
    return error == EACCES ? message_text("Dateizugriff verweigert") : std::strerror(error);
}

// error is an errno value. Callers hand over errno as the argument, so it is read before the
// message is put together and another call can change it.
std::string cannot_read(const std::string& settings_file, int error) {
    return message_text("Konnte %1 nicht lesen: %2",
                        {ansi_from_utf8(settings_file), reason_of(error)});
}

std::string cannot_write(const std::string& settings_file, int error) {
    return message_text("Konnte %1 nicht schreiben: %2",
                        {ansi_from_utf8(settings_file), reason_of(error)});
}

std::string refused_as_no_file(const std::string& settings_file) {
    return message_text(
        "Die Einstellungen %1 sind keine gew\xF6hnliche Datei; Tarvelo liest sie "
        "nicht",
        {ansi_from_utf8(settings_file)});
}

std::string refused_as_too_big(const std::string& settings_file) {
    return message_text(
        "Die Einstellungen %1 sind gr\xF6\xDF"
        "er als 64 KiB; Tarvelo liest sie nicht",
        {ansi_from_utf8(settings_file)});
}

}  // namespace

namespace {

// The file at path, named in a message as settings_file.
TSettingsText read_file(const std::string& path, const std::string& settings_file) {
    // Text and error are never both filled: text is set only after a complete read within the
    // limit, error on a failure. Both empty means an empty file or none at all.
    TSettingsText result;
    // Looked at before it is opened: opening a device or a FIFO may wait, or do something.
    TStat info{};
    if (stat_path(path, info) != 0) {
        // No file, or a path whose folder is not a folder, is the normal state before any settings
        // were written and so no error.
        if (errno != ENOENT && errno != ENOTDIR) {
            result.error = cannot_read(settings_file, errno);
        }
        return result;
    }
    if (!regular(info)) {
        result.error = refused_as_no_file(settings_file);
        return result;
    }
    const int fd = open_to_read(path);
    if (fd < 0) {
        // The file may have been removed since the look above; that counts as no file too.
        result.error = errno == ENOENT ? std::string() : cannot_read(settings_file, errno);
        return result;
    }
    // Asked again of the descriptor, since the path may have come to name something else between
    // the look and the open. From here on only the descriptor is used, so the answer holds for
    // what is read.
    if (stat_open(fd, info) != 0 || !regular(info)) {
        result.error = refused_as_no_file(settings_file);
    } else {
        // Read up to one byte more than allowed, which tells a file too large.
        std::string text(kMostSettingsBytes + 1, '\0');
        size_t size = 0;
        // A read may deliver less than asked, so it goes on until the end of the file, a failure
        // or a full buffer. The buffer fills only when the file is larger than allowed.
        while (size < text.size()) {
            const long got = read_some(fd, text.data() + size, text.size() - size);
            if (got < 0 && errno == EINTR) {
                // A signal broke in before any byte came; the same read is tried again.
                continue;
            }
            if (got < 0) {
                result.error = cannot_read(settings_file, errno);
                break;
            }
            if (got == 0) {
                break;
            }
            size += static_cast<size_t>(got);
        }
        if (result.error.empty() && size > kMostSettingsBytes) {
            result.error = refused_as_too_big(settings_file);
        } else if (result.error.empty()) {
            // Cuts off the zero bytes that the buffer was filled with beyond what was read.
            text.resize(size);
            result.text = std::move(text);
        }
    }
    close_file(fd);
    return result;
}

}  // namespace

TSettingsText read_settings_file(const std::string& settings_file) {
    return read_file(settings_file, settings_file);
}

namespace {

// The settings' lock, held from the reading to the rename.
class TSettingsLock {
public:
    // Waits for the lock; error tells why there is none.
    explicit TSettingsLock(const std::string& path) {
#ifdef _WIN32
        // The sharing flags let other programs open the lock file while it is held. Without them
        // their open would fail at once instead of leading them to the wait in LockFileEx.
        handle_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            error_ = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
            return;
        }
        // The zeroed record sets the start of the locked range to byte 0; the range is one byte
        // long. Windows allows a lock beyond the end of a file, so the lock file may stay empty.
        OVERLAPPED whole{};
        if (!::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
            error_ = EIO;
        }
#else
        // Never through a link, and only a regular file: the lock must be the one the others
        // take.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info {};
        if (fd_ < 0) {
            error_ = errno;
        } else if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = EINVAL;
        } else {
            // Waits without a time limit until the holder lets go. A signal ends the wait with
            // EINTR, which only means to wait again.
            while (::flock(fd_, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    error_ = errno;
                    break;
                }
            }
        }
#endif
    }
    // Closing the file is all that is needed, and the system does it as well when the program
    // dies. The lock file stays on disk: if it were removed, a program waiting on the old file and
    // one creating a new file could both hold a lock.
    ~TSettingsLock() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);  // lets the lock go
        }
#else
        if (fd_ >= 0) {
            ::close(fd_);  // lets the lock go
        }
#endif
    }
    // A copy would close the same handle a second time and let the lock go while the other still
    // relies on it.
    TSettingsLock(const TSettingsLock&) = delete;
    TSettingsLock& operator=(const TSettingsLock&) = delete;
    // 0 means the lock is held; any other value is the errno that tells why it is not, and then
    // nothing may be written.
    int error() const {
        return error_;
    }

private:
    int error_ = 0;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Writes text to a new file at fresh that takes the owner, group and mode of the file at
// target, when there is one; 0 or the errno of the failure, with nothing left at fresh.
int write_new_file(const std::string& fresh, const std::string& target, const std::string& text) {
#ifdef _WIN32
    // The new file takes the folder's permissions, as the old one did.
    const int fd =
        ::_open(fresh.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // The mode 0666, less the umask, lasts only where target does not exist yet; otherwise the old
    // file's mode replaces it below.
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
    // The exclusive open fails if anything already has this name, so the caller must clear a
    // leftover first. On this way out nothing is removed, for the file there is not ours.
    if (fd < 0) {
        return errno;
    }
    int error = 0;
#ifndef _WIN32
    // Root changing the system service's file leaves it the service's to read.
    struct stat old {};
    struct stat fresh_info {};
    if (::stat(target.c_str(), &old) == 0 && ::fstat(fd, &fresh_info) == 0) {
        // The owner is changed only where it differs, so a user rewriting his own file does not
        // need the right to do so. It comes before the mode, because a change of owner can clear
        // the set-id bits that fchmod then puts back.
        const bool owner_differs =
            old.st_uid != fresh_info.st_uid || old.st_gid != fresh_info.st_gid;
        if ((owner_differs && ::fchown(fd, old.st_uid, old.st_gid) != 0) ||
            ::fchmod(fd, old.st_mode & 07777) != 0) {
            error = errno;
        }
    }
#else
    (void)target;
#endif
    size_t written = 0;
    // A write may take only part of the text, so it goes on from what was taken. An error from the
    // step above skips the loop.
    while (error == 0 && written < text.size()) {
#ifdef _WIN32
        const long got =
            ::_write(fd, text.data() + written, static_cast<unsigned>(text.size() - written));
#else
        const long got =
            static_cast<long>(::write(fd, text.data() + written, text.size() - written));
#endif
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A write that takes nothing without an error would repeat for ever, so it is made a
            // failure.
            error = got < 0 ? errno : EIO;
        } else {
            written += static_cast<size_t>(got);
        }
    }
#ifdef _WIN32
    // The content must be on the disk before the rename. Otherwise a crash could leave the
    // settings' name on a file whose text never arrived.
    if (error == 0 && ::_commit(fd) != 0) {
        error = errno;
    }
    if (::_close(fd) != 0 && error == 0) {
        error = errno;
    }
#else
    // As with _commit above: first the content on the disk, then the new name.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // Closing may report a write that failed late, so its result counts, but it does not cover an
    // earlier error. The file is closed in either case.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
#endif
    if (error != 0) {
        std::remove(fresh.c_str());
    }
    return error;
}

// Puts the file at fresh in the place of target in one step; 0 or the errno of the failure.
int rename_over(const std::string& fresh, const std::string& target) {
#ifdef _WIN32
    if (!::MoveFileExA(fresh.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Windows' own error numbers are brought down to two errno values, as reason_of expects
        // those.
        return ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
#else
    // On POSIX systems a rename within one file system is atomic: a reader finds the whole old
    // file or the whole new one. The fresh file lies beside target, which keeps both on one file
    // system.
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
        return errno;
    }
    // The new name reaches the disk with its folder; where a folder cannot be synced, the
    // rename stands all the same.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
    return 0;
}

}  // namespace

// Returns an empty text on success, also when there was nothing to change, and otherwise a message
// for the user. The steps are tied to their order: find the real file, make its folder, lock,
// read, change, write beside it, rename. change runs while the lock is held, so it must not call
// this function for the same file, which would wait for itself.
std::string change_settings_file(
    const std::string& settings_file,
    const std::function<std::optional<std::string>(const std::string& text)>& change) {
    std::string target = settings_file;
#ifndef _WIN32
    // A settings file that is a link (a dotfile kept elsewhere) stays one: its file is changed.
    struct stat link {};
    if (::lstat(settings_file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(settings_file.c_str(), resolved) != nullptr) {
            // Folder, lock and new file all follow the resolved path, so programs that come by the
            // link and by the file itself take the same lock.
            target = resolved;
        }
    }
#endif
    std::error_code made;
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, made);
    }
    if (made) {
        return cannot_write(settings_file, made.value());
    }
    // Lives to the end of the function, so the lock is let go only after the rename or on an early
    // return.
    const TSettingsLock lock(settings_lock_file_of(target));
    if (lock.error() != 0) {
        return message_text(
            "Konnte %1 nicht sperren: %2",
            {ansi_from_utf8(settings_lock_file_of(target)), reason_of(lock.error())});
    }
    // Read only now, under the lock: a text read earlier could lack what another program has just
    // written, and writing it back would undo that change. Messages keep the path the caller gave.
    const TSettingsText read = read_file(target, settings_file);
    if (!read.error.empty()) {
        return read.error;
    }
    // For a missing file change is given an empty text. No value, or the same text back, leaves
    // the disk untouched, so a missing file is not created for nothing.
    const std::optional<std::string> changed = change(read.text);
    if (!changed || *changed == read.text) {
        return {};
    }
    // Under the lock nobody else writes the new file: one left by a crash goes.
    const std::string fresh = target + ".new";
    // The exclusive open in write_new_file would fail on a leftover.
    std::remove(fresh.c_str());
    if (const int error = write_new_file(fresh, target, *changed); error != 0) {
        return cannot_write(settings_file, error);
    }
    if (const int error = rename_over(fresh, target); error != 0) {
        std::remove(fresh.c_str());
        return cannot_write(settings_file, error);
    }
    return {};
}

namespace {

// One line of a settings text, as offsets into it.
struct TSettingsLine {
    size_t begin = 0;
    size_t end = 0;         // before the line end
    size_t ending_end = 0;  // after it ("\n", "\r\n" or none at the text's end)
    bool header = false;
    bool key_line = false;
    std::string section;  // the one it lies in; a header's own name
    std::string key;
    size_t value_begin = 0;  // after "=" and the blanks that follow it
};

// Splits the text without gaps: each line begins where the one before ended, so joining all of
// them gives the text back byte for byte. with_setting builds on this. For "a=1\r\n" begin is 0,
// value_begin 2, end 3 and ending_end 5.
std::vector<TSettingsLine> lines_of(std::string_view text) {
    std::vector<TSettingsLine> lines;
    std::string current = "General";  // keys before the first section belong to [General]
    size_t begin = 0;
    while (begin < text.size()) {
        TSettingsLine line;
        line.begin = begin;
        const size_t newline = text.find('\n', begin);
        line.ending_end = newline == std::string_view::npos ? text.size() : newline + 1;
        line.end = newline == std::string_view::npos ? text.size() : newline;
        // A carriage return belongs to the line end only before a newline; at the end of a text
        // without one it stays part of the line.
        if (line.end > begin && text[line.end - 1] == '\r' && newline != std::string_view::npos) {
            --line.end;
        }
        begin = line.ending_end;
        const std::string_view content = trimmed(text.substr(line.begin, line.end - line.begin));
        if (!content.empty() && content.front() == '[') {
            // A header without its closing bracket gets an empty name, so the keys below it are
            // not counted to the section before.
            current = content.back() == ']' ? std::string(content.substr(1, content.size() - 2))
                                            : std::string();
            line.header = true;
        } else if (!content.empty() && content.front() != ';' && content.front() != '#') {
            const std::string_view raw = text.substr(line.begin, line.end - line.begin);
            // The first "=" parts key and value, so a value may hold more of them. A line without
            // one is neither key nor header: it is carried along but never matched.
            if (const size_t equals = raw.find('='); equals != std::string_view::npos) {
                line.key_line = true;
                line.key = trimmed(raw.substr(0, equals));
                size_t value = equals + 1;
                while (value < raw.size() && (raw[value] == ' ' || raw[value] == '\t')) {
                    ++value;
                }
                line.value_begin = line.begin + value;
            }
        }
        line.section = current;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Section and key must match exactly, upper and lower case included.
bool is_key(const TSettingsLine& line, std::string_view section, std::string_view key) {
    return line.key_line && line.section == section && line.key == key;
}

}  // namespace

std::map<std::string, std::string> section_of(std::string_view text, std::string_view section) {
    std::map<std::string, std::string> values;
    for (const TSettingsLine& line : lines_of(text)) {
        if (line.key_line && line.section == section) {
            // The last one of a key wins, as with any settings reader.
            values[line.key] = trimmed(text.substr(line.value_begin, line.end - line.value_begin));
        }
    }
    return values;
}

// A file that is missing or cannot be read gives an empty map, like one without the section.
// Callers that must tell these apart use read_settings_file and section_of, as configured_budget
// does.
std::map<std::string, std::string> settings_section(const std::string& settings_file,
                                                    std::string_view section) {
    return section_of(read_settings_file(settings_file).text, section);
}

// Returns the text with one key set, or removed when value is empty of a value. Comments, blank
// lines, unknown keys and the order of lines stay as they are. value is written as given, so a
// list must come from setting_list_text first.
std::string with_setting(std::string_view text, std::string_view section, std::string_view key,
                         const std::optional<std::string>& value) {
    const std::vector<TSettingsLine> lines = lines_of(text);
    std::string result;
    if (!value) {
        // Every line with this key goes, not just the last: an earlier duplicate would otherwise
        // come into force.
        for (const TSettingsLine& line : lines) {
            if (!is_key(line, section, key)) {
                result += text.substr(line.begin, line.ending_end - line.begin);
            }
        }
        return result;
    }
    // New lines end as the file's first line does.
    std::string_view ending = "\n";
    // A line end of two characters can only be "\r\n".
    if (!lines.empty() && lines.front().ending_end - lines.front().end == 2) {
        ending = "\r\n";
    }
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const TSettingsLine& line) {
        return is_key(line, section, key);
    });
    // The last line of the key is the one that section_of lets win, so that one is changed. Only
    // the value is replaced: setting "hours = 40" to 50 gives "hours = 50", with the blanks around
    // "=" kept.
    if (last != lines.rend()) {
        result = text.substr(0, last->value_begin);
        result += *value;
        result += text.substr(last->end);
        return result;
    }
    // After the section's last key, or its header; for [General] without either, before the
    // first section.
    const auto place = std::find_if(lines.rbegin(), lines.rend(), [&](const TSettingsLine& line) {
        return line.section == section && (line.key_line || line.header);
    });
    const std::string new_line = std::string(key) + "=" + *value;
    if (place != lines.rend()) {
        // Only the last line of a text can lack a line end. Then the line end goes in front of the
        // new line and the text still ends without one: "[a]\nx=1" with y=2 becomes
        // "[a]\nx=1\ny=2".
        const bool ended = place->ending_end > place->end;
        result = text.substr(0, place->ending_end);
        result += ended ? new_line + std::string(ending) : std::string(ending) + new_line;
        result += text.substr(place->ending_end);
        return result;
    }
    if (section == "General") {
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const TSettingsLine& line) { return line.header; });
        // Keys above the first header belong to [General], so no header needs to be written.
        // Without any header the new line goes to the end.
        const size_t at = first == lines.end() ? text.size() : first->begin;
        result = text.substr(0, at);
        if (!result.empty() && result.back() != '\n') {
            result += ending;
        }
        result += new_line + std::string(ending);
        result += text.substr(at);
        return result;
    }
    // The section does not exist yet and is added at the end: "a=1" with k=v in section b becomes
    // "a=1\n\n[b]\nk=v\n".
    result = text;
    if (!result.empty() && result.back() != '\n') {
        result += ending;
    }
    // A blank line before the new section, as the sections of a written file stand apart.
    if (!lines.empty() &&
        !trimmed(text.substr(lines.back().begin, lines.back().end - lines.back().begin)).empty()) {
        result += ending;
    }
    result +=
        "[" + std::string(section) + "]" + std::string(ending) + new_line + std::string(ending);
    return result;
}

// The counterpart of setting_list: the items a and b,c become a, "b,c". Quotes are used only where
// an item holds a character with a meaning of its own or has blanks at its ends.
std::string setting_list_text(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += ", ";
        }
        // A leading "@@" is read as one "@" (as Qt's reader took it).
        const std::string kept = item.starts_with("@@") ? "@" + item : item;
        const bool quoted = kept.find_first_of(",;\"\\") != std::string::npos ||
                            trimmed(kept).size() != kept.size();
        if (!quoted) {
            text += kept;
            continue;
        }
        text += '"';
        for (const char c : kept) {
            // list_of takes the character after such a backslash as it stands, so quotes and
            // backslashes come back unchanged.
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> setting_list(std::string_view value) {
    return list_of(value);
}

namespace {

// A whole number of at most max_digits digits, the whole text.
std::optional<int64_t> whole_number(std::string_view text, size_t max_digits) {
    // Signs, blanks and points are refused too. The limit on digits keeps the number far below
    // what 64 bits hold for the limits used here, at most 6, which is why the result of from_chars
    // needs no check.
    if (text.empty() || text.size() > max_digits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

constexpr int64_t kMostBudgetHours = 9999;

}  // namespace

// Returns seconds: 40, 40h, 40:30 and 40,5h are all understood, the last two both as 145800.
// Anything else, zero, or more than kMostBudgetHours gives no value.
std::optional<int64_t> read_budget_hours(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
    }
    int64_t seconds = 0;
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        // h:mm or h:mm:ss
        const std::string_view rest = text.substr(colon + 1);
        const size_t second_colon = rest.find(':');
        const auto hours = whole_number(text.substr(0, colon), 4);
        const auto minutes = whole_number(rest.substr(0, second_colon), 2);
        const auto secs = second_colon == std::string_view::npos
                              ? std::optional<int64_t>(0)
                              : whole_number(rest.substr(second_colon + 1), 2);
        // Minutes and seconds must have exactly two digits, so 40:5 is refused rather than read as
        // five or fifty minutes. A third colon fails as well, since it lands in the text of the
        // seconds.
        if (!hours || !minutes || !secs || rest.substr(0, second_colon).size() != 2 ||
            *minutes > 59 || *secs > 59 ||
            (second_colon != std::string_view::npos && rest.size() - second_colon - 1 != 2)) {
            return std::nullopt;
        }
        seconds = *hours * 3600 + *minutes * 60 + *secs;
    } else {
        // Hours with a decimal fraction, comma or point, taken to the second.
        const size_t point = text.find_first_of(",.");
        const auto hours = whole_number(text.substr(0, point), 4);
        if (!hours) {
            return std::nullopt;
        }
        seconds = *hours * 3600;
        if (point != std::string_view::npos) {
            const std::string_view fraction = text.substr(point + 1);
            const auto digits = whole_number(fraction, 6);
            if (!digits) {
                return std::nullopt;
            }
            // scale is 10 to the number of fraction digits, and half of it is added to round to
            // the nearest second. For 0,333 that is (333 * 3600 + 500) / 1000 = 1199.
            int64_t scale = 1;
            for (size_t k = 0; k < fraction.size(); ++k) {
                scale *= 10;
            }
            seconds += (*digits * 3600 + scale / 2) / scale;
        }
    }
    // Four digits allow 9999 hours, but minutes or a fraction could still go beyond: 9999:30 is
    // refused here.
    if (seconds <= 0 || seconds > kMostBudgetHours * 3600) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<int> read_cycle_start(std::string_view text) {
    const auto day = whole_number(trimmed(text), 2);
    // Every month has a day 28, so the start of a cycle exists in each of them.
    if (!day || *day < 1 || *day > 28) {
        return std::nullopt;
    }
    return static_cast<int>(*day);
}

// Gives the levels in rising order, whatever the order in the text: 90,80 becomes 80, 90. One bad
// level refuses the whole list, and so do an empty list and a level given twice.
std::optional<std::vector<int>> read_warn_levels(std::string_view text) {
    std::vector<int> levels;
    for (const std::string& item : list_of(text)) {
        const auto level = whole_number(trimmed(item), 3);
        if (!level || *level < 1 || *level > 100) {
            return std::nullopt;
        }
        levels.push_back(static_cast<int>(*level));
    }
    std::sort(levels.begin(), levels.end());
    // Equal levels stand side by side only after the sort, which adjacent_find needs.
    if (levels.empty() || std::adjacent_find(levels.begin(), levels.end()) != levels.end()) {
        return std::nullopt;
    }
    return levels;
}

// Gives the shortest form that keeps every second: 144000 is 40, 145800 is 40:30 and 3661 is
// 1:01:01. read_budget_hours reads each of these back to the same number.
std::string budget_hours_text(int64_t seconds) {
    char text[48];
    const auto hours = static_cast<long long>(seconds / 3600);
    const auto minutes = static_cast<int>(seconds % 3600 / 60);
    const auto secs = static_cast<int>(seconds % 60);
    if (seconds % 60 != 0) {
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, secs);
    } else if (minutes != 0) {
        std::snprintf(text, sizeof text, "%lld:%02d", hours, minutes);
    } else {
        std::snprintf(text, sizeof text, "%lld", hours);
    }
    return text;
}

// Keys other than the three tested here get the message about a connection pattern.
std::string bad_budget_value(std::string_view key, std::string_view value) {
    const std::string shown = ansi_from_utf8(value);
    if (key == "hours") {
        return message_text(
            "Ung\xFCltiges Stundenbudget '%1' (erlaubt sind etwa 40, 40h, 40:30 oder 40,5h)",
            {shown});
    }
    if (key == "cycle_start") {
        return message_text("Ung\xFCltiger Zyklusbeginn '%1' (erlaubt ist ein Tag von 1 bis 28)",
                            {shown});
    }
    if (key == "warn") {
        return message_text(
            "Ung\xFCltige Warnschwellen '%1' (erlaubt sind Prozente von 1 bis 100, etwa 80,90,100)",
            {shown});
    }
    return message_text("Ung\xFCltiges Verbindungsmuster '%1'", {shown});
}

// Only a file that could not be read sets refused here; a bad value is reported through error by
// budget_of. A missing file has no error and gives the default settings.
TBudgetReading configured_budget(const std::string& settings_file) {
    const TSettingsText read = read_settings_file(settings_file);
    if (!read.error.empty()) {
        TBudgetReading refused;
        refused.error = read.error;
        refused.refused = true;
        return refused;
    }
    return budget_of(section_of(read.text, "budget"), settings_file);
}

TBudgetReading budget_of(const std::map<std::string, std::string>& values,
                         const std::string& settings_file) {
    TBudgetReading reading;
    TBudgetSettings& budget = reading.settings;
    const auto bad = [&](std::string_view key, std::string_view value) {
        // Drops what was already taken from other keys, so that a reading with an error never
        // carries half a budget.
        reading.settings = TBudgetSettings{};
        reading.error = message_text("%1, [budget]: %2",
                                     {ansi_from_utf8(settings_file), bad_budget_value(key, value)});
        return reading;
    };
    // The map hands out its keys in alphabetical order, not in the file's. With both cycle_start
    // and hours wrong, the message is about cycle_start. Unknown keys are passed over.
    for (const auto& [key, value] : values) {
        if (key == "hours") {
            // "hours=" without a value is no budget, as "tvl budget off" leaves none.
            if (value.empty()) {
                continue;
            }
            const auto seconds = read_budget_hours(value);
            if (!seconds) {
                return bad(key, value);
            }
            budget.seconds = *seconds;
        } else if (key == "cycle_start") {
            const auto day = read_cycle_start(value);
            if (!day) {
                return bad(key, value);
            }
            budget.cycle_start = *day;
        } else if (key == "warn") {
            const auto levels = read_warn_levels(value);
            if (!levels) {
                return bad(key, value);
            }
            budget.warn = *levels;
        } else if (key == "connections") {
            budget.connections = list_of(value);
        }
    }
    return reading;
}

std::vector<std::string> configured_ignore(const std::string& settings_file) {
    const auto values = settings_section(settings_file, "General");
    const auto ignore = values.find("ignore");
    return ignore == values.end() ? std::vector<std::string>() : list_of(ignore->second);
}

}  // namespace tvl
