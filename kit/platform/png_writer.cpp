#include "kit/platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

#include "safefile/safefile.h"

namespace kit::platform {
namespace {

extern "C" void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

extern "C" void noFlush(png_structp) {}

// Kept apart so that no local of the caller lives across libpng's longjmp.
bool encode(png_structp png, png_infop info, std::string* out, int width, int height, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    // Dumps are written often and read rarely: the fastest zlib level and no
    // row filters give files about as small as the default search does, at
    // a fraction of its cost.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
              std::string* error) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) {
        if (error != nullptr) *error = "no picture";
        return false;
    }
    // Kept from one dump to the next: dumps come every few retraces, and a
    // fresh buffer each time costs more in page faults than the copy itself.
    static thread_local std::vector<uint8_t> rgb;
    static thread_local std::string encoded;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    encoded.clear();
    uint8_t* out = rgb.data();
    const uint32_t* in = pixels.data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i, out += 3) {
        const uint32_t p = in[i];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = &rgb[static_cast<std::size_t>(y) * width * 3];

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = png != nullptr && info != nullptr && encode(png, info, &encoded, width, height, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        if (error != nullptr) *error = "cannot encode the picture";
        return false;
    }
    // A half-written dump must never look like a finished one.
    return safefile::writeReplacing(path, encoded, error);
}

}  // namespace kit::platform
