// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ansi.h"

#include <array>
#include <cstdint>

namespace tvl {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr std::array<char32_t, 32> kUpperControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// -1 where the character has no byte.
int byte_of(char32_t code_point) {
    // U+0080 to U+009F go on to the table instead, since their bytes mostly mean something else:
    // U+0081 is found there and keeps 0x81, while U+0080 is not, because byte 0x80 is the euro
    // sign, so it gives -1.
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
        return static_cast<int>(code_point);
    }
    // An entry's position is its byte's distance from 0x80: U+2122 stands at index 25, so it gives
    // 0x99.
    for (size_t i = 0; i < kUpperControls.size(); ++i) {
        if (kUpperControls[i] == code_point) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Three bytes are the most it writes, enough for what code_point_of returns (at most U+2122); a
// code point above U+FFFF would come out wrong.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+20AC, for instance, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t code_point_of(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kUpperControls[byte - 0x80];
    }
    return byte;
}

std::string utf8_from_ansi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (const char c : ansi) {
        append_utf8(out, code_point_of(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string ansi_from_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass the
        // ASCII test.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Stays 0 for a stray continuation byte or a lead from 0xF8 up, which makes the sequence
        // invalid below.
        size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
        }
        // The length is checked first, so a sequence cut off by the end of the text is never read
        // past it.
        bool valid = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms are malformed too: they would smuggle in bytes such as ";" or CR.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 BB, for example, decodes to 0x3B, the semicolon, but two bytes must give at least
        // 0x80.
        if (valid && cp < kSmallest[length]) {
            valid = false;
        }
        // Only one byte is skipped, so a good character right after a broken one is kept; a
        // cut-off E2 82 gives two question marks.
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        const int byte = byte_of(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += length;
    }
    return out;
}

}  // namespace tvl
