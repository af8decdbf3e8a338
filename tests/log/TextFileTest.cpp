// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "log/Errors.h"

namespace tvl {
namespace {

using test::read_bytes;
using test::TTempDir;
using test::write_bytes;

enum class TReading { copied, in_place, whole_lines };
constexpr TReading kReadings[] = {TReading::copied, TReading::in_place, TReading::whole_lines};

// The lines of a text that read_whole_lines gave, by the line rule; each must have its end.
void split_whole_lines(std::string_view whole, std::vector<std::string>& lines) {
    while (!whole.empty()) {
        const size_t end = whole.find_first_of("\r\n");
        ASSERT_NE(end, std::string_view::npos) << "a line without its end";
        lines.emplace_back(whole.substr(0, end));
        const bool cr_lf = whole[end] == '\r' && end + 1 < whole.size() && whole[end + 1] == '\n';
        whole.remove_prefix(end + (cr_lf ? 2 : 1));
    }
}

// The readers' loop: work on a line, then test for the end; each line copied, seen in place,
// or among the whole lines of the buffer where they lie whole there.
std::vector<std::string> read_all(const std::string& path, TReading reading) {
    TTextFile file;
    file.reset(path);
    std::vector<std::string> lines;
    std::string storage;
    do {
        if (reading == TReading::whole_lines) {
            if (const std::string_view whole = file.read_whole_lines(); !whole.empty()) {
                split_whole_lines(whole, lines);
                continue;
            }
        }
        lines.push_back(reading == TReading::in_place ? std::string(file.read_line_view(storage))
                                                      : file.read_line());
    } while (!file.eof());
    file.close();
    return lines;
}

TEST(TextFile, LineRule) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},  // CR alone ends a line
        // LF alone too: a line added with echo or a Linux editor
        {"a\nb\r\n", {"a", "b"}},
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},  // only one LF belongs to a CR's line end
        {"a\n\rb", {"a", "", "b"}},    // LF CR is two line ends
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\n", {""}},
        {"a\r\r\n", {"a", ""}},
        {"", {""}},  // an empty file still yields one line
        {"a\r\n\r\n", {"a", ""}},
        {"a\x1A"
         "b\r\nc\r\n",
         {"a"}},  // Ctrl+Z ends the file
        {"a\r\n\x1A"
         "b\r\n",
         {"a"}},
        {"\x1A", {""}},
        {"DF\xDC: \xFF\x80;\x01\r\n", {"DF\xDC: \xFF\x80;\x01"}},  // bytes pass unchanged
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        write_bytes(dir.file("t.txt"), c.bytes);
        for (const TReading reading : kReadings) {
            EXPECT_EQ(read_all(dir.file("t.txt"), reading), c.lines)
                << testing::PrintToString(c.bytes) << " reading " << static_cast<int>(reading);
        }
    }
}

TEST(TextFile, LinesAcrossTheReadBuffer) {
    // Long lines and a CR LF split between two reads of the buffer.
    TTempDir dir;
    const std::string first(65535, 'x');
    const std::string second(200000, 'y');
    write_bytes(dir.file("t.txt"), first + "\r\n" + second + "\r" + "\n" + "z");
    for (const TReading reading : kReadings) {
        EXPECT_EQ(read_all(dir.file("t.txt"), reading),
                  (std::vector<std::string>{first, second, "z"}));
    }
    // Short lines whose CR falls on the last byte of the buffer, its LF in the next; or an LF
    // that is not its.
    for (const std::string after : {"\nb\r\nc", "b\r\nc"}) {
        write_bytes(dir.file("s.txt"), std::string(65532, 'a') + "\r\nb\r" + after);
        for (const TReading reading : {TReading::in_place, TReading::whole_lines}) {
            EXPECT_EQ(read_all(dir.file("s.txt"), reading),
                      (std::vector<std::string>{std::string(65532, 'a'), "b", "b", "c"}));
        }
    }
}

// Reading past the last line is no error here: an exception would fail the test. It is done twice,
// so the state at the end must hold for later reads too.
TEST(TextFile, ReadingAtTheEndGivesEmptyText) {
    TTempDir dir;
    write_bytes(dir.file("t.txt"), "only\r\n");
    TTextFile file;
    file.reset(dir.file("t.txt"));
    EXPECT_EQ(file.read_line(), "only");
    // The end is known as soon as the last line end is consumed, without another read. The loop in
    // read_all relies on this.
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.read_line(), "");
    EXPECT_EQ(file.read_line(), "");
    file.close();
}

TEST(TextFile, WritesLinesWithCrLf) {
    TTempDir dir;
    const std::string path = dir.file("t.log");
    TTextFile file;
    file.rewrite(path);
    file.write_line("eins");
    file.write_line("DF\xDC: zwei");
    file.close();
    // The closed object is opened again, this time to add at the end. The empty line then
    // contributes just its "\r\n", which is why the expected bytes end in two line ends.
    file.append(path);
    file.write_line("");
    file.close();
    EXPECT_EQ(read_bytes(path), "eins\r\nDF\xDC: zwei\r\n\r\n");

    file.rewrite(path);  // an existing file is emptied
    file.write_line("neu");
    file.close();
    EXPECT_EQ(read_bytes(path), "neu\r\n");
}

