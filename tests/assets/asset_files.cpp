/*
 * These helpers build paths from the configured directories, load files whole, measure colour
 * contrast and decode the start of a datafile packet from the raw bytes that readBytes() returns.
 */
#include "tests/assets/asset_files.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace assets_test {

std::string gameFile(const std::string& name) { return std::string(BROVA_GAME_DIR) + "/" + name; }
std::string sourceFile(const std::string& name) { return std::string(BROVA_SOURCE_DIR) + "/" + name; }
std::string binFile(const std::string& name) { return std::string(BROVA_BIN_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<std::string>& levelNames() {
    static const std::vector<std::string> names = {"FIELD", "RIVER",   "VILLAGE", "FOREST",  "MAZE",
                                                   "LAKES", "FORTS",   "ISLANDS", "ORCHARD", "CANYON"};
    return names;
}

// The palette is flat, three values per entry: entry 2 occupies 6, 7 and 8.
std::array<int, 3> colourOf(const kit::Palette& p, int index) {
    return {p[3 * index], p[3 * index + 1], p[3 * index + 2]};
}

double luminance(std::array<int, 3> c) {
    auto lin = [](int v6) {
        // Widens 6 bits to 8 so that both ends are met: 63 gives 252 + 3 = 255, and 0 stays 0.
        const double v = (v6 * 4 + v6 / 16) / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

double contrast(std::array<int, 3> a, std::array<int, 3> b) {
    double la = luminance(a);
    double lb = luminance(b);
    // The lighter colour goes on top, which keeps the ratio at 1 or more whatever the argument
    // order.
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

std::vector<uint8_t> packetStart(const std::vector<uint8_t>& file, int k, const std::string& password,
                                 std::size_t count) {
    std::vector<uint8_t> out;
    // Offsets are four bytes each, low byte first, from byte 8: packet 2 has its offset at 16 to
    // 19.
    const std::size_t entry = 8 + 4 * static_cast<std::size_t>(k);
    if (file.size() < entry + 4) return out;
    std::size_t pos = file[entry] | file[entry + 1] << 8 | file[entry + 2] << 16 |
                      static_cast<std::size_t>(file[entry + 3]) << 24;
    std::size_t key = 0;
    auto next = [&]() -> int {
        if (pos >= file.size()) return -1;
        int b = file[pos++];
        if (!password.empty()) {
            // The password position advances with every byte read, run counts and values included,
            // and starts afresh for each packet.
            b = (b - static_cast<unsigned char>(password[key])) & 0xFF;
            key = (key + 1) % password.size();
        }
        return b;
    };
    while (out.size() < count) {
        const int b = next();
        if (b < 0) break;
        if (b != 255) {
            out.push_back(static_cast<uint8_t>(b));
            continue;
        }
        const int n = next();
        const int v = next();
        if (n < 0 || v < 0) break;
        // 255 opens a run: 255, 3, 7 gives three sevens, and a count of 0 means 256. A plain 255
        // therefore has to be stored as a run too.
        for (int i = 0; i < (n == 0 ? 256 : n); ++i) out.push_back(static_cast<uint8_t>(v));
    }
    // The last run may overshoot the requested count.
    if (out.size() > count) out.resize(count);
    return out;
}

}  // namespace assets_test
