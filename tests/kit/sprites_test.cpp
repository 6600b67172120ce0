// Sprite cut and put, rotation and the collision test.
#include "kit_fixture.h"

#include <random>

#include "kit/kit_state.h"

namespace kit::test {
namespace {

// A 20 x 20 sprite whose pixels all differ from 0 and from each other's
// neighbours: value 1 + (row * 20 + column) % 250.
uint8_t sourcePixel(int column, int row) { return static_cast<uint8_t>(1 + (row * 20 + column) % 250); }

class Sprites : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) layerPixels(4)[(100 + r) * kScreenWidth + 200 + c] = sourcePixel(c, r);
        getSprite(4, 200, 100, 219, 119, sprite_);
    }
    SpriteBuffer sprite_;
};

TEST_F(Sprites, GetSpriteWritesTheHeaderAndGrowsASmallBuffer) {
    EXPECT_EQ(sprite_.words()[0], 160);
    EXPECT_EQ(sprite_.words()[1], 20);
    EXPECT_GE(sprite_.capacityBytes(), 404u);
    EXPECT_EQ(sprite_.pixels()[21], sourcePixel(1, 1));
}

TEST_F(Sprites, PutSpriteClipsAtTheLayerEdges) {
    putSprite(1, -5, 190, sprite_);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool covered = x < 15 && y >= 190;
            ASSERT_EQ(pixel(1, x, y), covered ? sourcePixel(x + 5, y - 190) : 0) << x << "," << y;
        }
}

TEST_F(Sprites, TransparentAndSolidPut) {
    SpriteBuffer blank;
    getSprite(2, 0, 0, 19, 19, blank);  // all colour 0
    fillBox(1, 0, 0, 319, 199, 7);
    EXPECT_TRUE(transparentPut());
    putSprite(1, 50, 50, blank);
    EXPECT_EQ(inked(1), kLayerBytes);
    setSolidPut();
    EXPECT_FALSE(transparentPut());
    putSprite(1, 50, 50, blank);
    EXPECT_EQ(inked(1), kLayerBytes - 400);
    EXPECT_EQ(pixel(1, 50, 50), 0);
    EXPECT_EQ(pixel(1, 69, 69), 0);
    EXPECT_EQ(pixel(1, 70, 69), 7);
}

TEST_F(Sprites, TransparentPutKeepsTheBackgroundUnderColourZero) {
    sprite_.pixels()[0] = 0;
    fillBox(1, 0, 0, 319, 199, 7);
    putSprite(1, 10, 10, sprite_);
    EXPECT_EQ(pixel(1, 10, 10), 7);
    EXPECT_EQ(pixel(1, 11, 10), sourcePixel(1, 0));
}

// The transparent put works on whole words of pixels: every width, every
// place of the 0 pixels in a word and every cut at the layer's edges must
// still come out pixel for pixel as the rule says.
TEST_F(KitTest, TransparentPutMatchesThePixelRuleForEveryWidthAndCut) {
    std::vector<uint8_t> expected(kLayerBytes);
    for (int width = 1; width <= 43; ++width) {
        SpriteBuffer sprite;
        getSprite(4, 0, 0, width - 1, 2, sprite);
        // Row 0: short runs of 0 and colour; row 1: 0 up to the middle, then
        // colour (whole words of either).
        for (int c = 0; c < width; ++c) {
            sprite.pixels()[c] = (c * 7 / 5 + width) % 3 == 0 ? 0 : static_cast<uint8_t>(1 + c);
            sprite.pixels()[width + c] = c < width / 2 ? 0 : static_cast<uint8_t>(100 + c);
            sprite.pixels()[2 * width + c] = 9;  // below the layer: never drawn
        }
        for (const int x : {-width + 1, -3, 0, 5, 150, 317 - width / 2, 319}) {
            fillBox(1, 0, 0, 319, 199, 250);
            std::fill(expected.begin(), expected.end(), 250);
            putSprite(1, x, 198, sprite);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < width; ++c) {
                    const int px = x + c;
                    const uint8_t v = sprite.pixels()[r * width + c];
                    if (px >= 0 && px < kScreenWidth && v != 0) expected[(198 + r) * kScreenWidth + px] = v;
                }
            ASSERT_EQ(0, std::memcmp(layerPixels(1), expected.data(), kLayerBytes)) << width << " at " << x;
        }
    }
}

