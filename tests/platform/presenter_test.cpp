// The software present path's scale: sharp 4:3 from a 320x200 frame, and
// the redraw of only what changed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "kit/platform/sdl/presenter.h"
#include "tests/support/temp_folder.h"

namespace {

using kit::platform::PresentStyle;
using kit::platform::SoftwareScaler;

std::vector<uint32_t> randomFrame(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> f(320 * 200);
    for (auto& p : f) p = 0xFF000000u | (random() & 0xFFFFFFu);
    return f;
}

struct Output {
    int w, h;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

Output scaled(SoftwareScaler& scaler, const std::vector<uint32_t>& frame, int w, int h, bool nearest = false,
              const uint32_t* previous = nullptr, Output* into = nullptr) {
    Output o{w, h, into ? into->pixels : std::vector<uint32_t>(static_cast<std::size_t>(w) * h, 0x12345678u)};
    scaler.scale(frame.data(), 320, 200, reinterpret_cast<uint8_t*>(o.pixels.data()), w * 4, w, h, nearest, previous);
    return o;
}

TEST(PictureRect, LetterboxesTheFourToThreePicture) {
    struct Case {
        int outW, outH;
        PresentStyle style;
        SDL_Rect want;
    };
    const Case cases[] = {
        {960, 720, {}, {0, 0, 960, 720}},
        {1920, 1080, {}, {240, 0, 1440, 1080}},
        {3840, 2160, {}, {480, 0, 2880, 2160}},
        {1920, 1080, {true, false}, {96, 0, 1728, 1080}},
        {1920, 1080, {false, true}, {320, 60, 1280, 960}},
    };
    for (const Case& c : cases) {
        const SDL_Rect r = kit::platform::pictureRect(c.outW, c.outH, c.style);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.outW << "x" << c.outH;
    }
}

// Every output pixel is a source pixel of the right place, or at a seam
// between two source rows (or columns) a blend that lies between them.
TEST(SoftwareScale, IsSharpAndInOrder) {
    const auto frame = randomFrame(1);
    SoftwareScaler scaler;
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{960, 720}, {1440, 1080}, {2880, 2160}}) {
        const Output o = scaled(scaler, frame, w, h);
        int exact = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x * 320 / w, sy = y * 200 / h;
                const uint32_t got = o.at(x, y);
                bool inRange = false;
                for (int dy = -1; dy <= 1 && !inRange; ++dy)
                    for (int dx = -1; dx <= 1 && !inRange; ++dx) {
                        const int ax = std::clamp(sx + dx, 0, 319), ay = std::clamp(sy + dy, 0, 199);
                        if (frame[static_cast<std::size_t>(ay) * 320 + ax] == got) inRange = true;
                    }
                if (inRange) ++exact;
                // A blend channel never leaves the range of the 2x2 block around it.
                for (int shift : {0, 8, 16}) {
                    int lo = 255, hi = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int ax = std::clamp(sx + dx, 0, 319), ay = std::clamp(sy + dy, 0, 199);
                            const int v = (frame[static_cast<std::size_t>(ay) * 320 + ax] >> shift) & 255;
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                    const int v = (got >> shift) & 255;
                    ASSERT_TRUE(v >= lo && v <= hi) << w << "x" << h << " at " << x << "," << y;
                }
                ASSERT_EQ(got >> 24, 0xFFu);
            }
        // Most of the picture is plain source pixels; only the seams blend.
        EXPECT_GT(exact, w * h * 6 / 10) << w << "x" << h;
    }
    // 960 wide is exactly three times 320: no column blends at all.
    const Output o = scaled(scaler, frame, 960, 720);
    for (int x = 0; x < 960; ++x) ASSERT_EQ(o.at(x, 0), frame[static_cast<std::size_t>(x / 3)]) << x;
}

