// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/Messages.h"
#include "platform/ProgramPath.h"

namespace tvl {
namespace {

// The system's own code for "a device attached to the system is not functioning".
constexpr int kDeviceFailure = 31;
// The code in_out_error_code gives for EACCES too, so a file refused by its owner or for being a
// link is handled like one the system refused.
constexpr int kAccessDenied = 5;

}  // namespace

// The text is looked up from the code, so EInOutError(2) reads "Datei nicht gefunden" and names no
// file.
EInOutError::EInOutError(int code) : Exception(in_out_error_text(code)), code_(code) {}

EInOutError::EInOutError(int code, std::string message)
    : Exception(std::move(message)), code_(code) {}

EInOutError foreign_file_error(const std::string& path) {
    return EInOutError(kAccessDenied, message_text("Die Datei %1 geh\xF6rt einem anderen Benutzer; "
                                                   "Tarvelo liest und schreibt sie nicht",
                                                   {ansi_from_system_path(path)}));
}

EInOutError symbolic_link_error(const std::string& path) {
    return EInOutError(kAccessDenied,
                       message_text("Die Datei %1 ist ein symbolischer Verweis; Tarvelo folgt "
                                    "ihm nicht",
                                    {ansi_from_system_path(path)}));
}

// Returns the error and leaves throwing to the caller. The code is settled before the switch,
// which then mostly chooses the message; a case that ends in break falls through to the code's own
// text at the end.
EInOutError file_error(int system_error, const std::string& path) {
    const int code = in_out_error_code(system_error, path);
    const std::string name = ansi_from_system_path(path);
    const auto said = [code](std::string message) { return EInOutError(code, std::move(message)); };
    std::error_code error;
    // Looks at the name itself without following a link. With the error argument a failed look
    // does not throw: found then matches no kind of file, and error keeps the reason for the
    // EACCES case.
    const std::filesystem::file_status found = std::filesystem::symlink_status(path, error);
    const bool is_link = std::filesystem::is_symlink(found);
    switch (system_error) {
        case EROFS:
            return said(
                message_text("Die Datei %1 liegt auf einem schreibgesch\xFCtzten "
                             "Datentr\xE4ger",
                             {name}));
        case EISDIR:
            // Only where the name shows a folder: a read from one that took its place says less.
            if (std::filesystem::is_directory(found)) {
                return said(message_text("%1 ist ein Ordner, keine Datei", {name}));
            }
            break;
        case ELOOP:
            if (is_link) {
                // This error carries code 5, whereas in_out_error_code gives 3 for ELOOP.
                return symbolic_link_error(path);
            }
            break;
        case ENOENT:
            // The name is there although the system reported nothing found, so it is the link's
            // target that is missing.
            if (is_link) {
                std::error_code unread;
                const std::string target =
                    ansi_from_system_path(std::filesystem::read_symlink(path, unread).string());
                return said(message_text("Die Datei %1 ist ein Verweis auf %2, das es nicht gibt",
                                         {name, target}));
            }
            break;
        case EACCES:
        case EPERM: {
            // Must come before the checks on found, which tell nothing when the look itself was
            // refused.
            if (error == std::errc::permission_denied ||
                error == std::errc::operation_not_permitted) {
                // Not even the name can be looked at: a folder on the way is closed to us.
                return said(
                    message_text("Zugriff verweigert: %1 liegt in einem Ordner, den "
                                 "Tarvelo nicht \xF6"
                                 "ffnen darf",
                                 {name}));
            }
            // Windows reports EACCES, not EISDIR, when a folder is opened as a file.
            if (std::filesystem::is_directory(found)) {
                return said(message_text("%1 ist ein Ordner, keine Datei", {name}));
            }
            // Reached for a pipe or device, for which open_own_file sets EACCES. A link is left
            // out because it is not a regular file itself, though its target may be.
            if (std::filesystem::exists(found) && !std::filesystem::is_regular_file(found) &&
                !is_link) {
                return said(message_text("%1 ist keine gew\xF6hnliche Datei", {name}));
            }
#ifndef _WIN32
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
                return said(
                    message_text("Zugriff verweigert: %1 geh\xF6rt einem anderen "
                                 "Benutzer",
                                 {name}));
            }
#endif
            return said(message_text("Zugriff verweigert: %1", {name}));
        }
        default: break;
    }
    return EInOutError(code);
}

