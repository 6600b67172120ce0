// Shared pieces of the asset tests: where the files are, reading them, and
// how well two palette colours stand apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/temp_folder.h"

namespace assets_test {

std::string gameFile(const std::string& name);    // in the built game directory
std::string sourceFile(const std::string& name);  // in the repository
std::string binFile(const std::string& name);     // a built tool
std::vector<uint8_t> readBytes(const std::string& path);

// The ten areas of the default world, in the order they are played.
const std::vector<std::string>& levelNames();

std::array<int, 3> colourOf(const kit::Palette& p, int index);
// WCAG contrast ratio of two 6-bit colours, 1 (same) to 21 (black on white).
double contrast(std::array<int, 3> a, std::array<int, 3> b);
double luminance(std::array<int, 3> c);

// The first bytes of datafile packet k, decoded (tag, and for images the
// size), independent of the kit's reader.
std::vector<uint8_t> packetStart(const std::vector<uint8_t>& file, int k, const std::string& password,
                                 std::size_t count);

// A scratch folder removed again at the end of its scope.
class TempDir {
public:
    TempDir() : path_(folder_.path().string()) {}
    const std::string& path() const { return path_; }

private:
    testsupport::TempFolder folder_{"brova-assets"};
    std::string path_;
};

}  // namespace assets_test
