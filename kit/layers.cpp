// The layers: the screen (layer 0) and the off-screen canvases, and the
// retrace wait that paces everything drawn on them.
#include <cstring>

#include "kit/backend.h"
#include "kit/kit_state.h"

namespace kit {
namespace detail {

void resetGraphics(int layerCount) {
    auto& g = graphics();
    if (layerCount < 0) layerCount = 0;
    if (layerCount > kMaxLayers) layerCount = kMaxLayers;
    g.layerCount = layerCount;
    for (int i = 0; i <= kMaxLayers; ++i) {
        if (i <= layerCount)
            g.layers[i].assign(kLayerBytes, 0);
        else
            std::vector<uint8_t>().swap(g.layers[i]);
    }
    g.hardware = startPalette();
    g.graphicsMode = false;
    g.transparentPut = true;
    g.clipX1 = 0;
    g.clipY1 = 0;
    g.clipX2 = kScreenWidth - 1;
    g.clipY2 = kScreenHeight - 1;
}

}  // namespace detail

void setScreenDrawn(bool drawn) { detail::graphics().screenDrawn = drawn; }

ClipRect clipRect() {
    const auto& g = detail::graphics();
    return {g.clipX1, g.clipY1, g.clipX2, g.clipY2};
}

void setClipRect(const ClipRect& clip) {
    auto& g = detail::graphics();
    g.clipX1 = clip.x1;
    g.clipY1 = clip.y1;
    g.clipX2 = clip.x2;
    g.clipY2 = clip.y2;
}

uint8_t* layerPixels(int layer) { return detail::layerData(layer); }

void clearLayer(int layer) {
    if (uint8_t* p = layerPixels(layer)) std::memset(p, 0, kLayerBytes);
}

void copyLayer(int source, int destination) {
    if (source == destination) return;
    const uint8_t* from = layerPixels(source);
    uint8_t* to = layerPixels(destination);
    if (!from || !to) return;
    std::memcpy(to, from, kLayerBytes);
    if (destination == 0) backend().screenCopied();
}

void waitRetrace(int count) {
    // The count is a 16-bit number of retraces; 0 stands for 65536.
    long n = static_cast<uint16_t>(count);
    if (n == 0) n = 65536;
    for (long i = 0; i < n; ++i) hw::waitTick();
}

namespace hw {

const uint8_t* screen() {
    // Before kitInit (and after kitClose) a backend still gets a black screen.
    static const std::vector<uint8_t> blank(kLayerBytes, 0);
    const uint8_t* p = layerPixels(0);
    return p ? p : blank.data();
}

const Palette& palette() { return detail::graphics().hardware; }

bool graphicsMode() { return detail::graphics().graphicsMode; }

}  // namespace hw
}  // namespace kit
