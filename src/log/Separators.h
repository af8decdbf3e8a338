#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TVL_SSE2 1
#endif

namespace tvl {

// The readers that go through every line of a long log find a line's field separators and its
// end sixteen bytes at a time.
// Bit i set where p[i] is ";" or CR, for the 64 bytes from p.
inline void find_separators(const char* p, uint64_t& semicolons, uint64_t& crs) {
#ifdef TVL_SSE2
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i cr = _mm_set1_epi8('\r');
    semicolons = 0;
    crs = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto s = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon)));
        const auto c = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        semicolons |= static_cast<uint64_t>(s) << (16 * k);
        crs |= static_cast<uint64_t>(c) << (16 * k);
    }
#else
    semicolons = 0;
    crs = 0;
    for (unsigned i = 0; i < 64; ++i) {
        semicolons |= static_cast<uint64_t>(p[i] == ';') << i;
        crs |= static_cast<uint64_t>(p[i] == '\r') << i;
    }
#endif
}

}  // namespace tvl
