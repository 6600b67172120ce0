/*
 * Draws shapes, dithered ramps and bitmap text into canvases of palette indices, and builds the
 * palette that gives those indices their colours. Drawing ends in Canvas::set, which drops pixels
 * outside the canvas, so shapes and text may hang over the edges. Text goes from
 * Font::drawOutlined through draw to Canvas::fill, and gradients go through rampAt and bayer. A
 * font has to be loaded before it can draw, and a palette gets its named entries before fillUnused
 * takes the remaining ones.
 */
#include "tools/brova-art/art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "safefile/safefile.h"

namespace art {

void Canvas::fill(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) set(x, y, c);
}

// The corners must be given in order: with x2 < x1 the rows vanish while both columns are still
// drawn.
void Canvas::frame(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int x = x1; x <= x2; ++x) {
        set(x, y1, c);
        set(x, y2, c);
    }
    for (int y = y1; y <= y2; ++y) {
        set(x1, y, c);
        set(x2, y, c);
    }
}

// Bresenham's line in whole numbers, where err tracks the distance from the ideal line. From (0,0)
// to (3,1) it sets (0,0), (1,0), (2,1) and (3,1).
void Canvas::line(int x1, int y1, int x2, int y2, uint8_t c) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x1, y1, c);
        // Testing after the pixel is set includes both ends and gives one pixel when they
        // coincide.
        if (x1 == x2 && y1 == y2) break;
        // Taken once for both tests, because the x step changes err and would otherwise distort
        // the y decision of a diagonal step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// Scans the box around the circle and keeps pixels whose coordinates lie within r of the centre,
// the rim included. Centre (2,2) with r = 1 gives a plus of five pixels.
void Canvas::disc(double cx, double cy, double r, uint8_t c) {
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y)
        for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r)); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
}

void Canvas::blit(const Canvas& src, int x, int y, int skip) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) {
            const uint8_t c = src.get(sx, sy);
            if (skip >= 0 && c == skip) continue;
            set(x + sx, y + sy, c);
        }
}

// The added 0.5 keeps thresholds between 1/32 and 31/32, so a fraction of 0 is never rounded up.
// Masking with 3 repeats the matrix, for negative coordinates too.
double bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// With three entries and value 0.6 the position is 1.2, between entries 1 and 2. At pixel (0,0)
// the threshold 0.03 is below 0.2 and picks entry 2; at (1,0) it is 0.53 and entry 1 stays.
uint8_t rampAt(const std::vector<uint8_t>& ramp, double value, int x, int y) {
    if (ramp.empty()) return 0;
    value = std::clamp(value, 0.0, 1.0) * static_cast<double>(ramp.size() - 1);
    const int base = static_cast<int>(std::floor(value));
    const double frac = value - base;
    const int index = std::min<int>(static_cast<int>(ramp.size()) - 1, base + (frac > bayer(x, y) ? 1 : 0));
    return ramp[static_cast<std::size_t>(index)];
}

void Canvas::gradient(int x1, int y1, int x2, int y2, const std::vector<uint8_t>& ramp) {
    for (int y = y1; y <= y2; ++y) {
        // Runs from 0 in the top row to 1 in the bottom row; a single row would divide by zero and
        // takes the start of the ramp instead.
        const double t = y2 > y1 ? static_cast<double>(y - y1) / (y2 - y1) : 0.0;
        for (int x = x1; x <= x2; ++x) set(x, y, rampAt(ramp, t, x, y));
    }
}

void Canvas::replace(int x1, int y1, int x2, int y2, uint8_t from, uint8_t to) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (get(x, y) == from) set(x, y, to);
}

