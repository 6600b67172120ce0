// Little-endian bytes for what goes between machines and into files: the
// network messages and the replay file. The two keep the widths they have
// always had: a message carries a 16-bit setting in four bytes and a text
// after a four-byte length; a file carries the 16-bit word in two and a
// text (at most 255 characters) after one byte. The reader never reads past
// its bytes: every read says whether the value was there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace game {

enum class ByteForm : uint8_t { Message, File };

class ByteWriter {
public:
    explicit ByteWriter(ByteForm form) : form_(form) {}
    // A message: its type first.
    explicit ByteWriter(uint8_t type) : form_(ByteForm::Message) { bytes.push_back(type); }

    // An unsigned or signed number in its own width.
    template <class T>
    void whole(T v) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        for (std::size_t i = 0; i < sizeof v; ++i)
            bytes.push_back(static_cast<uint8_t>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
    }
    void u8(uint8_t v) { whole(v); }
    void u32(uint32_t v) { whole(v); }
    void u64(uint64_t v) { whole(v); }
    // A 16-bit word: sign-extended to four bytes in a message.
    void i16(int16_t v) {
        if (form_ == ByteForm::Message)
            u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
        else
            whole(v);
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
    }
    // The length, then the characters (a file's text is cut at 255).
    void text(const std::string& s) {
        if (form_ == ByteForm::Message) {
            u32(static_cast<uint32_t>(s.size()));
            raw(s.data(), s.size());
        } else {
            const std::size_t n = std::min<std::size_t>(s.size(), 255);
            u8(static_cast<uint8_t>(n));
            raw(s.data(), n);
        }
    }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    std::vector<uint8_t> bytes;

private:
    ByteForm form_;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size, std::size_t start = 0, ByteForm form = ByteForm::Message)
        : data_(data), size_(size), pos_(start), form_(form) {}
    // A message's fields, after its type.
    explicit ByteReader(const std::vector<uint8_t>& message) : ByteReader(message.data(), message.size(), 1) {}

    template <class T>
    bool whole(T& v) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        if (left() < sizeof v) return false;
        uint64_t x = 0;
        for (std::size_t i = 0; i < sizeof v; ++i) x |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += sizeof v;
        v = static_cast<T>(x);
        return true;
    }
    bool u8(uint8_t& v) { return whole(v); }
    bool u32(uint32_t& v) { return whole(v); }
    bool u64(uint64_t& v) { return whole(v); }
    bool i16(int16_t& v) {
        if (form_ == ByteForm::File) return whole(v);
        uint32_t w = 0;
        if (!u32(w)) return false;
        v = static_cast<int16_t>(static_cast<int32_t>(w));
        return true;
    }
    // 0 or 1; anything else is damage.
    bool flag(bool& v) {
        uint8_t x = 0;
        if (!u8(x) || x > 1) return false;
        v = x == 1;
        return true;
    }
    bool f32(float& f) {
        uint32_t bits = 0;
        if (!u32(bits)) return false;
        std::memcpy(&f, &bits, sizeof f);
        return true;
    }
    bool f64(double& d) {
        uint64_t bits = 0;
        if (!u64(bits)) return false;
        std::memcpy(&d, &bits, sizeof d);
        return true;
    }
    // A text of at most `maxLength` characters: a longer length is refused
    // before anything is allocated for it.
    bool text(std::string& s, std::size_t maxLength = 4096) {
        uint32_t n = 0;
        if (form_ == ByteForm::File) {
            uint8_t shortLength = 0;
            if (!u8(shortLength)) return false;
            n = shortLength;
        } else if (!u32(n)) {
            return false;
        }
        if (n > maxLength || n > left()) return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    bool raw(void* p, std::size_t n) {
        if (left() < n) return false;
        std::memcpy(p, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t left() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
    ByteForm form_;
};

}  // namespace game
