// Starting and stopping the kit, and the switch to graphics mode.
#include <new>

#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

bool& startedFlag() { return detail::context().started; }

}  // namespace

int16_t kitInit(int layerCount, int soundSlotCount, int /*extraMemoryKb*/) {
    if (startedFlag()) {
        setKitError(KitError::AlreadyInitialized);
        return 4;
    }
    // There is no processor or expanded-memory check to fail on this
    // platform: memory for the layers and slots is simply allocated, and
    // running out of it is the kit's "not enough memory".
    try {
        detail::resetGraphics(layerCount);
        detail::resetFonts();
        detail::resetInput();
        detail::resetSound(soundSlotCount);
    } catch (const std::bad_alloc&) {
        try {
            detail::resetGraphics(0);
            detail::resetSound(0);
        } catch (const std::bad_alloc&) {
        }
        setKitError(KitError::NotEnoughEms);
        return 3;
    }
    startedFlag() = true;
    return 0;
}

void kitClose() {
    if (startedFlag()) {
        detail::closeSound();
        detail::closeInput();
        closeDatafile();

        auto& g = detail::graphics();
        for (auto& layer : g.layers) std::vector<uint8_t>().swap(layer);
        g.layerCount = 0;
        const bool wasGraphics = g.graphicsMode;
        g.graphicsMode = false;
        if (wasGraphics) {
            // Setting the text mode again starts it empty, with the cursor
            // at the top left: what was printed before graphics mode is gone.
            textClear();
            backend().setGraphicsMode(false);
        }
        startedFlag() = false;
    } else {
        if (detail::keyboardInstalled()) detail::closeInput();
        closeDatafile();
    }
    // The keyboard and the lock keys are given back however far the
    // program got.
    backend().shutdown();
}

bool kitStarted() { return startedFlag(); }

void setGraphicsMode() {
    detail::graphics().graphicsMode = true;
    backend().setGraphicsMode(true);
    if (mouseDetected()) resetMouse();
}

bool graphicsModeOn() { return detail::graphics().graphicsMode; }

}  // namespace kit