std::string in_out_error_text(int code) {
    switch (code) {
        case 2: return message_text("Datei nicht gefunden");
        case 3: return message_text("Ung\xFCltiger Dateiname");
        case 4:
            // The literal is split because a hex escape takes in every hex digit that follows, and
            // the "f" of "ffnet" is one.
            return message_text(
                "Zu viele Dateien ge\xF6"
                "ffnet");
        case 5: return message_text("Dateizugriff verweigert");
        case 100: return message_text("Lesen nach Dateiende (EOF)");
        case 101: return message_text("Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft");
        case 106: return message_text("Ung\xFCltige numerische Eingabe");
        default: return message_text("I/O-Fehler %1", {std::to_string(code)});
    }
}

int in_out_error_code(int system_error, const std::string& path) {
    switch (system_error) {
        case ENOENT: {
            // The folder itself missing is a bad path rather than a missing file.
            std::error_code ignored;
            // A bare name such as "log.csv" has an empty parent, meaning the current folder, and
            // gives 2. For "x/log.csv" with no folder x the result is 3, as it is when the folder
            // cannot be examined.
            const auto folder = std::filesystem::path(path).parent_path();
            const bool folder_there =
                folder.empty() || std::filesystem::is_directory(folder, ignored);
            return folder_there ? 2 : 3;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP: return 3;
        case EMFILE:
        case ENFILE: return 4;
        // These share one code, so file_error switches on the errno instead to tell a read-only
        // disk or a folder from a plain refusal.
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBUSY:
        case ETXTBSY: return 5;
        case ENOSPC:
        case EFBIG:
#ifdef EDQUOT
        // Guarded because not every platform defines a disk quota error.
        case EDQUOT:
#endif
            return 101;
        // errno numbers that would pass for a code with a text of its own, and say
        // something else: a failing device is no "access denied" (EIO is 5).
        case EIO:
        // EINTR is 4 and would read as too many open files. Both become 31, which
        // in_out_error_text shows as "I/O-Fehler 31".
        case EINTR: return kDeviceFailure;
        default: return system_error;
    }
}

std::string invalid_date_text(std::string_view text) {
    return message_text("'%1' ist kein g\xFCltiges Datum", {text});
}

std::string invalid_time_text(std::string_view text) {
    return message_text("'%1' ist keine g\xFCltige Zeit", {text});
}

std::string error_report_text(std::string message) {
    // Compared as unsigned, since a Windows-1252 letter above 0x7F would be negative where char is
    // signed and get no full stop. "!" (0x21) and ")" (0x29) sort before "." (0x2E) and stay as
    // they are; "?" (0x3F) gets one. An empty message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

namespace {

// One character as visible_text shows it, added to out.
void append_visible(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
        out += "\\0";
    } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        out += "\\x";
        // High half first: 0x1B becomes "\x1B". Bytes from 0x80 up never get here, so umlauts stay
        // readable.
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    } else {
        out += c;
    }
}

// A text of a log line as an error quotes it: visible, and no longer than a person reads at a
// glance; what is cut off is marked.
std::string shown_text(std::string_view text) {
    // Counts characters as shown, so an escaped control byte uses up four of them.
    constexpr size_t kShown = 80;
    std::string shown;
    shown.reserve(std::min(text.size(), kShown) + 1);
    for (const char c : text) {
        const size_t before = shown.size();
        append_visible(shown, c);
        // With 78 characters shown, an escape would make 82, so the text goes back to 78 and gets
        // the mark. Exactly 80 plain characters pass unmarked. Stopping here also keeps the work
        // small for a very long line.
        if (shown.size() > kShown) {
            shown.resize(before);  // an escape is never cut in two
            shown += '\x85';       // "…" in Windows-1252
            break;
        }
    }
    return shown;
}

}  // namespace

std::string visible_text(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    for (const char c : text) {
        append_visible(visible, c);
    }
    return visible;
}

std::string line_error_text(int64_t number, std::string_view line, TLineFault fault,
                            std::string_view field) {
    const std::string at = std::to_string(number);
    switch (fault) {
        case TLineFault::date:
            // \x84 and \x93 are the German opening and closing quotes in Windows-1252. Line and
            // field are each cut on their own, so a long line cannot push the field out of the
            // message.
            return message_text("Zeile %1 \x84%2\x93: %3",
                                {at, shown_text(line), invalid_date_text(shown_text(field))});
        case TLineFault::time:
            return message_text("Zeile %1 \x84%2\x93: %3",
                                {at, shown_text(line), invalid_time_text(shown_text(field))});
        case TLineFault::too_long: break;
    }
    // Neither line nor field is used here, so a caller that did not hold the line can pass both
    // empty.
    return message_text("Zeile %1: %2", {at, message_text("l\xE4nger als 1 MiB")});
}

}  // namespace tvl
