// The drawing board of the art generator: palette-indexed canvases, the
// game's own bitmap fonts, palettes with named entries, and a deterministic
// noise source, so the same sources always give the same pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace art {

constexpr int kCentre = -32768;  // text x: centre on the canvas

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Canvas(int w, int h, uint8_t fillColour) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fillColour) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t get(int x, int y) const { return inside(x, y) ? pixels[static_cast<std::size_t>(y) * width + x] : 0; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
    // Rectangles take inclusive corners, like the kit's boxes.
    void fill(int x1, int y1, int x2, int y2, uint8_t c);
    void frame(int x1, int y1, int x2, int y2, uint8_t c);
    void line(int x1, int y1, int x2, int y2, uint8_t c);
    void disc(double cx, double cy, double r, uint8_t c);
    // Copies src with its top-left at (x, y); pixels equal to `skip` (when
    // 0..255) are left out.
    void blit(const Canvas& src, int x, int y, int skip = -1);
    // Vertical colour ramp over a rectangle, ordered-dithered between entries.
    void gradient(int x1, int y1, int x2, int y2, const std::vector<uint8_t>& ramp);
    // Recolours pixels of one colour inside a rectangle.
    void replace(int x1, int y1, int x2, int y2, uint8_t from, uint8_t to);
};

// Ordered-dither threshold 0..1 for a pixel (4x4 Bayer matrix).
double bayer(int x, int y);
// Picks an entry of a ramp for a value 0..1 with ordered dithering.
uint8_t rampAt(const std::vector<uint8_t>& ramp, double value, int x, int y);

// Deterministic hash noise in 0..1.
double hash01(int x, int y, int seed);
// Smooth value noise in 0..1, periodic when period > 0.
double valueNoise(double x, double y, int seed, int period = 0);

class Font {
public:
    bool load(const std::string& path);
    int height() const { return height_; }
    int width(std::string_view text) const;
    int advance(unsigned char c) const { return widths_[c]; }
    bool bit(unsigned char c, int row, int col) const {
        return row < 8 && col < 8 && (glyphs_[c * 8 + row] & (0x80 >> col)) != 0;
    }
    // Draws like the kit's printText (x = kCentre centres on the canvas),
    // each font pixel as a scale x scale block. The colour may change with
    // the glyph row: rowColours[r] when given.
    void draw(Canvas& c, std::string_view text, int x, int y, uint8_t colour, int scale = 1,
              const std::vector<uint8_t>* rowColours = nullptr) const;
    // The same with a one-pixel (scaled) outline all round and an optional
    // drop shadow below right.
    void drawOutlined(Canvas& c, std::string_view text, int x, int y, uint8_t colour, uint8_t outline,
                      int scale = 1, int shadow = -1, const std::vector<uint8_t>* rowColours = nullptr) const;
    int resolveX(const Canvas& c, std::string_view text, int x, int scale) const;

private:
    std::array<uint8_t, 2048> glyphs_{};
    std::array<uint8_t, 256> widths_{};
    int height_ = 8;
};

struct Fonts {
    Font hitech;
    Font small;  // F6x6
    Font alt;    // F6x6A
};

// 256 entries of 6-bit red, green, blue, each with a note of what it is for.
class Palette {
public:
    Palette();
    void set(int index, int r, int g, int b, std::string note);
    // A run of entries from index on.
    void run(int index, const std::vector<std::array<int, 3>>& colours, const std::string& note);
    std::array<int, 3> colour(int index) const { return entries_[index]; }
    bool isSet(int index) const { return set_[index]; }
    // Fills the entries not yet set with a quiet blue-grey ramp, so no entry
    // is an accidental copy of a colour the programs look up.
    void fillUnused();
    // Lines "INDEX R G B  # note", entry 0 first.
    std::string text(const std::string& title) const;
    // 8-bit copy for PNG files (each 6-bit value v becomes v * 4 + v / 16).
    std::array<uint8_t, 768> eightBit() const;

private:
    std::array<std::array<int, 3>, 256> entries_{};
    std::array<std::string, 256> notes_{};
    std::array<bool, 256> set_{};
};

}  // namespace art
