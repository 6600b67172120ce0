// The dumps written without libpng or zlib (the browser build's) read back
// as the same pixels as libpng's, and their CRC-32 is zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/crc32.h"
#include "kit/platform/png_writer.h"
#include "tests/support/png_rgb.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(StoredPng, ReadsBackAsTheSamePixelsAsLibpngsDump) {
    testsupport::TempFolder folder;
    // Sizes of one stored block, of several (the 640x400 text screen is
    // 768 400 bytes of rows) and of a single pixel.
    for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 400}, std::pair{1, 1}, std::pair{7, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        const std::string stored = (folder.path() / "stored.png").string();
        const std::string usual = (folder.path() / "usual.png").string();
        std::ofstream(stored, std::ios::binary) << kit::platform::storedPng(pixels, w, h);
        ASSERT_TRUE(kit::platform::writePng(usual, pixels, w, h));
        const testsupport::PngRgb a = testsupport::readPngRgb(stored), b = testsupport::readPngRgb(usual);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        EXPECT_EQ(a.rgb, b.rgb);
    }
}

TEST(StoredPng, Crc32IsZlibs) {
    for (const std::string& s : {std::string(), std::string("a"), std::string("123456789"), std::string(100000, '\xA5')}) {
        const uLong z = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
        EXPECT_EQ(kit::crc32(0, s.data(), s.size()), static_cast<uint32_t>(z)) << s.size();
    }
    // Carried on from one part to the next, as a stream's CRC is.
    const std::string s = "BROVA REPLAY";
    EXPECT_EQ(kit::crc32(kit::crc32(0, s.data(), 5), s.data() + 5, s.size() - 5), kit::crc32(0, s.data(), s.size()));
}

}  // namespace
