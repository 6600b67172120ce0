// Screen dumps: 0xAARRGGBB pixels written as an 8-bit RGB PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::platform {

// False on failure, with the reason in `error` when given.
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
              std::string* error = nullptr);

// The PNG file of the same picture with its data stored uncompressed, made
// without libpng or zlib (the browser build's dumps are written this way).
std::string storedPng(const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace kit::platform