TEST_F(Sprites, CosineTable) {
    const auto& t = cosineTable();
    EXPECT_EQ(t[0], 256);
    EXPECT_EQ(t[64], 0);
    EXPECT_EQ(t[128], -256);
    EXPECT_EQ(t[192], 0);
    EXPECT_EQ(t[32], 181);
    EXPECT_EQ(t[96], -181);
    // 256 cos(2 pi 37 / 256) is 157.4993: the entry closest to a half.
    EXPECT_EQ(t[37], 157);
    EXPECT_EQ(t[91], -157);
}

TEST_F(Sprites, RotationByZeroLooksLikePutSprite) {
    putSprite(1, 30, 40, sprite_);
    putRotatedSprite(2, 30, 40, sprite_, 0, 100);
    EXPECT_EQ(0, std::memcmp(layerPixels(1), layerPixels(2), kLayerBytes));
}

struct RotationCase {
    const char* name;
    int angle;
    int zoom;
    // Source (column, row) shown at box position (j, i), or (-1, -1) when untouched.
    std::pair<int, int> (*source)(int j, int i);
};

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class Rotation : public Sprites, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, MapsEveryBoxPixel) {
    const RotationCase& c = GetParam();
    putRotatedSprite(1, 100, 50, sprite_, c.angle, c.zoom);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const int j = x - 100;
            const int i = y - 50;
            uint8_t expected = 0;
            if (j >= 0 && j < 20 && i >= 0 && i < 20) {
                const auto [column, row] = c.source(j, i);
                if (column >= 0) expected = sourcePixel(column, row);
            }
            ASSERT_EQ(pixel(1, x, y), expected) << "box " << j << "," << i;
        }
}

