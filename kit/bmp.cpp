// Saving a block of a layer as an uncompressed 8-bit BMP file.
#include <cstdio>
#include <vector>

#include "kit/kit_state.h"
#include "safefile/safefile.h"

namespace kit {
namespace {

void put16(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kPixelOffset = 1078;

std::vector<uint8_t> encodeBmp(int layer, int x1, int y1, int w, int h, const Palette& palette) {
    const uint32_t pixelBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    std::vector<uint8_t> out(kPixelOffset + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, pixelBytes + kPixelOffset);
    put32(out, 10, kPixelOffset);
    put32(out, 14, 40);
    put32(out, 18, static_cast<uint32_t>(w));
    put32(out, 22, static_cast<uint32_t>(h));
    put16(out, 26, 1);
    put16(out, 28, 8);
    put32(out, 34, pixelBytes);
    // These two values differ on purpose: it is the layout the game's
    // screenshots have always had.
    put32(out, 38, 3790);
    put32(out, 42, 3780);
    for (std::size_t i = 0; i < 256; ++i) {
        out[54 + 4 * i] = static_cast<uint8_t>(palette[3 * i + 2] * 4);
        out[54 + 4 * i + 1] = static_cast<uint8_t>(palette[3 * i + 1] * 4);
        out[54 + 4 * i + 2] = static_cast<uint8_t>(palette[3 * i] * 4);
    }
    // Rows from the bottom up, no padding. Parts of the block off the layer
    // (callers never ask for them) are saved as colour 0.
    const uint8_t* p = layerPixels(layer);
    std::size_t at = kPixelOffset;
    for (int r = h - 1; r >= 0; --r) {
        const int y = y1 + r;
        for (int c = 0; c < w; ++c, ++at) {
            const int x = x1 + c;
            if (p && x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
                out[at] = p[y * kScreenWidth + x];
        }
    }
    return out;
}

}  // namespace

std::string& lastSaveFailure() { return detail::context().lastSaveFailure; }

namespace {

int16_t saveImageFile(int layer, int x1, int y1, int x2, int y2, const std::string& fileName,
                      const Palette& palette, int format, bool asNew) {
    // Only the BMP layout is written; nothing is created for other formats.
    if (format != 1) {
        setKitError(KitError::CannotCreateFile);
        return 1;
    }
    const int w = x2 >= x1 ? x2 - x1 + 1 : 0;
    const int h = y2 >= y1 ? y2 - y1 + 1 : 0;
    const std::vector<uint8_t> bytes = encodeBmp(layer, x1, y1, w, h, palette);

    // Written to a new file beside the target and renamed into place, so a
    // failed write never leaves a damaged picture under the name asked for,
    // and a symlink, FIFO or device of that name is never written through.
    safefile::Writer writer;
    lastSaveFailure().clear();
    if (!writer.open(resolvePath(fileName))) {
        lastSaveFailure() = writer.error();
        setKitError(KitError::CannotCreateFile);
        return 1;
    }
    if (!writer.write(bytes.data(), bytes.size()) || !(asNew ? writer.commitNew() : writer.commit())) {
        lastSaveFailure() = writer.error();
        if (writer.taken()) return 3;
        setKitError(KitError::FileWrite);
        return 2;
    }
    return 0;
}

}  // namespace

int16_t saveImage(int layer, int x1, int y1, int x2, int y2, const std::string& fileName,
                  const Palette& palette, int format) {
    return saveImageFile(layer, x1, y1, x2, y2, fileName, palette, format, false);
}

int16_t saveImageAsNew(int layer, int x1, int y1, int x2, int y2, const std::string& fileName,
                       const Palette& palette, int format) {
    return saveImageFile(layer, x1, y1, x2, y2, fileName, palette, format, true);
}

}  // namespace kit
