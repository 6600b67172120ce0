// Helpers of the platform tests: a backend whose clock and devices the test
// controls, and a fresh temporary directory per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/support/temp_folder.h"

namespace platform_test {

// Retraces advance only through waitTick; what is scheduled for a tick
// happens when the clock reaches it.
class FakeBackend final : public kit::Backend {
public:
    bool mouse = true;
    bool audioDevice = true;
    long ticks = 0;
    long polls = 0;
    int audioOpens = 0;
    bool audioOpen = false;
    int lockDepth = 0;
    // Actions by absolute tick number; those of one tick run in the order they were added. An
    // entry for a tick already reached does not run, since waitTick looks up just the tick it has
    // moved to.
    std::map<long, std::vector<std::function<void()>>> schedule;

    const char* name() const override { return "fake"; }
    bool mousePresent() override { return mouse; }
    void setGraphicsMode(bool) override {}
    void waitTick() override {
        ++ticks;
        auto it = schedule.find(ticks);
        if (it != schedule.end()) {
            // Taken out of the map before running, so an action may itself add to the schedule.
            auto actions = std::move(it->second);
            schedule.erase(it);
            for (auto& a : actions) a();
        }
        if (ticks > 100000) ADD_FAILURE() << "the program waited for ever";
    }
    void poll() override { ++polls; }
    // Seventy ticks make a second: at tick 140 the time is 1002.0.
    double timeOfDay() override { return 1000.0 + ticks / 70.0; }
    bool openAudio(int) override {
        // Counts attempts, refused ones included.
        ++audioOpens;
        audioOpen = audioDevice;
        return audioDevice;
    }
    void closeAudio() override { audioOpen = false; }
    void lockAudio() override { ++lockDepth; }
    void unlockAudio() override { --lockDepth; }
    bool midiAvailable() override { return false; }
    void midiPlay(const uint8_t*, std::size_t) override {}
    void midiStop() override {}
};

// Installs a FakeBackend and starts the kit; closes it afterwards.
class KitTest : public ::testing::Test {
protected:
    FakeBackend* fake = nullptr;

    // The device settings go in before kitInit, so the kit sees them from its start. The kit owns
    // the backend; fake only borrows it and is valid until the backend is replaced or removed.
    void startKit(int layers, int slots, bool mouse = true, bool audio = true) {
        auto b = std::make_unique<FakeBackend>();
        b->mouse = mouse;
        b->audioDevice = audio;
        fake = b.get();
        kit::setBackend(std::move(b));
        ASSERT_EQ(kit::kitInit(layers, slots, 0), 0);
    }
    void TearDown() override {
        // The kit closes its devices through the backend, so this comes before the backend is
        // taken away.
        kit::kitClose();
        kit::setBackend(nullptr);
    }
};

using TempDir = testsupport::TempFolder;

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace platform_test
