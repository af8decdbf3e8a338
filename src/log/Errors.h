// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tvl {

// Errors are raised where they happen and caught once, at the event boundary, where the
// default error report shows message(). Messages are Windows-1252.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// A date or time text that does not read.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A text-file operation that failed, with the run time's error code.
class EInOutError : public Exception {
public:
    explicit EInOutError(int code);
    // A failure the code's own text would not explain.
    EInOutError(int code, std::string message);
    int error_code() const { return code_; }

private:
    int code_;
};

// The message of an I/O error code: 2, 3, 4, 5, 100, 101 and 106 have texts, any other
// code reads "I/O-Fehler <n>".
std::string in_out_error_text(int code);

// The I/O error code for a system error number (errno); path is the file concerned, used to
// tell a missing folder (3) from a missing file (2).
int in_out_error_code(int system_error, const std::string& path);

// One of the program's own files (the log, the checkpoint) that it must not write: another
// user's, which he could edit or have put there, or a symbolic link, which could lead anywhere.
// The code is 5, access denied; the text names the file.
EInOutError foreign_file_error(const std::string& path);
EInOutError symbolic_link_error(const std::string& path);

// The I/O error of an operation on the file at path that failed with the system error number
// (errno): the code in_out_error_code gives, and a message that says what stands in the way
// where the code's own text would leave the user guessing: a folder on the way that may not be
// entered, another user's file, a link to nothing, a folder in the file's place, a read-only
// disk. Each of these names the file; any other failure has the code's own text.
EInOutError file_error(int system_error, const std::string& path);

// The conversion errors' texts: "'<text>' ist kein gültiges Datum", "'<text>' ist keine gültige
// Zeit".
std::string invalid_date_text(std::string_view text);
std::string invalid_time_text(std::string_view text);

// The default error report's text: a full stop is added when the last character sorts
// after ".".
std::string error_report_text(std::string message);

// An error text as a terminal may show it: a NUL becomes "\0" and every other control character
// but the tab "\x" and two hex digits, so a line of the log quoted in the text can neither cut
// nor garble what is printed around it. Everything else stays as it is.
std::string visible_text(std::string_view text);

// What keeps a line of the log from holding a session.
enum class TLineFault : uint8_t {
    date,      // its Datum does not read
    time,      // its Dauer does not read
    too_long,  // longer than kMaxLine, and so not held
};

// The error of a log line that does not read, as every reader that names it tells it: its number,
// its own text and why, with the field (Datum or Dauer) that does not read:
//   Zeile 3 „Mo.;;10:00:00;11:00:00;01:00:00;manuell“: '' ist kein gültiges Datum
// The line and the field are shown visible (visible_text) and cut after 80 characters with
// "…", so that a line of any bytes and any length neither garbles nor floods what is printed
// around it. A line too long to be held is told without its text: "Zeile 3: länger als 1 MiB".
std::string line_error_text(int64_t number, std::string_view line, TLineFault fault,
                            std::string_view field = {});

}  // namespace tvl
