// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TVL_SSE2 1
#endif

namespace tvl {

// The line rule of every reader of the log and of its writer. A line ends at CR, at LF, or at
// CR LF, which is one line end: the program writes CR LF, an editor or `echo` on Linux writes LF,
// old Macs CR. A line of a file read in pieces that ends in CR is not done until the next byte is
// known, since an LF there belongs to its end. Ctrl+Z (26) ends the file wherever it stands.
inline constexpr char kCtrlZ = 26;

inline bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

// Whether a file whose last bytes are these ends a line, so that a line appended to it begins a
// line of its own: empty, or its last byte CR or LF.
inline bool ends_a_line(std::string_view last_bytes) {
    return last_bytes.empty() || is_line_end(last_bytes.back());
}

// Where the line beginning at `begin` ends among the `available` bytes: at its first CR, LF or
// Ctrl+Z, or after all of them. 16 bytes past the available ones may be loaded.
inline size_t line_length(const char* begin, size_t available) {
#ifdef TVL_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    for (size_t i = 0; i < available; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                         _mm_cmpeq_epi8(bytes, ctrl_z));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(ends));
        if (mask != 0) {
            const auto at = i + static_cast<size_t>(std::countr_zero(mask));
            return at < available ? at : available;
        }
    }
    return available;
#else
    for (size_t i = 0; i < available; ++i) {
        if (is_line_end(begin[i]) || begin[i] == kCtrlZ) {
            return i;
        }
    }
    return available;
#endif
}

// The readers that go through every line of a long log find a line's field separators and its
// end sixteen bytes at a time. Bit i set where p[i] is ";", or a line end (CR or LF), for the
// 64 bytes from p.
inline void find_separators(const char* p, uint64_t& semicolons, uint64_t& ends) {
#ifdef TVL_SSE2
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    semicolons = 0;
    ends = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto s = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon)));
        const auto e = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        semicolons |= static_cast<uint64_t>(s) << (16 * k);
        ends |= static_cast<uint64_t>(e) << (16 * k);
    }
#else
    semicolons = 0;
    ends = 0;
    for (unsigned i = 0; i < 64; ++i) {
        semicolons |= static_cast<uint64_t>(p[i] == ';') << i;
        ends |= static_cast<uint64_t>(is_line_end(p[i])) << i;
    }
#endif
}

// The first line end among the bytes [p, p + size), or nullptr.
inline const char* find_line_end(const char* p, size_t size) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', size));
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', cr != nullptr ? cr - p : size));
    return lf != nullptr ? lf : cr;
}

// A line longer than this holds no session: every reader passes over it, and none holds more of
// it than this (a log with no line end in it, or /dev/zero, would take all memory otherwise).
inline constexpr size_t kMaxLine = 1024 * 1024;

// Whether a line of the log holds no session, for every reader alike: one of nothing but blanks
// and tabs (an empty one among them; an editor leaves such lines, and the program writes none)
// or one longer than kMaxLine. Such a line is passed over, neither read nor told as unreadable.
inline bool holds_no_session(std::string_view line) {
    return line.size() > kMaxLine || line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace tvl
