#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

// Used until a program installs a real backend: a virtual retrace clock and
// no devices beyond a mouse and a silent audio output. Unit tests of the
// kit's drawing and mixing run on it.
class NullBackend final : public Backend {
public:
    const char* name() const override { return "null"; }
    bool mousePresent() override { return true; }
    void setGraphicsMode(bool) override {}
    void waitTick() override { ++ticks_; }
    void poll() override {}
    double timeOfDay() override { return 43200.0 + static_cast<double>(ticks_) / 70.0; }
    bool openAudio(int) override { return true; }
    void closeAudio() override {}
    bool midiAvailable() override { return false; }
    void midiPlay(const uint8_t*, std::size_t) override {}
    void midiStop() override {}

private:
    unsigned long ticks_ = 0;
};

std::unique_ptr<Backend>& slot() { return detail::context().backend; }

}  // namespace

void setBackend(std::unique_ptr<Backend> b) { slot() = std::move(b); }

Backend& backend() {
    if (!slot()) slot() = std::make_unique<NullBackend>();
    return *slot();
}

bool hasBackend() { return slot() != nullptr; }

}  // namespace kit
