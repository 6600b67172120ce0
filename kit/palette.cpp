// The hardware palette: setting, reading, colour matching and fades.
#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace detail {

const Palette& startPalette() {
    static const Palette palette = [] {
        Palette p{};
        int n = 0;
        auto put = [&](int r, int g, int b) {
            p[3 * n] = static_cast<uint8_t>(r);
            p[3 * n + 1] = static_cast<uint8_t>(g);
            p[3 * n + 2] = static_cast<uint8_t>(b);
            ++n;
        };
        // The 16 colours of the text screen.
        constexpr int ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (const auto& c : ega) put(c[0], c[1], c[2]);
        // A ramp of 16 greys.
        constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        for (int v : greys) put(v, v, v);
        // Nine hue circles of 24 colours each: three brightnesses, each in
        // three saturations. Each circle runs blue, magenta, red, yellow,
        // green, cyan and back towards blue in four steps per side.
        constexpr int levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63},
                                      {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},
                                      {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},
                                      {11, 12, 13, 15, 16}};
        for (const auto& l : levels) {
            const int lo = l[0];
            const int hi = l[4];
            for (int s = 0; s < 4; ++s) put(l[s], lo, hi);       // blue -> magenta
            for (int s = 4; s > 0; --s) put(hi, lo, l[s]);       // magenta -> red
            for (int s = 0; s < 4; ++s) put(hi, l[s], lo);       // red -> yellow
            for (int s = 4; s > 0; --s) put(l[s], hi, lo);       // yellow -> green
            for (int s = 0; s < 4; ++s) put(lo, hi, l[s]);       // green -> cyan
            for (int s = 4; s > 0; --s) put(lo, l[s], hi);       // cyan -> blue
        }
        // The last 8 entries stay black.
        return p;
    }();
    return palette;
}

}  // namespace detail

void setPalette(const Palette& palette) { detail::graphics().hardware = palette; }

void getPalette(Palette& palette) { palette = detail::graphics().hardware; }

const Palette& hardwarePalette() { return detail::graphics().hardware; }

namespace {

detail::NearestCache& nearestCache() { return detail::context().nearest; }

uint8_t searchNearest(const Palette& palette, int r, int g, int b);

}  // namespace

uint8_t nearestPaletteColour(const Palette& palette, int r, int g, int b) {
    if (r < 0 || r > 63 || g < 0 || g > 63 || b < 0 || b > 63) return searchNearest(palette, r, g, b);
    detail::NearestCache& c = nearestCache();
    if (!c.valid || c.palette != palette) {
        c.palette = palette;
        c.key.fill(-1);
        c.valid = true;
    }
    const int32_t key = (r << 12) | (g << 6) | b;
    const std::size_t slot = static_cast<std::size_t>((key ^ (key >> 10)) & 1023);
    if (c.key[slot] != key) {
        c.key[slot] = key;
        c.answer[slot] = searchNearest(palette, r, g, b);
    }
    return c.answer[slot];
}

namespace {

uint8_t searchNearest(const Palette& palette, int r, int g, int b) {
    // Not a distance: an entry wins only when it is no worse than the best
    // so far in every component, and the last such entry wins.
    int answer = 0;
    int bestR = 64;
    int bestG = 64;
    int bestB = 64;
    for (int i = 0; i < 256; ++i) {
        const int dr = std::abs(palette[3 * i] - r);
        const int dg = std::abs(palette[3 * i + 1] - g);
        const int db = std::abs(palette[3 * i + 2] - b);
        if (dr <= bestR && dg <= bestG && db <= bestB) {
            answer = i;
            bestR = dr;
            bestG = dg;
            bestB = db;
        }
    }
    return static_cast<uint8_t>(answer);
}

}  // namespace

uint8_t nearestColour(int r, int g, int b) {
    return nearestPaletteColour(detail::graphics().hardware, r, g, b);
}

namespace {

// One pass of a fade: every component moves one step towards its target.
// True when anything changed.
bool stepTowards(Palette& hardware, const Palette& target) {
    std::size_t i = 0;
    unsigned changed = 0;
#if defined(__SSE2__)
    // 16 components at a time: up by min(target - h, 1), down by
    // min(h - target, 1), the differences saturating at 0.
    const __m128i one = _mm_set1_epi8(1);
    __m128i moved = _mm_setzero_si128();
    for (; i + 16 <= hardware.size(); i += 16) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hardware.data() + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target.data() + i));
        const __m128i up = _mm_min_epu8(_mm_subs_epu8(t, h), one);
        const __m128i down = _mm_min_epu8(_mm_subs_epu8(h, t), one);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hardware.data() + i), _mm_sub_epi8(_mm_add_epi8(h, up), down));
        moved = _mm_or_si128(moved, _mm_or_si128(up, down));
    }
    changed = _mm_movemask_epi8(_mm_cmpeq_epi8(moved, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; i < hardware.size(); ++i) {
        const uint8_t h = hardware[i];
        const uint8_t t = target[i];
        const unsigned up = h < t;
        const unsigned down = h > t;
        hardware[i] = static_cast<uint8_t>(h + up - down);
        changed |= up | down;
    }
    return changed != 0;
}

int fade(const Palette& target) {
    // A pass that changes nothing ends the fade, so a difference of d
    // takes d + 1 retraces.
    auto& hardware = detail::graphics().hardware;
    int retraces = 0;
    do {
        waitRetrace(1);
        ++retraces;
    } while (stepTowards(hardware, target));
    return retraces;
}

uint8_t component(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 63)); }

}  // namespace

int fadeToPalette(const Palette& target) { return fade(target); }

int fadeToColour(int r, int g, int b) {
    Palette target;
    for (std::size_t i = 0; i < 256; ++i) {
        target[3 * i] = component(r);
        target[3 * i + 1] = component(g);
        target[3 * i + 2] = component(b);
    }
    return fade(target);
}

void blackOutPalette() { detail::graphics().hardware.fill(0); }

}  // namespace kit