int floorDiv2(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    ::testing::Values(
        // Upside down: (j, i) shows (20 - j, 20 - i); row 0 and column 0 stay untouched.
        RotationCase{"half_turn", 128, 100,
                     [](int j, int i) {
                         return j == 0 || i == 0 ? std::pair{-1, -1} : std::pair{20 - j, 20 - i};
                     }},
        // A quarter turn clockwise: (j, i) shows column i of row 20 - j.
        RotationCase{"quarter_turn", 64, 100,
                     [](int j, int i) { return j == 0 ? std::pair{-1, -1} : std::pair{i, 20 - j}; }},
        // Twice the size about the box centre, rounding down on both sides of it.
        RotationCase{"double_size", 0, 200,
                     [](int j, int i) {
                         return std::pair{10 + floorDiv2(j - 10), 10 + floorDiv2(i - 10)};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sprites, RotatedPutIsClippedAndHonoursTransparency) {
    sprite_.pixels()[0] = 0;
    fillBox(1, 0, 0, 319, 199, 7);
    putRotatedSprite(1, -10, -10, sprite_, 0, 100);
    EXPECT_EQ(pixel(1, 0, 0), sourcePixel(10, 10));
    EXPECT_EQ(pixel(1, 9, 9), sourcePixel(19, 19));
    EXPECT_EQ(pixel(1, 10, 10), 7);
    putRotatedSprite(1, 50, 50, sprite_, 0, 100);
    EXPECT_EQ(pixel(1, 50, 50), 7);  // the 0 pixel is not drawn
}

struct CollideCase {
    int x1, y1, w1, h1, x2, y2, w2, h2;
    bool collide;
};

class Collide : public KitTest, public ::testing::WithParamInterface<CollideCase> {};

TEST_P(Collide, ComparesTheBoundingBoxes) {
    const CollideCase& c = GetParam();
    SpriteBuffer a;
    SpriteBuffer b;
    getSprite(1, 0, 0, c.w1 - 1, c.h1 - 1, a);
    getSprite(1, 0, 0, c.w2 - 1, c.h2 - 1, b);
    EXPECT_EQ(spritesCollide(c.x1, c.y1, a, c.x2, c.y2, b), c.collide);
    EXPECT_EQ(spritesCollide(c.x2, c.y2, b, c.x1, c.y1, a), c.collide);
}

INSTANTIATE_TEST_SUITE_P(Cases, Collide,
                         ::testing::Values(CollideCase{0, 0, 20, 20, 20, 0, 20, 20, false},  // touching
                                           CollideCase{0, 0, 20, 20, 19, 19, 20, 20, true},
                                           CollideCase{0, 0, 20, 20, 0, 20, 20, 20, false},
                                           CollideCase{0, 0, 20, 20, -19, 5, 20, 20, true},
                                           CollideCase{0, 0, 43, 20, 42, 19, 3, 1, true},
                                           CollideCase{0, 0, 43, 20, 43, 0, 3, 1, false}));

// The block path of a row put, and the path this processor's puts take,
// against the portable one, on random rows with runs of 0 pixels, at every
// length up to two screen widths and at every alignment of source and
// destination.
TEST(SpriteRows, BlockPutsMatchThePortablePath) {
    std::mt19937 random(12345);
    std::vector<uint8_t> src(700), under(700), fast(700), portable(700);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t count = random() % 641;
        const std::size_t from = random() % 17, to = random() % 17;
        // Mostly runs: all 0, all set, or mixed, as sprite rows are.
        const unsigned style = random() % 3;
        for (auto& v : src) {
            const unsigned roll = random() % 4;
            v = style == 0 ? 0 : style == 1 ? static_cast<uint8_t>(1 + random() % 255)
                           : roll == 0 ? 0 : static_cast<uint8_t>(random());
        }
        if (style == 2)
            for (std::size_t i = random() % 700, n = random() % 40; n > 0 && i < 700; --n, ++i) src[i] = 0;
        for (auto& v : under) v = static_cast<uint8_t>(random());
        for (const bool transparent : {true, false}) {
            portable = under;
            detail::putRowScalar(portable.data() + to, src.data() + from, count, transparent);
            for (auto put : {detail::putRow, detail::putRowBlocks}) {
                fast = under;
                put(fast.data() + to, src.data() + from, count, transparent);
                ASSERT_EQ(fast, portable) << "count " << count << " from " << from << " to " << to
                                          << (transparent ? " transparent" : " solid")
                                          << (put == detail::putRow ? " (this processor's path)" : " (blocks)");
            }
        }
    }
}

// Wide sprites go through the block path: a 40 x 3 sprite with a hole,
// clipped on the left and the bottom, in both put modes.
TEST_F(Sprites, WideSpritesClipAndKeepTheirHoles) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 40; ++c) layerPixels(4)[r * kScreenWidth + c] = (c >= 10 && c < 13) ? 0 : 7;
    SpriteBuffer wide;
    getSprite(4, 0, 0, 39, 2, wide);
    for (const bool transparent : {true, false}) {
        clearLayer(1);
        for (int i = 0; i < kLayerBytes; ++i) layerPixels(1)[i] = 9;
        if (transparent)
            setTransparentPut();
        else
            setSolidPut();
        putSprite(1, -3, 198, wide);
        for (int y = 196; y < 200; ++y)
            for (int x = 0; x < 45; ++x) {
                const int c = x + 3;
                const bool covered = y >= 198 && c < 40;
                const bool hole = c >= 10 && c < 13;
                const int want = !covered ? 9 : hole ? (transparent ? 9 : 0) : 7;
                ASSERT_EQ(pixel(1, x, y), want) << x << "," << y << (transparent ? " transparent" : " solid");
            }
    }
}

}  // namespace
}  // namespace kit::test
