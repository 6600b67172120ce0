#include "kit/platform/wav_writer.h"

#include <array>
#include <cstring>

namespace kit::platform {
namespace {

void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

std::array<uint8_t, 44> header(uint32_t samples, uint32_t rate) {
    std::array<uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 36 + samples);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], rate);
    put32(&h[28], rate);  // bytes per second
    put16(&h[32], 1);     // block align
    put16(&h[34], 8);     // bits per sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], samples);
    return h;
}

}  // namespace

WavWriter::~WavWriter() {
    if (file_ == nullptr) return;
    finalize();
    std::fclose(file_);
}

bool WavWriter::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    samples_ = 0;
    finalize();
    return true;
}

void WavWriter::append(const uint8_t* samples, std::size_t n) {
    if (file_ == nullptr || n == 0) return;
    std::fwrite(samples, 1, n, file_);
    samples_ += static_cast<uint32_t>(n);
}

void WavWriter::finalize() {
    if (file_ == nullptr) return;
    const auto h = header(samples_, static_cast<uint32_t>(rate_));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), file_);
    std::fseek(file_, 0, SEEK_END);
    std::fflush(file_);
}

}  // namespace kit::platform