// The SSE2 blocks against the plain loops, the same picture to the bit, at
// output sizes of every kind (whole multiples, odd sizes, narrower than the
// frame) and for the 640x400 text screen.
TEST(SoftwareScale, BlockPathMatchesThePortablePath) {
    struct Case {
        int srcW, srcH, w, h;
    };
    const Case cases[] = {{320, 200, 960, 720},   {320, 200, 1440, 1080}, {320, 200, 2880, 2160},
                          {320, 200, 1023, 767},  {320, 200, 641, 481},   {320, 200, 333, 250},
                          {320, 200, 200, 150},   {320, 200, 7, 5},       {640, 400, 1440, 1080}};
    std::mt19937 random(9);
    for (const Case& c : cases) {
        std::vector<uint32_t> frame(static_cast<std::size_t>(c.srcW) * c.srcH);
        for (auto& p : frame) p = random();
        for (const bool nearest : {false, true}) {
            SoftwareScaler blocks, portable;
            portable.usePortablePath(true);
            std::vector<uint32_t> a(static_cast<std::size_t>(c.w) * c.h, 1), b(a.size(), 2);
            blocks.scale(frame.data(), c.srcW, c.srcH, reinterpret_cast<uint8_t*>(a.data()), c.w * 4, c.w, c.h,
                         nearest);
            portable.scale(frame.data(), c.srcW, c.srcH, reinterpret_cast<uint8_t*>(b.data()), c.w * 4, c.w, c.h,
                           nearest);
            ASSERT_EQ(a, b) << c.srcW << "x" << c.srcH << " to " << c.w << "x" << c.h << (nearest ? " nearest" : "");
        }
    }
}

TEST(SoftwareScale, NearestRepeatsSourcePixels) {
    const auto frame = randomFrame(2);
    SoftwareScaler scaler;
    const Output o = scaled(scaler, frame, 1280, 960, true);
    for (int y = 0; y < 960; y += 7)
        for (int x = 0; x < 1280; x += 3)
            ASSERT_EQ(o.at(x, y), frame[static_cast<std::size_t>((2 * y + 1) * 200 / 1920) * 320 + x / 4]);
}

// Given the frame shown before, only the rows made from changed source rows
// are written, and the picture is the same as a whole redraw.
TEST(SoftwareScale, RedrawsOnlyWhatChanged) {
    const auto before = randomFrame(3);
    auto after = before;
    for (int x = 0; x < 320; ++x) after[100 * 320 + x] ^= 0x00FFFFFFu;
    after[199 * 320 + 5] ^= 0x000000FFu;
    SoftwareScaler scaler;
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{960, 720}, {1440, 1080}}) {
        Output shown = scaled(scaler, before, w, h);
        EXPECT_TRUE(scaler.scale(before.data(), 320, 200, reinterpret_cast<uint8_t*>(shown.pixels.data()), w * 4, w,
                                 h, false, before.data())
                        .empty());
        const auto& rows = scaler.scale(after.data(), 320, 200, reinterpret_cast<uint8_t*>(shown.pixels.data()),
                                        w * 4, w, h, false, before.data());
        int written = 0;
        for (const auto& r : rows) written += r.last - r.first;
        EXPECT_EQ(rows.size(), 2u);
        EXPECT_LT(written, h / 40);
        SoftwareScaler fresh;
        EXPECT_EQ(shown.pixels, scaled(fresh, after, w, h).pixels) << w << "x" << h;
    }
}

// The window tries OpenGL only where a graphics device can be opened: a
// render node or NVIDIA's control device. A display card without a render
// node (a bare KMS device) draws nothing with OpenGL but llvmpipe.
TEST(GraphicsDevice, IsARenderNodeOrNvidiasControlDevice) {
    struct Case {
        std::vector<const char*> files;
        bool found;
    };
    const Case cases[] = {
        {{}, false},
        {{"dri/"}, false},
        {{"dri/card0"}, false},
        {{"dri/by-path/"}, false},
        {{"dri/card0", "dri/renderD128"}, true},
        {{"dri/renderD129"}, true},
        {{"nvidiactl"}, true},
        {{"nvidia0"}, false},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder dev("brova-dev");
        std::string listed;
        for (const char* f : c.files) {
            const auto path = dev.path() / f;
            std::filesystem::create_directories(path.parent_path());
            if (path.filename().empty()) continue;
            std::ofstream(path).put('\0');
            listed += std::string(f) + " ";
        }
        EXPECT_EQ(kit::platform::graphicsDeviceFound(dev.path().string()), c.found) << "with " << listed;
    }
}

}  // namespace
