// Writing asset datafiles in the layout the kit's reader takes apart.
#include "kit/datafile_writer.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "safefile/safefile.h"

namespace kit {
namespace {

constexpr char kMagic[] = "BRVPaCk";
constexpr std::size_t kMaxPackets = 256;
constexpr std::size_t kHeaderBytes = 8 + 4 * kMaxPackets;

// Appends bytes to the file image, each scrambled with the password
// character at the current position.
class ScrambledOutput {
public:
    ScrambledOutput(std::vector<uint8_t>& out, const std::string& password)
        : out_(out), password_(password) {}

    void restart() { key_ = 0; }

    void put(uint8_t b) {
        if (!password_.empty()) {
            b = static_cast<uint8_t>(b + static_cast<uint8_t>(password_[key_]));
            if (++key_ == password_.size()) key_ = 0;
        }
        out_.push_back(b);
    }

    // One run-length pass. Every 255 is escaped (in runs of up to 256, 256
    // written as 0); other bytes repeated at least twice become runs of up
    // to 255; the rest are written as they are.
    void runLengthPass(const std::vector<uint8_t>& in) {
        std::size_t i = 0;
        while (i < in.size()) {
            const uint8_t b = in[i];
            const std::size_t limit = b == 255 ? 256 : 255;
            std::size_t n = 1;
            while (i + n < in.size() && in[i + n] == b && n < limit) ++n;
            if (b == 255 || n >= 2) {
                put(255);
                put(static_cast<uint8_t>(n));  // 256 becomes 0
                put(b);
            } else {
                put(b);
            }
            i += n;
        }
    }

private:
    std::vector<uint8_t>& out_;
    const std::string& password_;
    std::size_t key_ = 0;
};

std::string passwordKey(const std::string& password) {
    std::string key = password.substr(0, 8);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

}  // namespace

DatafilePacket imagePacket(int width, int height, const std::vector<uint8_t>& pixels) {
    DatafilePacket p;
    p.tag = "IMG";
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint16_t>(height);
    p.header = {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8),
                static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
    // The size fields and the pixel count always agree in a written file.
    p.content = pixels;
    p.content.resize(static_cast<std::size_t>(w) * h, 0);
    return p;
}

DatafilePacket palettePacket(const Palette& palette) {
    DatafilePacket p;
    p.tag = "PAL";
    p.content.assign(palette.begin(), palette.end());
    return p;
}

std::vector<uint8_t> encodeDatafile(const std::vector<DatafilePacket>& packets,
                                    const std::string& password) {
    std::vector<uint8_t> out;
    if (packets.empty() || packets.size() > kMaxPackets) return out;
    const std::string key = passwordKey(password);

    out.assign(kHeaderBytes, 0);
    std::copy(kMagic, kMagic + 7, out.begin());
    out[7] = static_cast<uint8_t>(packets.size() - 1);

    ScrambledOutput stored(out, key);
    for (std::size_t k = 0; k < packets.size(); ++k) {
        const auto offset = static_cast<uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) out[8 + 4 * k + i] = static_cast<uint8_t>(offset >> (8 * i));

        const DatafilePacket& packet = packets[k];
        std::vector<uint8_t> header(packet.tag.begin(), packet.tag.end());
        header.resize(3, ' ');
        header.push_back(254);
        header.insert(header.end(), packet.header.begin(), packet.header.end());

        // The password restarts with each packet and runs on from its
        // header into its content; no run spans the two.
        stored.restart();
        stored.runLengthPass(header);
        stored.runLengthPass(packet.content);
    }
    return out;
}

bool writeDatafile(const std::string& path, const std::vector<DatafilePacket>& packets,
                   const std::string& password) {
    const std::vector<uint8_t> bytes = encodeDatafile(packets, password);
    if (bytes.empty()) return false;
    return safefile::writeReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kit
