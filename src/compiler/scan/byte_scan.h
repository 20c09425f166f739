// The compiler's scans of 16 bytes (or 16 times) at once, in one place:
// SSE2 where the target has it, the same operations byte by byte where it
// has not or where MELODINE_PORTABLE_SCAN asks for them (the sanitizer
// build tests that path). Callers read 16 bytes from any position they
// test; the line store and the line buffers leave room past their ends.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(MELODINE_PORTABLE_SCAN)
#define MELODINE_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace melodine::scan {

// The index of the lowest set bit; the mask is not 0, so the compilers'
// own count needs no test for it.
inline int lowest(uint32_t mask) {
#if defined(__GNUC__)
    return __builtin_ctz(mask);
#else
    return std::countr_zero(mask);
#endif
}

#if defined(MELODINE_SCAN_SSE2)

// 16 bytes in a register; a test gives 0xFF where it holds.
struct Bytes16 {
    __m128i v;
};
inline Bytes16 load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline void store(void* p, Bytes16 b) { _mm_storeu_si128(static_cast<__m128i*>(p), b.v); }
inline Bytes16 zero() { return {_mm_setzero_si128()}; }
inline Bytes16 splat(uint8_t c) { return {_mm_set1_epi8(static_cast<char>(c))}; }
inline Bytes16 eq(Bytes16 a, uint8_t c) { return {_mm_cmpeq_epi8(a.v, _mm_set1_epi8(static_cast<char>(c)))}; }
inline Bytes16 below(Bytes16 a, uint8_t c) {  // unsigned a < c, for c > 0
    const __m128i limit = _mm_set1_epi8(static_cast<char>(c - 1));
    return {_mm_cmpeq_epi8(_mm_max_epu8(a.v, limit), limit)};
}
inline Bytes16 operator|(Bytes16 a, Bytes16 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Bytes16 operator&(Bytes16 a, Bytes16 b) { return {_mm_and_si128(a.v, b.v)}; }
inline uint32_t mask(Bytes16 b) { return static_cast<uint32_t>(_mm_movemask_epi8(b.v)); }
// The bytes one position on: byte i of the result is byte i - 1 of `b`,
// byte 0 the last byte of `before`.
inline Bytes16 shifted_in(Bytes16 b, Bytes16 before) {
    return {_mm_or_si128(_mm_slli_si128(b.v, 1), _mm_srli_si128(before.v, 15))};
}
// `c` as the last byte of a group, the others 0.
inline Bytes16 last_byte(uint8_t c) { return {_mm_slli_si128(_mm_cvtsi32_si128(c), 15)}; }
// ASCII a to z made upper case. A byte is lower case when it is below
// 'a' + 26 once 'a' is moved to the bottom of the signed range.
inline Bytes16 upper(Bytes16 b) {
    const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(b.v, _mm_set1_epi8(static_cast<char>(-128 - 'a'))),
                                         _mm_set1_epi8(static_cast<char>(-128 + 26)));
    return {_mm_sub_epi8(b.v, _mm_and_si128(lower, _mm_set1_epi8(32)))};
}

// Of 16 times (16-byte aligned): the smallest, and the mask of those at it.
inline uint32_t smallest_of_16(const uint32_t* times, uint32_t& smallest) {
    const auto group = [times](int g) { return _mm_load_si128(reinterpret_cast<const __m128i*>(times) + g); };
    // Signed compares on biased values: SSE2 has no unsigned 32-bit ones.
    const auto min = [](__m128i a, __m128i b) {
        const __m128i a_greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
    };
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    __m128i m = _mm_xor_si128(group(0), bias);
    for (int g = 1; g < 4; ++g) m = min(m, _mm_xor_si128(group(g), bias));
    m = min(m, _mm_shuffle_epi32(m, 0x4E));
    m = min(m, _mm_shuffle_epi32(m, 0xB1));  // the minimum in every lane
    smallest = static_cast<uint32_t>(_mm_cvtsi128_si32(m)) ^ 0x80000000u;
    const __m128i v = _mm_set1_epi32(static_cast<int>(smallest));
    uint32_t equal = 0;
    for (int g = 0; g < 4; ++g)
        equal |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(group(g), v))))
                 << (4 * g);
    return equal;
}

#else

struct Bytes16 {
    std::array<uint8_t, 16> b;
};
inline Bytes16 load(const void* p) {
    Bytes16 r;
    std::memcpy(r.b.data(), p, 16);
    return r;
}
inline void store(void* p, Bytes16 b) { std::memcpy(p, b.b.data(), 16); }
inline Bytes16 zero() { return {}; }
inline Bytes16 splat(uint8_t c) {
    Bytes16 r;
    r.b.fill(c);
    return r;
}
template <class Test>
Bytes16 each(const Bytes16& a, Test test) {
    Bytes16 r;
    for (int i = 0; i < 16; ++i) r.b[i] = test(a.b[i]) ? 0xFF : 0;
    return r;
}
inline Bytes16 eq(const Bytes16& a, uint8_t c) {
    return each(a, [c](uint8_t x) { return x == c; });
}
inline Bytes16 below(const Bytes16& a, uint8_t c) {
    return each(a, [c](uint8_t x) { return x < c; });
}
inline Bytes16 operator|(Bytes16 a, Bytes16 b) {
    for (int i = 0; i < 16; ++i) a.b[i] |= b.b[i];
    return a;
}
inline Bytes16 operator&(Bytes16 a, Bytes16 b) {
    for (int i = 0; i < 16; ++i) a.b[i] &= b.b[i];
    return a;
}
inline uint32_t mask(Bytes16 b) {
    uint32_t m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<uint32_t>(b.b[i] >> 7) << i;
    return m;
}
inline Bytes16 shifted_in(Bytes16 b, Bytes16 before) {
    Bytes16 r;
    r.b[0] = before.b[15];
    for (int i = 1; i < 16; ++i) r.b[i] = b.b[i - 1];
    return r;
}
inline Bytes16 last_byte(uint8_t c) {
    Bytes16 r{};
    r.b[15] = c;
    return r;
}
inline Bytes16 upper(Bytes16 b) {
    for (uint8_t& c : b.b) c = static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0));
    return b;
}

inline uint32_t smallest_of_16(const uint32_t* times, uint32_t& smallest) {
    smallest = UINT32_MAX;
    for (int i = 0; i < 16; ++i) smallest = times[i] < smallest ? times[i] : smallest;
    uint32_t equal = 0;
    for (int i = 0; i < 16; ++i) equal |= static_cast<uint32_t>(times[i] == smallest) << i;
    return equal;
}

#endif

// Bit i set when p[i] is one of Bytes.
template <uint8_t... Bytes>
uint32_t bytes_among(const uint8_t* p) {
    const Bytes16 group = load(p);
    return mask((eq(group, Bytes) | ...));
}

// How many of the 16 bytes from p, counted from the first, are among Bytes.
template <uint8_t... Bytes>
int leading_among(const uint8_t* p) {
    return lowest(~bytes_among<Bytes...>(p));  // bit 16 and up are clear in the mask
}

}  // namespace melodine::scan
