// Writing asset datafiles: the packets, the run-length passes and the
// password scrambling that the kit's reader undoes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct DatafilePacket {
    std::string tag;               // three letters: "IMG", "PAL", "FNT", "SND", "BMA", "CUR", "USR"
    std::vector<uint8_t> header;   // IMAGE: width and height (16-bit little-endian); else empty
    std::vector<uint8_t> content;  // the bytes after the header
};

DatafilePacket imagePacket(int width, int height, const std::vector<uint8_t>& pixels);
DatafilePacket palettePacket(const Palette& palette);

// The whole file. The password is upper-cased and cut to 8 characters.
// At most 256 packets.
std::vector<uint8_t> encodeDatafile(const std::vector<DatafilePacket>& packets,
                                    const std::string& password);
// Writes a temporary file and renames it into place. False on failure.
bool writeDatafile(const std::string& path, const std::vector<DatafilePacket>& packets,
                   const std::string& password);

}  // namespace kit
