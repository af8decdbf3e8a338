// SPDX-License-Identifier: GPL-3.0-or-later
// "tvl --autostart on|off": the desktop's autostart entry that starts this program.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Commands.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"

namespace tvl {
namespace {

// An argument of an Exec line: quoted when it holds anything the desktop's launcher reads
// itself, with its own escapes; "%" would be taken for a field code.
std::string exec_argument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool quote = argument.find_first_of(reserved) != std::string::npos;
    for (const char c : argument) {
        // Inside double quotes just these four characters need a backslash; a blank or a semicolon
        // is covered by the quotes alone.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        // Doubled with or without quotes, since a field code is read in both cases.
        if (c == '%') {
            quoted += '%';
        }
    }
    // The outer quotes are added after the loop, which would otherwise escape them too.
    if (quote) {
        quoted = '"' + quoted + '"';
    }
    // The entry's string values escape a backslash once more.
    std::string value;
    // For /opt/a$b/tvl the first pass gives "/opt/a\$b/tvl" with its quotes, and this one
    // "/opt/a\\$b/tvl". The reader undoes the two layers in reverse, so this pass has to come
    // last.
    for (const char c : quoted) {
        value += c;
        if (c == '\\') {
            value += '\\';
        }
    }
    return value;
}

// Both on and off take the path from here, so that off removes the very entry that on wrote.
std::string autostart_file(const TUserFolders& folders) {
    return config_home(folders) + "/autostart/" + kApplicationId + ".desktop";
}

// Written whole beside the entry and renamed over it: the desktop never reads half an entry.
std::string write_whole(const std::string& file, const std::string& bytes) {
    // In the same folder as the entry, because rename cannot cross file systems. The name is
    // fixed, and O_TRUNC empties what an interrupted run may have left there.
    const std::string part = file + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::strerror(errno);
    }
    size_t written = 0;
    // write may take fewer bytes than it was offered, so the loop goes on from the count written
    // so far. An interrupted call (EINTR) is simply repeated.
    while (written < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Kept before close and unlink, which may set errno themselves.
            const int error = errno;
            ::close(fd);
            ::unlink(part.c_str());
            return std::strerror(error);
        }
        written += static_cast<size_t>(got);
    }
    // The order matters: the bytes are on the disk before the rename gives them the entry's name,
    // and rename is reached only when fsync and close have succeeded. Until then an older entry
    // stays as it was.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(part.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        return std::strerror(error);
    }
    // An empty text means success; set_autostart takes anything else as the reason to print.
    return {};
}

}  // namespace

// Only the program's path varies, and it goes through exec_argument. The escaped umlaut is UTF-8;
// the hyphen after it ends the escape, where a letter from A to F would be read as part of it.
std::string autostart_entry(const std::string& program_file) {
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tarvelo\n"
               "Comment=Times online sessions of dial-up and VPN connections\n"
               "Comment[de]=Misst die Online-Zeit von DF\xC3\x9C- und VPN-Verbindungen\n"
               "Exec=") +
           exec_argument(program_file) + "\nIcon=" + kApplicationId +
           "\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Takes exactly "on" or "off", in small letters. Results go to out and errors to err, and the
// return value is the exit status.
int set_autostart(const std::string& value, const TCommandLineContext& context, std::ostream& out,
                  std::ostream& err, const TOptionParser& parser) {
    const std::string file = autostart_file(context.folders);
    if (value == "off") {
        std::error_code error;
        // An entry that is not there is already off.
        std::filesystem::remove(std::filesystem::path(file), error);
        if (error) {
            err << "tvl: " << file << ": " << error.message() << '\n';
            return kFailed;
        }
        out << message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Autostart aus: %1"), {file})
            << '\n';
        return kAnswered;
    }
    // Checked before a folder or file is made, so a mistyped value changes nothing.
    if (value != "on") {
        return bad_options(err,
                           message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine",
                                                          "--autostart nimmt on oder off, nicht "
                                                          "'%1'."),
                                        {value}),
                           parser);
    }
    std::error_code made;
    // A user without any autostart entry may lack the folder, and write_whole could not open its
    // file then. A folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), made);
    if (made) {
        err << "tvl: " << file << ": "
            << message_text(
                   QT_TRANSLATE_NOOP("tvl::TCommandLine", "Der Ordner lässt sich nicht anlegen."))
            << '\n';
        return kFailed;
    }
    const std::string failed = write_whole(file, autostart_entry(context.program_file));
    if (!failed.empty()) {
        err << "tvl: " << file << ": " << failed << '\n';
        return kFailed;
    }
    out << message_text(QT_TRANSLATE_NOOP("tvl::TCommandLine", "Autostart an: %1"), {file}) << '\n';
    return kAnswered;
}

}  // namespace tvl
