// Shared helpers of the kit's tests: a started kit on a counting backend
// and a fresh temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_backend.h"

namespace kit::test {

// Counts retraces and records the hardware palette as each one shows it.
class CountingBackend final : public testsupport::TestBackend {
public:
    explicit CountingBackend(long& ticks, std::vector<Palette>* shown = nullptr)
        : TestBackend(Options{"counting", false, 0}) {
        onRetrace = [&ticks, shown] {
            ++ticks;
            if (shown) shown->push_back(hw::palette());
        };
    }
};

using TempDir = testsupport::TempFolder;

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A started kit with four off-screen layers and no sound slots.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setBackend(std::make_unique<CountingBackend>(ticks_, &shown_));
        ASSERT_EQ(kitInit(4, 0, 0), 0);
    }
    void TearDown() override {
        kitClose();
        setBackend(nullptr);
    }
    uint8_t pixel(int layer, int x, int y) { return layerPixels(layer)[y * kScreenWidth + x]; }
    // Number of pixels of `layer` that are not 0.
    int inked(int layer) {
        int n = 0;
        const uint8_t* p = layerPixels(layer);
        for (int i = 0; i < kLayerBytes; ++i) n += p[i] != 0;
        return n;
    }

    long ticks_ = 0;
    std::vector<Palette> shown_;
};

}  // namespace kit::test
