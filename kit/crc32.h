// CRC-32 (the one of zlib, PNG and the replays) for builds that have no
// zlib: the browser's. Native builds use zlib's; a test keeps the two equal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kit {

inline uint32_t crc32(uint32_t crc, const void* data, std::size_t size) {
    static constexpr std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace kit
