// saveImage's BMP layout and its failures.
#include <sys/resource.h>

#include <csignal>

#include "kit_fixture.h"

namespace kit::test {
namespace {

// Paints a known pattern into layer 0, saves parts of it with saveImage and checks the bytes of
// the file at fixed offsets: 54 bytes of headers, 1024 of colours, then the pixels from 1078 on.
// The failure tests check the return code together with the kit's last error text, and that a
// failed save leaves an existing file alone.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class SaveImage : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The three components differ, so a swapped order shows up. Entry 70 gets red 70 % 64 = 6,
        // green 17 and blue 63 - 6 = 57, which the file must hold as 228, 68, 24.
        for (int i = 0; i < 256; ++i) {
            palette_[3 * i] = static_cast<uint8_t>(i % 64);
            palette_[3 * i + 1] = static_cast<uint8_t>((i / 4) % 64);
            palette_[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
        }
        // The pattern depends on both coordinates: the left column starts with 0 at the top and
        // ends with 199 at the bottom, which tells the row order apart.
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) layerPixels(0)[y * kScreenWidth + x] = static_cast<uint8_t>(x ^ y);
    }
    Palette palette_{};
    TempDir dir_;
};

TEST_F(SaveImage, WholeScreenHasTheGoldenHeader) {
    const std::string path = dir_.file("SHOT1.BMP");
    ASSERT_EQ(saveImage(0, 0, 0, 319, 199, path, palette_, 1), 0);
    const std::vector<uint8_t> b = readBytes(path);
    // 54 + 1024 + 320 * 200 = 65078, or 0xFE36, the size the golden header has in its bytes 2 to
    // 5.
    ASSERT_EQ(b.size(), 65078u);
    const std::vector<uint8_t> golden = {
        'B', 'M', 0x36, 0xFE, 0x00, 0x00, 0, 0, 0, 0, 0x36, 0x04, 0, 0,  // file header
        40, 0, 0, 0, 0x40, 0x01, 0, 0, 0xC8, 0, 0, 0, 1, 0, 8, 0,       // size, w, h, planes, bits
        0, 0, 0, 0, 0x00, 0xFA, 0, 0,                                   // no compression, 64000
        0xCE, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,                             // 3790, 3780
        0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 54), golden);
    // Entry 70: blue, green, red times 4, then 0.
    EXPECT_EQ(b[54 + 4 * 70], (63 - 70 % 64) * 4);
    EXPECT_EQ(b[54 + 4 * 70 + 1], (70 / 4) * 4);
    EXPECT_EQ(b[54 + 4 * 70 + 2], (70 % 64) * 4);
    EXPECT_EQ(b[54 + 4 * 70 + 3], 0);
    // The bottom row comes first.
    EXPECT_EQ(b[1078], 0 ^ 199);
    EXPECT_EQ(b[1078 + 5], 5 ^ 199);
    EXPECT_EQ(b[1078 + 320 * 199 + 7], 7 ^ 0);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(SaveImage, OddBlockHasNoRowPadding) {
    const std::string path = dir_.file("BLOCK.BMP");
    // Both corners belong to the block: columns 10 to 12 and rows 20 to 21 make 3 * 2 = 6 pixels.
    // Rows padded to four bytes would take 8.
    ASSERT_EQ(saveImage(0, 10, 20, 12, 21, path, palette_, 1), 0);
    const std::vector<uint8_t> b = readBytes(path);
    ASSERT_EQ(b.size(), 1078u + 6u);
    EXPECT_EQ(le32(b, 2), 1084u);
    EXPECT_EQ(le32(b, 18), 3u);
    EXPECT_EQ(le32(b, 22), 2u);
    EXPECT_EQ(le32(b, 34), 6u);
    const std::vector<uint8_t> pixels(b.begin() + 1078, b.end());
    EXPECT_EQ(pixels, (std::vector<uint8_t>{10 ^ 21, 11 ^ 21, 12 ^ 21, 10 ^ 20, 11 ^ 20, 12 ^ 20}));
}

TEST_F(SaveImage, FolderThatCannotBeWrittenGivesCode1) {
    EXPECT_EQ(saveImage(0, 0, 0, 319, 199, dir_.file("missing/SHOT1.BMP"), palette_, 1), 1);
    EXPECT_EQ(kitLastErrorText(), "Cannot create file");
}

TEST_F(SaveImage, FailingWriteGivesCode2AndKeepsTheOldFile) {
    const std::string path = dir_.file("SHOT2.BMP");
    writeBytes(path, {1, 2, 3});
    // Files may not grow beyond 1000 bytes while saving.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers the soft limit only. The hard limit stays, so an ordinary process may raise the soft
    // one again afterwards.
    small.rlim_cur = 1000;
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that saveImage can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The code is checked only after the limit and the handler are back, so that no other file
    // output of the test program runs under the limit.
    const int16_t code = saveImage(0, 0, 0, 319, 199, path, palette_, 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(kitLastErrorText(), "General file writing error");
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
}  // namespace kit::test
