// Sprite blocks: cut from a layer and put back straight or rotated.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kit/kit_state.h"
#include "kit/pixel_rows.h"

namespace kit {
namespace {

struct SpriteView {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
};

// The header words as the buffer holds them, limited to the pixels the
// buffer really has so that a damaged header cannot read past its end.
inline SpriteView view(const SpriteBuffer& buffer) {
    SpriteView s;
    if (buffer.capacityBytes() < 4) return s;
    s.width = buffer.words()[0] / 8;
    s.height = buffer.words()[1];
    s.pixels = buffer.pixels();
    if (s.width <= 0) {
        s.height = 0;
        return s;
    }
    const std::size_t available = buffer.capacityBytes() - 4;
    const auto width = static_cast<std::size_t>(s.width);
    // A division only for a damaged header: a put is short enough for it to show.
    if (static_cast<std::size_t>(s.height) * width > available) s.height = static_cast<int>(available / width);
    return s;
}

// Every byte of `word` that is not 0 becomes 0xFF, every 0 byte stays 0.
// Adding 0x7F to the low seven bits of a byte sets its top bit exactly when
// those bits are not all 0, and never carries into the next byte.
template <class Word>
Word nonZeroMask(Word word) {
    constexpr Word kLow7 = static_cast<Word>(0x7F7F7F7F7F7F7F7FULL);
    constexpr Word kHigh = static_cast<Word>(0x8080808080808080ULL);
    const Word top = (((word & kLow7) + kLow7) | word) & kHigh;
    return static_cast<Word>((top >> 7) * 0xFF);
}

// Transparent put of `count` pixels: the sprite's 0 pixels leave the layer
// below alone. A whole word of pixels is done at once; words without a 0
// are copied and words of nothing but 0 skipped.
template <class Word>
std::size_t putTransparentWords(uint8_t* dst, const uint8_t* src, std::size_t count) {
    std::size_t i = 0;
    for (; i + sizeof(Word) <= count; i += sizeof(Word)) {
        Word s;
        std::memcpy(&s, src + i, sizeof s);
        if (s == 0) continue;
        const Word mask = nonZeroMask(s);
        if (mask != static_cast<Word>(~Word{0})) {
            Word d;
            std::memcpy(&d, dst + i, sizeof d);
            s = static_cast<Word>((s & mask) | (d & ~mask));
        }
        std::memcpy(dst + i, &s, sizeof s);
    }
    return i;
}

void putTransparentRow(uint8_t* dst, const uint8_t* src, std::size_t count) {
    std::size_t i = putTransparentWords<uint64_t>(dst, src, count);
    i += putTransparentWords<uint32_t>(dst + i, src + i, count - i);
    for (; i < count; ++i)
        if (src[i] != 0) dst[i] = src[i];
}

#if defined(__SSE2__)
// 16 pixels at a time, without branches. A row of 16 or more ends with a
// block that overlaps the one before it: its pixels are read before
// anything in the row is stored, so it puts the same values over the
// overlap (and no load waits on a store just made to the same bytes).
inline __m128i keepClear(__m128i s, __m128i d) {
    const __m128i clear = _mm_cmpeq_epi8(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, s));
}

using detail::load16;
using detail::store16;

template <bool Transparent>
inline __m128i blockFor(const uint8_t* dst, const uint8_t* src) {
    if constexpr (Transparent)
        return keepClear(load16(src), load16(dst));
    else
        return load16(src);
}

// `count` is at least 16.
template <bool Transparent>
inline void putBlocks(uint8_t* dst, const uint8_t* src, std::size_t count) {
    const std::size_t lastAt = count - 16;
    const __m128i last = blockFor<Transparent>(dst + lastAt, src + lastAt);
    for (std::size_t i = 0; i < lastAt; i += 16) store16(dst + i, blockFor<Transparent>(dst + i, src + i));
    store16(dst + lastAt, last);
}
#endif

#if defined(BROVA_BYTE_MASKS)
// With byte masks a row of up to 64 pixels is one masked load and one masked
// store: the mask keeps the store inside the row and, for a transparent put,
// off the sprite's 0 pixels, so the layer is never read. A masked load reads
// no byte outside its mask: the last row of a picture reads nothing past its
// end. `count` is 1..64.
template <bool Transparent>
BROVA_BYTE_MASK_CODE void putRowsMasked(uint8_t* dst, const uint8_t* src, std::size_t count, int rows, int stride) {
    if (count <= 32) {
        const __mmask32 row = count == 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
#pragma GCC unroll 4
        for (int r = 0; r < rows; ++r, src += stride, dst += kScreenWidth) {
            const __m256i s = _mm256_maskz_loadu_epi8(row, src);
            _mm256_mask_storeu_epi8(dst, Transparent ? _mm256_test_epi8_mask(s, s) : row, s);
        }
        return;
    }
    const __mmask64 row = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    for (int r = 0; r < rows; ++r, src += stride, dst += kScreenWidth) {
        const __m512i s = _mm512_maskz_loadu_epi8(row, src);
        _mm512_mask_storeu_epi8(dst, Transparent ? _mm512_test_epi8_mask(s, s) : row, s);
    }
}
#endif

inline void putRowPortable(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent) {
    if (transparent)
        putTransparentRow(dst, src, count);
    else
        std::memcpy(dst, src, count);
}

// `rows` rows of `count` pixels, the source rows `stride` apart, the
// destination rows a screen row apart.
template <bool Transparent>
inline void putRowBlocks(uint8_t* dst, const uint8_t* src, std::size_t count, int rows, int stride) {
#if defined(__SSE2__)
    if (count >= 16 && count <= 32) {
        // Most pictures: two blocks a row, both read before either is stored.
        const std::size_t lastAt = count - 16;
        for (int r = 0; r < rows; ++r, src += stride, dst += kScreenWidth) {
            const __m128i head = blockFor<Transparent>(dst, src);
            const __m128i tail = blockFor<Transparent>(dst + lastAt, src + lastAt);
            store16(dst, head);
            store16(dst + lastAt, tail);
        }
        return;
    }
    if (count > 32) {
        for (int r = 0; r < rows; ++r, src += stride, dst += kScreenWidth) putBlocks<Transparent>(dst, src, count);
        return;
    }
#endif
    for (int r = 0; r < rows; ++r, src += stride, dst += kScreenWidth) putRowPortable(dst, src, count, Transparent);
}

template <bool Transparent>
inline void putRows(uint8_t* dst, const uint8_t* src, std::size_t count, int rows, int stride) {
#if defined(BROVA_BYTE_MASKS)
    if (count <= 64 && detail::hasByteMasks()) {
        putRowsMasked<Transparent>(dst, src, count, rows, stride);
        return;
    }
#endif
    putRowBlocks<Transparent>(dst, src, count, rows, stride);
}

}  // namespace