double hash01(int x, int y, int seed) {
    // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed overflow would be
    // undefined.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits and divides by 2^24, so the result can be 0 but never reaches 1.
    return static_cast<double>(h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// Blends the hash values of the four surrounding lattice points, first along x and then along y.
double valueNoise(double x, double y, int seed, int period) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    auto at = [&](int ix, int iy) {
        if (period > 0) {
            // The % operator keeps the sign, so the period is added before a second %: with period
            // 4, -1 becomes 3. The lattice thus repeats and opposite edges of a tile join.
            ix = ((ix % period) + period) % period;
            iy = ((iy % period) + period) % period;
        }
        return hash01(ix, iy, seed);
    };
    // Smoothstep weights have zero slope at 0 and 1, which avoids creases along the lattice lines.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

bool Font::load(const std::string& path) {
    std::string bytes;
    // The size must match exactly: 2048 glyph bytes (256 characters of eight rows), 256 widths and
    // one height byte. Any other size leaves the font as it was.
    if (!safefile::readFile(path, 2305, bytes) || bytes.size() != 2305) return false;
    std::copy(bytes.begin(), bytes.begin() + 2048, glyphs_.begin());
    std::copy(bytes.begin() + 2048, bytes.begin() + 2304, widths_.begin());
    height_ = static_cast<uint8_t>(bytes[2304]);
    return height_ >= 1 && height_ <= 8;
}

int Font::width(std::string_view text) const {
    int w = 0;
    for (unsigned char c : text) w += widths_[c];
    return w;
}

int Font::resolveX(const Canvas& c, std::string_view text, int x, int scale) const {
    return x == kCentre ? (c.width - width(text) * scale) / 2 : x;
}

void Font::draw(Canvas& c, std::string_view text, int x, int y, uint8_t colour, int scale,
                const std::vector<uint8_t>* rowColours) const {
    x = resolveX(c, text, x, scale);
    for (unsigned char ch : text) {
        for (int r = 0; r < height_; ++r) {
            // Rows beyond the end of rowColours fall back to the plain colour.
            const uint8_t col = rowColours && r < static_cast<int>(rowColours->size()) ? (*rowColours)[r] : colour;
            for (int k = 0; k < 8; ++k)
                if (bit(ch, r, k)) c.fill(x + k * scale, y + r * scale, x + k * scale + scale - 1, y + r * scale + scale - 1, col);
        }
        x += widths_[ch] * scale;
    }
}

void Font::drawOutlined(Canvas& c, std::string_view text, int x, int y, uint8_t colour, uint8_t outline,
                        int scale, int shadow, const std::vector<uint8_t>* rowColours) const {
    // Centring must be resolved before the offsets are added, since kCentre plus an offset would
    // be taken as an ordinary position far off the canvas.
    x = resolveX(c, text, x, scale);
    if (shadow >= 0) {
        // The shadow is the outlined shape moved two scaled pixels right and down. It is drawn
        // first so that outline and text cover it.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                draw(c, text, x + (dx + 2) * scale, y + (dy + 2) * scale, static_cast<uint8_t>(shadow), scale);
    }
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) draw(c, text, x + dx * scale, y + dy * scale, outline, scale);
    draw(c, text, x, y, colour, scale, rowColours);
}

Palette::Palette() = default;

// Components are limited to the 6-bit range 0..63, but the index is not checked and must be
// 0..255; the same holds for the last entry of a run.
void Palette::set(int index, int r, int g, int b, std::string note) {
    entries_[index] = {std::clamp(r, 0, 63), std::clamp(g, 0, 63), std::clamp(b, 0, 63)};
    notes_[index] = std::move(note);
    set_[index] = true;
}

void Palette::run(int index, const std::vector<std::array<int, 3>>& colours, const std::string& note) {
    for (std::size_t i = 0; i < colours.size(); ++i)
        set(index + static_cast<int>(i), colours[i][0], colours[i][1], colours[i][2],
            note + " " + std::to_string(i + 1) + "/" + std::to_string(colours.size()));
}

void Palette::fillUnused() {
    int k = 0;
    for (int i = 0; i < 256; ++i) {
        if (set_[i]) continue;
        // k counts only the free entries, giving greys 6, 11, 16 and so on. As 5 and 52 share no
        // factor, 52 different levels from 6 to 57 appear before one repeats, and the extra 3 for
        // blue stays below 63.
        const int v = 6 + (k * 5) % 52;
        set(i, v, v, v + 3, "spare");
        ++k;
    }
}

std::string Palette::text(const std::string& title) const {
    std::ostringstream out;
    out << "# " << title << "\n# index red green blue (6-bit)\n";
    for (int i = 0; i < 256; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d %2d %2d %2d", i, entries_[i][0], entries_[i][1], entries_[i][2]);
        out << line;
        if (!notes_[i].empty()) out << "  # " << notes_[i];
        out << "\n";
    }
    return out.str();
}

std::array<uint8_t, 768> Palette::eightBit() const {
    std::array<uint8_t, 768> out{};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<uint8_t>(entries_[i][k] * 4 + entries_[i][k] / 16);
    return out;
}

}  // namespace art