// The code raised; the message is the code's own text unless one is expected.
int error_code_of(const std::function<void()>& operation, const std::string& message = {}) {
    try {
        operation();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.message(), message.empty() ? in_out_error_text(e.error_code()) : message);
        return e.error_code();
    }
    return 0;
}

TEST(TextFile, FailuresRaiseTheirCodes) {
    TTempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    TTextFile file;
    struct Case {
        const char* what;
        std::function<void()> operation;
        int code;
        std::string message = {};
    };
    const std::string folder_said = dir.file("folder") + " ist ein Ordner, keine Datei";
    const Case cases[] = {
        {"append to a missing file", [&] { file.append(dir.file("none.log")); }, 2},
        {"read a missing file", [&] { file.reset(dir.file("none.log")); }, 2},
        {"create in a missing folder", [&] { file.rewrite(dir.file("no/t.log")); }, 3},
        {"create over a folder", [&] { file.rewrite(dir.file("folder")); }, 5, folder_said},
        {"append to a folder", [&] { file.append(dir.file("folder")); }, 5, folder_said},
#ifdef __linux__
        // Windows has no device that is always full.
        {"a full disk shows when the file is closed",
         [&] {
             file.rewrite("/dev/full");
             file.write_line("x");
             file.close();
         },
         101},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_code_of(c.operation, c.message), c.code) << c.what;
    }
    EXPECT_FALSE(file_exists(dir.file("none.log"))) << "appending must not create the file";
}

// The texts are Windows-1252 bytes, for example \xFC for ü. A code without a text of its own falls
// back to "I/O-Fehler" and its number, as 32 does.
TEST(Errors, InOutErrorTexts) {
    const std::pair<int, std::string> cases[] = {
        {2, "Datei nicht gefunden"},
        {3, "Ung\xFCltiger Dateiname"},
        {4,
         "Zu viele Dateien ge\xF6"
         "ffnet"},
        {5, "Dateizugriff verweigert"},
        {100, "Lesen nach Dateiende (EOF)"},
        {101, "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft"},
        {106, "Ung\xFCltige numerische Eingabe"},
        {32, "I/O-Fehler 32"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(EInOutError(code).message(), text);
    }
}

TEST(Errors, SystemErrorsMapToCodes) {
    TTempDir dir;
    // EXDEV shows that an unlisted system error keeps its number. EIO and EINTR must not: as 5 and
    // 4 they would get the texts for denied access and too many open files.
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {EMFILE, 4},
        {EACCES, 5},
        {EROFS, 5},
        {EISDIR, 5},
        {ENOSPC, 101},
#ifdef EDQUOT
        {EDQUOT, 101},  // not known to Windows' C library
#endif
        {EIO, 31},    // not 5: a broken disk is no
                      // denied access
        {EINTR, 31},  // not 4
        {EXDEV, EXDEV},
    };
    for (const auto& [system_error, code] : cases) {
        EXPECT_EQ(in_out_error_code(system_error, dir.file("t.log")), code) << system_error;
    }
    // The path decides what ENOENT means: in the loop the folder exists and the code is 2, here
    // the folder "none" is missing and the code is 3.
    EXPECT_EQ(in_out_error_code(ENOENT, dir.file("none/t.log")), 3) << "folder missing";
}

// The last byte decides: a full stop is added if it sorts after ".", which is 46. "2" is 50 and
// gets one, "!" is 33 and does not. \xDF must count as 223; as a signed char it would be -33 and
// get none. Empty text stays empty.
TEST(Errors, ErrorReportAddsAFullStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Dateizugriff verweigert", "Dateizugriff verweigert."},
        {"'' ist keine g\xFCltige Zeit", "'' ist keine g\xFCltige Zeit."},
        {"schon.", "schon."},
        {"Fehler!", "Fehler!"},  // "!" sorts before "."
        {"I/O-Fehler 32", "I/O-Fehler 32."},
        {"Gr\xFC\xDF", "Gr\xFC\xDF."},  // bytes above 127 sort after "."
        {"", ""},
    };
    for (const auto& [message, report] : cases) {
        EXPECT_EQ(error_report_text(message), report);
    }
}

TEST(TextFile, FileTests) {
    TTempDir dir;
    write_bytes(dir.file("a.log"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_TRUE(file_exists(dir.file("a.log")));
    // A folder does not count as a file, although the path exists.
    EXPECT_FALSE(file_exists(dir.file("folder")));
    EXPECT_FALSE(file_exists(dir.file("none")));
    EXPECT_TRUE(delete_file(dir.file("a.log")));
    EXPECT_FALSE(file_exists(dir.file("a.log")));
    // Deleting a file that is already gone reports false instead of throwing.
    EXPECT_FALSE(delete_file(dir.file("a.log")));
}

}  // namespace
}  // namespace tvl
