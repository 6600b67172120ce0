// Reading the asset datafile: the header, the packet directory and the
// password-scrambled, run-length-coded packets.
//
// A damaged file never makes the reader read outside the file or write
// outside the target: a packet that ends early leaves the rest of the
// target as it was, and an image that does not fit the layer is cut at the
// layer's edges.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "safefile/safefile.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

constexpr char kMagic[7] = {'B', 'R', 'V', 'P', 'a', 'C', 'k'};
constexpr long kDirectoryOffset = 8;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct OpenDatafile {
    std::unique_ptr<std::FILE, FileCloser> file;
    int count = 0;
    std::string password;  // upper case, at most 8 characters
};

OpenDatafile& datafile() {
    static OpenDatafile d;
    return d;
}

// The packet stream of one packet: unscrambles and expands the stored bytes,
// fetching the file in blocks of 256 bytes.
class PacketReader {
public:
    // Every packet starts with a fresh decoding state.
    void start(std::FILE* file, const std::string& password) {
        file_ = file;
        password_ = &password;
        key_ = 0;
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

    bool next16(uint16_t& out) {
        uint8_t lo;
        uint8_t hi;
        if (!next(lo) || !next(hi)) return false;
        out = static_cast<uint16_t>(lo | (hi << 8));
        return true;
    }

private:
    bool stored(uint8_t& out) {
        if (pos_ == len_) {
            len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
            pos_ = 0;
            if (len_ == 0) return false;
        }
        uint8_t b = buffer_[pos_++];
        const std::string& key = *password_;
        if (!key.empty()) {
            b = static_cast<uint8_t>(b - static_cast<uint8_t>(key[key_]));
            if (++key_ == key.size()) key_ = 0;
        }
        out = b;
        return true;
    }

    std::FILE* file_ = nullptr;
    const std::string* password_ = nullptr;
    std::size_t key_ = 0;
    uint8_t repeat_ = 0;
    uint8_t value_ = 0;
    uint8_t buffer_[256] = {};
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
    for (int r = 0; r < height; ++r) {
        const int row = y + r;
        if (row >= kScreenHeight) break;  // nothing further lands on the layer
        uint8_t* line = p + row * kScreenWidth;
        const bool rowOn = row >= 0;
        for (int c = 0; c < width; ++c) {
            uint8_t b;
            if (!reader.next(b)) return 0;  // cut short: the rest stays as it was
            const int column = x + c;
            if (rowOn && column >= 0 && column < kScreenWidth) line[column] = b;
        }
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
