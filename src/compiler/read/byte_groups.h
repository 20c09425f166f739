// Tests on 16 bytes at once, as bit masks (bit i for byte i). The caller
// makes sure that 16 bytes can be read; the line store leaves room for that
// past its last byte.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace melodine {

// Bit i set when p[i] is one of Bytes.
template <uint8_t... Bytes>
uint32_t bytes_among(const uint8_t* p) {
#if defined(__SSE2__)
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i found = (_mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(Bytes))) | ...);
    return static_cast<uint32_t>(_mm_movemask_epi8(found));
#else
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) mask |= static_cast<uint32_t>(((p[i] == Bytes) || ...)) << i;
    return mask;
#endif
}

// How many of the 16 bytes from p, counted from the first, are among Bytes.
template <uint8_t... Bytes>
int leading_among(const uint8_t* p) {
    return __builtin_ctz(~bytes_among<Bytes...>(p));  // bit 16 and up are clear in the mask
}

}  // namespace melodine
