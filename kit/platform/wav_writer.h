// The --audio-out file: 8-bit unsigned mono PCM in the canonical 44-byte
// layout. The header is brought up to date by finalize(), which may be
// called any number of times; samples appended afterwards are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "safefile/safefile.h"

namespace kit::platform {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    bool open(const std::string& path);
    bool isOpen() const { return file_.isOpen(); }
    // Why open() failed.
    const std::string& error() const { return file_.error(); }
    void setRate(int rate) { rate_ = rate; }
    void append(const uint8_t* samples, std::size_t n);
    void finalize();
    uint32_t samples() const { return samples_; }

private:
    void reportError();

    safefile::Writer file_;
    bool errorShown_ = false;
    uint32_t samples_ = 0;
    int rate_ = 23000;
};

}  // namespace kit::platform
