// A PNG file (a dump) read as 8-bit RGB, three bytes a pixel, row by row.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PngRgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool ok() const { return width > 0; }
};

// Width 0 when the file cannot be read as a PNG.
inline PngRgb readPngRgb(const std::string& path) {
    PngRgb out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return out;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return out;
    }
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.rgb = std::move(rgb);
    return out;
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A dump as one Rgb a pixel; width 0 when it could not be read.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    bool ok() const { return width > 0; }
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline RgbImage readRgbImage(const std::string& path) {
    const PngRgb png = readPngRgb(path);
    RgbImage img;
    img.width = png.width;
    img.height = png.height;
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = {png.rgb[3 * i], png.rgb[3 * i + 1], png.rgb[3 * i + 2]};
    return img;
}

}  // namespace testsupport