namespace detail {

void putRowScalar(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent) {
    putRowPortable(dst, src, count, transparent);
}

void putRow(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent) {
    if (count == 0) return;
    if (transparent)
        putRows<true>(dst, src, count, 1, 0);
    else
        putRows<false>(dst, src, count, 1, 0);
}

void putRowBlocks(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent) {
    if (transparent)
        kit::putRowBlocks<true>(dst, src, count, 1, 0);
    else
        kit::putRowBlocks<false>(dst, src, count, 1, 0);
}

}  // namespace detail

void setTransparentPut() { detail::graphics().transparentPut = true; }
void setSolidPut() { detail::graphics().transparentPut = false; }
bool transparentPut() { return detail::graphics().transparentPut; }

void getSprite(int layer, int x1, int y1, int x2, int y2, SpriteBuffer& buffer) {
    const int width = std::max(x2 - x1 + 1, 0);
    const int height = std::max(y2 - y1 + 1, 0);
    buffer.reserveBytes(4 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    buffer.words()[0] = static_cast<uint16_t>(width * 8);
    buffer.words()[1] = static_cast<uint16_t>(height);
    const uint8_t* p = detail::layerData(layer);
    uint8_t* out = buffer.pixels();
    for (int r = 0; r < height; ++r) {
        const int y = y1 + r;
        for (int col = 0; col < width; ++col) {
            const int x = x1 + col;
            // A block that reaches off the layer (callers never ask for one)
            // reads colour 0 there.
            const bool on = p && x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
            out[r * width + col] = on ? p[y * kScreenWidth + x] : 0;
        }
    }
}

void putSprite(int layer, int x, int y, const SpriteBuffer& buffer) {
    auto& g = detail::graphics();
    uint8_t* p = detail::layerData(g, layer);
    if (!p) return;
    const SpriteView s = view(buffer);
    // The clipped block, worked out once: columns first..last, sprite rows
    // top..bottom.
    const int first = std::max(x, g.clipX1);
    const int last = std::min(x + s.width - 1, g.clipX2);
    const int top = std::max(0, g.clipY1 - y);
    const int bottom = std::min(s.height - 1, g.clipY2 - y);
    if (first > last || top > bottom) return;
    const auto count = static_cast<std::size_t>(last - first + 1);
    const uint8_t* src = s.pixels + static_cast<std::ptrdiff_t>(top) * s.width + (first - x);
    uint8_t* dst = p + static_cast<std::ptrdiff_t>(y + top) * kScreenWidth + first;
    if (g.transparentPut)
        putRows<true>(dst, src, count, bottom - top + 1, s.width);
    else
        putRows<false>(dst, src, count, bottom - top + 1, s.width);
}

const std::array<int16_t, 256>& cosineTable() {
    static const std::array<int16_t, 256> table = [] {
        std::array<int16_t, 256> t{};
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 256; ++k)
            t[k] = static_cast<int16_t>(std::lround(256.0 * std::cos(2.0 * pi * k / 256.0)));
        return t;
    }();
    return table;
}

void putRotatedSprite(int layer, int x, int y, const SpriteBuffer& buffer, int angle, int zoom) {
    auto& g = detail::graphics();
    uint8_t* p = detail::layerData(g, layer);
    if (!p || zoom <= 0) return;
    const SpriteView s = view(buffer);
    const auto& t = cosineTable();
    const int w = s.width;
    const int h = s.height;
    const int hw = w / 2;
    const int hh = h / 2;
    const int cz = t[static_cast<std::size_t>(angle & 255)] * 100 / zoom;
    const int sz = t[static_cast<std::size_t>((angle + 64) & 255)] * 100 / zoom;
    const bool transparent = g.transparentPut;
    for (int i = 0; i < h; ++i) {
        const int dy = y + i;
        if (dy < g.clipY1 || dy > g.clipY2) continue;
        for (int j = 0; j < w; ++j) {
            const int dx = x + j;
            if (dx < g.clipX1 || dx > g.clipX2) continue;
            const int u = 256 * hw + cz * (j - hw) - sz * (i - hh);
            const int v = 256 * hh + sz * (j - hw) + cz * (i - hh);
            // Arithmetic shifts: floor division by 256, also below zero.
            const int column = u >> 8;
            const int row = v >> 8;
            if (column < 0 || column >= w || row < 0 || row >= h) continue;
            const uint8_t pixel = s.pixels[row * w + column];
            if (transparent && pixel == 0) continue;
            p[dy * kScreenWidth + dx] = pixel;
        }
    }
}

}  // namespace kit
