// Short runs of pixels, what most drawing is made of: a box 20 to 60 pixels
// wide, a sprite's row. The C library's memset starts slowly for so few
// bytes (its string instruction costs more than the stores); 16-byte stores,
// the last one overlapping the one before, do such a row in two or three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BROVA_BYTE_MASKS 1
#include <immintrin.h>
#endif

namespace kit::detail {

#if defined(BROVA_BYTE_MASKS)
// Whether the processor (and the system, which must save the mask
// registers) has AVX-512's byte masks: a store that writes only the bytes
// its mask picks, so drawing need not read the layer to keep the pixels it
// leaves alone. Code using them is compiled for them alone
// (BROVA_BYTE_MASK_CODE) and chosen at run time.
inline bool hasByteMasks() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
}
#define BROVA_BYTE_MASK_CODE __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif

#if defined(__SSE2__)
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// `count` pixels of `value` from `dst`.
inline void fillRow(uint8_t* dst, std::size_t count, uint8_t value) {
    if (count >= 16) {
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        const std::size_t lastAt = count - 16;
        for (std::size_t i = 0; i < lastAt; i += 16) store16(dst + i, v);
        store16(dst + lastAt, v);
#else
        std::memset(dst, value, count);
#endif
        return;
    }
    if (count >= 8) {
        const uint64_t v = value * 0x0101010101010101ULL;
        std::memcpy(dst, &v, 8);
        std::memcpy(dst + count - 8, &v, 8);
        return;
    }
    if (count >= 4) {
        const uint32_t v = value * 0x01010101U;
        std::memcpy(dst, &v, 4);
        std::memcpy(dst + count - 4, &v, 4);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) dst[i] = value;
}

}  // namespace kit::detail
