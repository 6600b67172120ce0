// Little-endian bytes for what goes between machines and into files: the
// network messages (and, later, the replay codec). The reader never reads
// past its bytes: every read says whether the value was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game {

class ByteWriter {
public:
    ByteWriter() = default;
    // A message: its type first.
    explicit ByteWriter(uint8_t type) { bytes.push_back(type); }
    void u8(uint8_t v) { bytes.push_back(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Four bytes, sign-extended: the wire's width for the settings' numbers.
    void i16(int16_t v) { u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
    // The length in four bytes, then the characters.
    void text(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size, std::size_t start = 0)
        : data_(data), size_(size), pos_(start) {}
    // A message's fields, after its type.
    explicit ByteReader(const std::vector<uint8_t>& message) : ByteReader(message.data(), message.size(), 1) {}

    bool u8(uint8_t& v) {
        if (left() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
        return true;
    }
    bool u64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi)) return false;
        v = lo | (static_cast<uint64_t>(hi) << 32);
        return true;
    }
    bool i16(int16_t& v) {
        uint32_t w = 0;
        if (!u32(w)) return false;
        v = static_cast<int16_t>(static_cast<int32_t>(w));
        return true;
    }
    // A text of at most `maxLength` characters: a longer length is refused
    // before anything is allocated for it.
    bool text(std::string& s, std::size_t maxLength = 4096) {
        uint32_t n = 0;
        if (!u32(n) || n > maxLength || n > left()) return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    std::size_t left() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
};

}  // namespace game
