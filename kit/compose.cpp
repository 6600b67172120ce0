// The picture the player sees: layer 0 through the hardware palette with the
// kit's arrow pointer on top, or the 80x25 text screen before graphics mode.
// Every backend shows (and the headless one dumps) exactly this.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/input_internal.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

// Turns the kit's current screen state into 32-bit pixels, with hw::composeFrame choosing the
// graphics or text path and reporting the matching size. The graphics path paints back to front:
// layer pixels, then the notice, then the pointer. The notice is shared state, set by showNotice
// and clearNotice and retired while a graphics frame is being drawn, so composing a frame can
// change it.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kTextForeground = 0xFFAAAAAAu;  // light grey
constexpr uint32_t kTextBackground = 0xFF000000u;

// The default arrow pointer; its tip (the hot spot) is the top-left pixel.
// 'X' is the black outline, 'o' the white inside.
constexpr int kArrowWidth = 10;
constexpr int kArrowHeight = 17;
constexpr std::array<const char*, kArrowHeight> kArrow = {
    "X         ",
    "XX        ",
    "XoX       ",
    "XooX      ",
    "XoooX     ",
    "XooooX    ",
    "XoooooX   ",
    "XooooooX  ",
    "XoooooooX ",
    "XooooooooX",
    "XoooooXXXX",
    "XooXooX   ",
    "XoX XooX  ",
    "XX  XooX  ",
    "X    XooX ",
    "     XooX ",
    "      XX  ",
};

// Widens 6-bit levels to 8 bits by repeating the top two bits at the bottom, so 63 becomes 252 | 3
// = 255 and full white is reached; a plain shift would stop at 252. Bits above the sixth are
// dropped first.
uint32_t dacToArgb(uint8_t r, uint8_t g, uint8_t b) {
    auto eight = [](uint8_t v) -> uint32_t {
        v &= 63;
        return static_cast<uint32_t>((v << 2) | (v >> 4));
    };
    return kOpaque | (eight(r) << 16) | (eight(g) << 8) | eight(b);
}

// Clips pixel by pixel, so an arrow partly off the screen is cut at the edge. Blanks in the shape
// leave the picture showing through.
void drawPointer(std::vector<uint32_t>& out, int x0, int y0) {
    for (int row = 0; row < kArrowHeight; ++row) {
        const int y = y0 + row;
        if (y < 0 || y >= kScreenHeight) continue;
        for (int col = 0; col < kArrowWidth; ++col) {
            const int x = x0 + col;
            if (x < 0 || x >= kScreenWidth) continue;
            const char c = kArrow[row][col];
            if (c == 'X') out[y * kScreenWidth + x] = kOpaque;
            if (c == 'o') out[y * kScreenWidth + x] = 0xFFFFFFFFu;
        }
    }
}

using detail::kTopNoticeY;
using detail::Notice;

Notice& notice() { return detail::context().notice; }

std::string& statusText() { return detail::context().status; }

// White 8x8 letters from (x0, y0) on a black band `above` rows above and
// `below` rows below them, three pixels wider on each side.
void drawBand(std::vector<uint32_t>& out, std::string_view text, int x0, int y0, int above, int below) {
    const Font& font = systemFont();
    const int width = static_cast<int>(text.size()) * 8;
    for (int y = std::max(0, y0 - above); y < std::min(kScreenHeight, y0 + 8 + below); ++y)
        for (int x = std::max(0, x0 - 3); x < std::min(kScreenWidth, x0 + width + 3); ++x)
            out[y * kScreenWidth + x] = kOpaque;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font.glyphs.data() + 8 * static_cast<uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) {
                const int x = x0 + static_cast<int>(i) * 8 + k;
                if (x >= 0 && x < kScreenWidth && (glyph[r] & (0x80 >> k)))
                    out[(y0 + r) * kScreenWidth + x] = 0xFFFFFFFFu;
            }
    }
}

void drawNotice(std::vector<uint32_t>& out) {
    Notice& n = notice();
    if (!n.shown) return;
    if (n.until != 0 && retraceCount() >= n.until) {
        n.shown = false;
        return;
    }
    const int width = static_cast<int>(n.text.size()) * 8;
    drawBand(out, n.text, std::max(0, (kScreenWidth - width) / 2), n.y, 2, 2);
}

// In the corner and no lower than row 9: the text of the screens starts
// below that or away from the corner.
void drawStatus(std::vector<uint32_t>& out) {
    const std::string& s = statusText();
    if (s.empty()) return;
    drawBand(out, s, kScreenWidth - 3 - static_cast<int>(s.size()) * 8, 1, 1, 1);
}

void composeGraphics(std::vector<uint32_t>& out) {
    out.resize(kLayerBytes);
    std::array<uint32_t, 256> lut;
    const Palette& p = hw::palette();
    // Converting the 256 palette entries once leaves a single table lookup per pixel.
    for (int i = 0; i < 256; ++i) lut[i] = dacToArgb(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
    const uint8_t* screen = hw::screen();
    if (screen == nullptr) {
        std::fill(out.begin(), out.end(), lut[0]);
    } else {
        for (int i = 0; i < kLayerBytes; ++i) out[i] = lut[screen[i]];
    }
    drawNotice(out);
    const detail::PointerView pointer = detail::pointerView();
    if (pointer.visible) drawPointer(out, pointer.x, pointer.y);
}

void composeText(std::vector<uint32_t>& out) {
    constexpr int kWidth = 640;
    out.resize(kWidth * 400);
    const auto& text = hw::textScreen();
    const auto& font = detail::textModeFont();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = text.chars[row * 80 + col];
            for (int line = 0; line < 16; ++line) {
                // Each glyph takes 16 bytes, one per line, with the highest bit as the leftmost
                // pixel.
                const uint8_t bits = font[ch * 16 + line];
                uint32_t* dst = &out[(row * 16 + line) * kWidth + col * 8];
                for (int bit = 0; bit < 8; ++bit)
                    dst[bit] = (bits & (0x80 >> bit)) ? kTextForeground : kTextBackground;
            }
        }
    }
}

}  // namespace

void showStatus(std::string_view text) { statusText().assign(text); }

void showNotice(std::string_view text, int retraces) { showNoticeAt(kTopNoticeY, text, retraces); }

void showNoticeAt(int y, std::string_view text, int retraces) {
    Notice& n = notice();
    n.y = std::clamp(y, 0, kScreenHeight - 8);
    n.text.assign(text);
    n.shown = true;
    n.until = retraces > 0 ? retraceCount() + static_cast<uint64_t>(retraces) : 0;
}

void clearNotice() { notice().shown = false; }

namespace hw {

void composeFrame(std::vector<uint32_t>& out, int& width, int& height) {
    if (graphicsMode()) {
        composeGraphics(out);
        width = kScreenWidth;
        height = kScreenHeight;
    } else {
        composeText(out);
        width = 640;
        height = 400;
    }
}

void composeWindowFrame(std::vector<uint32_t>& out, int& width, int& height) {
    composeFrame(out, width, height);
    if (graphicsMode()) drawStatus(out);
}

}  // namespace hw

}  // namespace kit
