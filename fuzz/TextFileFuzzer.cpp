// SPDX-License-Identifier: GPL-3.0-or-later
// The text-file line rule against a model: a line ends at CR, at LF, or at CR LF (one line end),
// and the file ends at the first Ctrl+Z. Lines written come back as written.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/TextFile.h"

namespace {

using namespace tvl;
using fuzz::broken;
using fuzz::shown;

// The lines the readers' loop (read a line, then test for the end) gets from these bytes.
std::vector<std::string> model_lines(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    size_t pos = 0;
    do {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            pos = text.size();
        } else {
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 1;
            if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') {
                ++pos;
            }
        }
    } while (pos < text.size());
    return lines;
}

std::vector<std::string> read_lines(const std::string& path) {
    TTextFile file;
    file.reset(path);
    std::vector<std::string> lines;
    do {
        lines.push_back(file.read_line());
    } while (!file.eof());
    file.close();
    return lines;
}

const tvl::test::TTempDir& folder() {
    static const tvl::test::TTempDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TFuzzInput input(data, size);
    const std::string path = folder().file("text");
    // Reads come in pieces of 64 KiB: a run of filler puts the interesting bytes across the
    // border between two of them (a CR at the end of one, its LF at the start of the next).
    const uint8_t filler = input.byte();
    std::string bytes;
    if ((filler & 1) != 0) {
        bytes.assign(65536 - (filler >> 1), 'x');
    }
    const std::string lines_to_write = input.text();
    bytes += input.rest();

    tvl::test::write_bytes(path, bytes);
    const std::vector<std::string> got = read_lines(path);
    const std::vector<std::string> want = model_lines(bytes);
    if (got != want) {
        broken("read " + std::to_string(got.size()) + " lines, the rule gives " +
               std::to_string(want.size()) + " from " + shown(bytes.substr(0, 200)));
    }

    // Written lines: each text and CR LF, byte for byte.
    std::vector<std::string> texts;
    size_t start = 0;
    while (start <= lines_to_write.size()) {
        const size_t end = lines_to_write.find('\n', start);
        texts.push_back(lines_to_write.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    TTextFile out;
    out.rewrite(path);
    std::string expected;
    for (const std::string& text : texts) {
        out.write_line(text);
        expected += text + "\r\n";
    }
    out.close();
    if (tvl::test::read_bytes(path) != expected) {
        broken("written lines differ from their texts and CR LF");
    }
    // Texts without a CR or a Ctrl+Z come back as the lines written.
    bool plain = true;
    for (const std::string& text : texts) {
        plain = plain && text.find_first_of("\r\x1A") == std::string::npos;
    }
    if (plain && read_lines(path) != texts) {
        broken("lines written do not read back");
    }
    return 0;
}
