// Reading the asset datafile: the header, the packet directory and the
// password-scrambled, run-length-coded packets.
//
// A damaged file never makes the reader read outside the file or write
// outside the target: a packet that ends early leaves the rest of the
// target as it was, and an image that does not fit the layer is cut at the
// layer's edges.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "safefile/safefile.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

constexpr char kMagic[7] = {'B', 'R', 'V', 'P', 'a', 'C', 'k'};
constexpr long kDirectoryOffset = 8;

using detail::FileCloser;
using detail::OpenDatafile;

OpenDatafile& datafile() { return detail::context().datafile; }

// The packet stream of one packet: unscrambles and expands the stored bytes,
// fetching the file in blocks.
class PacketReader {
public:
    static constexpr std::size_t kBlock = 4096;

    // Every packet starts with a fresh decoding state.
    void start(std::FILE* file, const std::string& password) {
        file_ = file;
        keyLength_ = password.size();
        key_ = 0;
        // The password over and over, for unscrambling a block at a time
        // from any point of it.
        if (keyLength_ != 0) {
            std::memcpy(keyPattern_.data(), password.data(), keyLength_);
            // Doubling: the part copied is always a whole number of passwords.
            for (std::size_t have = keyLength_; have < keyPattern_.size();) {
                const std::size_t n = std::min(have, keyPattern_.size() - have);
                std::memcpy(keyPattern_.data() + have, keyPattern_.data(), n);
                have += n;
            }
        }
        repeat_ = 0;
        value_ = 0;
        pos_ = 0;
        len_ = 0;
    }

    // One decoded byte; false once the file has no more stored bytes.
    bool next(uint8_t& out) {
        if (repeat_ != 0) {
            --repeat_;
            out = value_;
            return true;
        }
        uint8_t b;
        if (!stored(b)) return false;
        if (b != 255) {
            out = b;
            return true;
        }
        uint8_t n;
        uint8_t v;
        if (!stored(n) || !stored(v)) return false;
        // n copies of v, 0 standing for 256.
        repeat_ = static_cast<uint8_t>(n - 1);
        value_ = v;
        out = v;
        return true;
    }

    // Up to `count` decoded bytes into `out`; fewer once the file has no
    // more. The same bytes as that many calls of next().
    std::size_t read(uint8_t* out, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            if (repeat_ != 0) {
                const std::size_t n = std::min<std::size_t>(repeat_, count - done);
                std::memset(out + done, value_, n);
                repeat_ = static_cast<uint8_t>(repeat_ - n);
                done += n;
                continue;
            }
            if (pos_ == len_ && !fill()) break;
            const uint8_t* at = buffer_.data() + pos_;
            if (*at == 255) {
                if (len_ - pos_ < 3) {
                    // A run whose marker ends the block: byte by byte.
                    if (!next(out[done])) break;
                    ++done;
                    continue;
                }
                // n copies of v, 0 standing for 256: one now, the rest above.
                repeat_ = static_cast<uint8_t>(at[1] - 1);
                value_ = at[2];
                out[done++] = at[2];
                pos_ += 3;
                continue;
            }
            // Plain bytes straight from the block, up to a run's marker.
            const uint8_t* end = at + std::min(count - done, len_ - pos_);
            const uint8_t* stop = at;
            while (stop != end && *stop != 255) ++stop;
            const auto plain = static_cast<std::size_t>(stop - at);
            std::memcpy(out + done, at, plain);
            pos_ += plain;
            done += plain;
        }
        return done;
    }

    bool next16(uint16_t& out) {
        uint8_t lo;
        uint8_t hi;
        if (!next(lo) || !next(hi)) return false;
        out = static_cast<uint16_t>(lo | (hi << 8));
        return true;
    }

private:
    // Fetches the next block and unscrambles all of it: every stored byte
    // takes the next letter of the password, in order.
    bool fill() {
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        pos_ = 0;
        if (len_ == 0) return false;
        if (keyLength_ != 0) {
            const uint8_t* key = keyPattern_.data() + key_;
            for (std::size_t i = 0; i < len_; ++i) buffer_[i] = static_cast<uint8_t>(buffer_[i] - key[i]);
            key_ = (key_ + len_) % keyLength_;
        }
        return true;
    }

    bool stored(uint8_t& out) {
        if (pos_ == len_ && !fill()) return false;
        out = buffer_[pos_++];
        return true;
    }

    std::FILE* file_ = nullptr;
    std::size_t keyLength_ = 0;
    std::size_t key_ = 0;  // the password's letter for the next block
    uint8_t repeat_ = 0;
    uint8_t value_ = 0;
    std::array<uint8_t, kBlock> buffer_{};
    // Long enough to start at any letter of a password of up to 8.
    std::array<uint8_t, kBlock + 8> keyPattern_{};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

