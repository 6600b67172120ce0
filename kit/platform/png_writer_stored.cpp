// Screen dumps without libpng or zlib (the browser build): the same RGB PNG
// with its picture data in stored (uncompressed) deflate blocks. Readers see
// the same pixels as in the compressed dumps.
#include <algorithm>
#include <string>

#include "kit/crc32.h"
#include "kit/platform/png_writer.h"
#include "safefile/safefile.h"

namespace kit::platform {
namespace {

// Most significant byte first, as PNG wants its numbers: 0x01020304 is appended as 01 02 03 04.
void putBig32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length counts the body alone, while the CRC covers type and body but not the length. An
// empty IEND thus has length 0 and a CRC over four bytes.
void putChunk(std::string& out, const char* type, const std::string& body) {
    putBig32(out, static_cast<uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += body;
    putBig32(out, kit::crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

// Expects at least width * height pixels and does not check; writePng below does so before
// calling.
std::string storedPng(const std::vector<uint32_t>& pixels, int width, int height) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + width * 3));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no row filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<char>((p >> 16) & 0xFF));
            raw.push_back(static_cast<char>((p >> 8) & 0xFF));
            raw.push_back(static_cast<char>(p & 0xFF));
        }
    }
    std::string z = {0x78, 0x01};  // deflate, 32 kB window, no dictionary
    // The most a stored block's 16-bit length can say. A 320x200 picture has 200 * 961 = 192200
    // raw bytes and takes three blocks: 65535, 65535 and 61130.
    constexpr std::size_t kBlock = 65535;
    for (std::size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
        const std::size_t n = std::min(kBlock, raw.size() - at);
        // Bit 0 marks the last block; the zero bits above it mean "stored". The length follows low
        // byte first, then its complement: 61130 is 0xEECA, written CA EE 35 11.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;  // Adler-32 of the raw rows
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Both sums stay below 65521, so each fits its 16 bits. Unlike the block lengths, this goes
    // high byte first.
    putBig32(z, (b << 16) | a);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    // Built from a list because a string literal would end at the first zero byte.
    header += std::string{8, 2, 0, 0, 0};  // 8-bit RGB, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", z);
    putChunk(out, "IEND", "");
    return out;
}

#if defined(__EMSCRIPTEN__)
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
              std::string* error) {
    if (pixels.size() < static_cast<std::size_t>(width) * height || width <= 0 || height <= 0) {
        if (error != nullptr) *error = "no picture";
        return false;
    }
    return safefile::writeReplacing(path, storedPng(pixels, width, height), error);
}
#endif

}  // namespace kit::platform
