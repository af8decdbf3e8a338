// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// A file, not a folder, exists at path.
bool file_exists(const std::string& path);
// Removes the file; false when it could not.
bool delete_file(const std::string& path);

// A text file of Windows-1252 bytes, passed through unchanged. Lines end by the log's line rule
// (LineRule.h): at CR LF, CR or LF. The file ends where no byte is left or at the byte 26
// (Ctrl+Z). Every failure raises EInOutError; a file still open
// when the object goes away (an error unwinding past it) is closed quietly.
class TTextFile {
public:
    TTextFile() = default;
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void reset(const std::string& path);  // open for reading
    // Open one of the program's own files for reading: not through a symbolic link and not
    // another user's file (open_own_file).
    void reset_own(const std::string& path);
    void rewrite(const std::string& path);  // create; an existing file is emptied
    void append(const std::string& path);   // open for appending; the file must exist

    // The text and CR LF.
    void write_line(std::string_view text);
    // The next line without its line end; at the end of the file an empty text. A line longer
    // than kMaxLine (LineRule.h) is read to its end but gives the empty text, and
    // line_too_long() tells it from an empty line.
    void read_line(std::string& line);
    std::string read_line();
    // The same line without copying it where it lies whole in the file's buffer; valid until
    // the next call. storage holds the line when it had to be put together.
    std::string_view read_line_view(std::string& storage);
    // The lines from the next one on that lie whole in the file's buffer, each with its line
    // end, as one text valid until the next call; the buffer is filled first when it is used
    // up. Empty when the next line does not lie whole there (read_line reads it): a line that
    // the file's end or a Ctrl+Z ends, or one longer than what is left of the buffer.
    std::string_view read_whole_lines();
    bool eof();
    void close();
    // The last line read was longer than kMaxLine.
    bool line_too_long() const { return too_long_; }

private:
    void open(const std::string& path, int mode);
    bool fill();
    [[noreturn]] void fail(int system_error);

    std::FILE* file_ = nullptr;
    std::string path_;
    bool reading_ = false;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool too_long_ = false;
};

}  // namespace tvl