std::string passwordKey(const std::string& password) {
    std::string key = password.substr(0, 8);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Positions the file on packet `index` and checks its tag. Returns 0 with
// `reader` ready for the content, or the unpack error code.
using PacketTag = std::array<uint8_t, 4>;
constexpr PacketTag kImageTag = {'I', 'M', 'G', 254};
constexpr PacketTag kPaletteTag = {'P', 'A', 'L', 254};

int16_t openPacket(int index, const PacketTag& tag, PacketReader& reader) {
    auto& d = datafile();
    if (!d.file) {
        setKitError(KitError::DatafileNotOpen);
        return 1;
    }
    if (index < 0 || index >= d.count) {
        setKitError(KitError::UnknownPacket);
        return 2;
    }
    std::FILE* f = d.file.get();
    uint8_t entry[4];
    bool ok = std::fseek(f, kDirectoryOffset + 4L * index, SEEK_SET) == 0 &&
              std::fread(entry, 1, 4, f) == 4;
    if (ok) {
        const unsigned long offset = entry[0] | (entry[1] << 8) | (entry[2] << 16) |
                                     (static_cast<unsigned long>(entry[3]) << 24);
        ok = offset <= 0x7FFFFFFFUL && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
    }
    if (ok) {
        reader.start(f, d.password);
        for (std::size_t i = 0; i < tag.size() && ok; ++i) {
            uint8_t b;
            ok = reader.next(b) && b == tag[i];
        }
    }
    std::clearerr(f);
    if (!ok) {
        setKitError(KitError::BadPassword);
        return 3;
    }
    return 0;
}

}  // namespace

int16_t openDatafile(const std::string& fileName, const std::string& password) {
    auto& d = datafile();
    if (d.file) {
        setKitError(KitError::TwoDatafiles);
        return 4;
    }
    std::unique_ptr<std::FILE, FileCloser> f(safefile::openForReading(resolvePath(fileName)));
    if (!f) {
        setKitError(KitError::CannotOpenFile);
        return 1;
    }
    uint8_t header[8];
    const std::size_t got = std::fread(header, 1, sizeof header, f.get());
    if (std::ferror(f.get())) {
        setKitError(KitError::FileRead);
        return 2;
    }
    if (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        setKitError(KitError::BadFileFormat);
        return 3;
    }
    d.file = std::move(f);
    d.count = header[7] + 1;
    d.password = passwordKey(password);
    return 0;
}

void closeDatafile() {
    auto& d = datafile();
    d.file.reset();
    d.count = 0;
    d.password.clear();
}

int16_t unpackImageToLayer(int index, int layer, int x, int y) {
    PacketReader reader;
    if (const int16_t code = openPacket(index, kImageTag, reader)) return code;
    uint16_t width;
    uint16_t height;
    if (!reader.next16(width) || !reader.next16(height)) return 0;
    uint8_t* p = layerPixels(layer);
    if (!p) return 0;
    // The columns of a row that land on the layer.
    const int firstOn = std::clamp(-x, 0, static_cast<int>(width));
    const int endOn = std::clamp(kScreenWidth - x, firstOn, static_cast<int>(width));
    std::vector<uint8_t> rowBytes(width);
    for (int r = 0; r < height; ++r) {
        const int row = y + r;
        if (row >= kScreenHeight) break;  // nothing further lands on the layer
        const auto got = static_cast<int>(reader.read(rowBytes.data(), width));
        // Cut short, the rest stays as it was.
        const int end = std::min(endOn, got);
        if (row >= 0 && end > firstOn)
            std::memcpy(p + row * kScreenWidth + x + firstOn, rowBytes.data() + firstOn,
                        static_cast<std::size_t>(end - firstOn));
        if (got < width) return 0;
    }
    return 0;
}

int16_t unpackPalette(int index, Palette& palette) {
    PacketReader reader;
    if (const int16_t code = openPacket(index, kPaletteTag, reader)) return code;
    for (auto& entry : palette)
        if (!reader.next(entry)) break;
    return 0;
}

}  // namespace kit
