/*
 * Streams samples to disk behind a header whose sizes are not known until later. open() writes
 * that header with a count of zero, append() adds to the count, and finalize() builds the header
 * again and overwrites it at offset 0. The destructor finalizes before it commits, so the
 * committed header has the last count.
 */
#include "kit/platform/wav_writer.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kit::platform {
namespace {

// Little-endian whatever the host's byte order: 23000 is stored as D8 59 00 00.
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
    // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 plus the data: 1000 samples
    // give 1036.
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
    if (!file_.isOpen()) return;
    finalize();
    if (!file_.commit()) reportError();
}

bool WavWriter::open(const std::string& path) {
    samples_ = 0;
    const auto h = header(0, static_cast<uint32_t>(rate_));
    // In place from the start, so that a run cut short still leaves the
    // samples mixed until its last finalize().
    if (!file_.open(path) || !file_.write(h.data(), h.size()) || !file_.publish()) {
        file_.discard();
        return false;
    }
    return true;
}

void WavWriter::append(const uint8_t* samples, std::size_t n) {
    if (!file_.isOpen() || n == 0) return;
    if (!file_.write(samples, n)) reportError();
    samples_ += static_cast<uint32_t>(n);
}

void WavWriter::finalize() {
    if (!file_.isOpen()) return;
    const auto h = header(samples_, static_cast<uint32_t>(rate_));
    if (!file_.writeAt(0, std::string_view(reinterpret_cast<const char*>(h.data()), h.size())))
        reportError();
}

void WavWriter::reportError() {
    // Only the first failure is printed, since each later append() could fail the same way.
    if (errorShown_) return;
    errorShown_ = true;
    std::fprintf(stderr, "%s: cannot write the audio file: %s\n", file_.path().c_str(),
                 file_.error().c_str());
}

}  // namespace kit::platform
