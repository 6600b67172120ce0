// Reading and writing PNG files for the project's tools and tests:
// palette-indexed pictures (the pixels are palette indexes) and plain RGB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pngio {

// 256 entries of red, green, blue, 8 bits each.
using Palette8bit = std::array<uint8_t, 768>;

// Reads a palette-indexed PNG (bit depth 1, 2, 4 or 8): one byte per pixel,
// rows top to bottom. Entries the PNG's palette does not have are 0. Other
// kinds of PNG are refused. On failure returns false and, when `error` is
// given, says why.
bool readIndexedPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels,
                    Palette8bit& palette, std::string* error = nullptr);

// Writes an 8-bit palette-indexed PNG with all 256 palette entries.
// pixels holds width x height indexes. Written to a temporary file and
// renamed into place.
bool writeIndexedPng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& pixels, const Palette8bit& palette);

// Writes an 8-bit RGB PNG; rgb holds width x height x 3 bytes.
bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// Writes an 8-bit RGBA PNG; rgba holds width x height x 4 bytes.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace pngio
