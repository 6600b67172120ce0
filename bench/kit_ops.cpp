// The kit's hot drawing and unpacking operations, next to a plain memcpy of
// one layer as the yardstick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/datafile_writer.h"
#include "kit/kit.h"
#include "kit/kit_state.h"
#include "kit/platform/png_writer.h"

namespace {

// Starts the kit once per process, since the static's initializer runs only on the first call. The
// benchmarks that go through the kit's layers, palette or datafile call this before anything else,
// so any of them can run alone or repeatedly. They then share one set of layers and one put mode,
// and what one leaves behind is there for the next.
void ensureKit() {
    static const bool started = [] {
        kit::kitInit(4, 0, 0);
        return true;
    }();
    (void)started;
}

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<uint8_t> from(kit::kLayerBytes, 7);
    std::vector<uint8_t> to(kit::kLayerBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Nothing reads the copy, so without this and the clobber below the compiler could drop
        // the work being timed.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kit::kLayerBytes);
}
BENCHMARK(BM_Memcpy64000);

void BM_CopyLayer(benchmark::State& state) {
    ensureKit();
    kit::fillBox(3, 0, 0, 319, 199, 7);
    for (auto _ : state) {
        kit::copyLayer(3, 0);
        benchmark::DoNotOptimize(kit::layerPixels(0));
        benchmark::ClobberMemory();
    }
    // Counted in the same unit as the plain memcpy, so the two throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kit::kLayerBytes);
}
BENCHMARK(BM_CopyLayer);

// A screen dump (--dump) of a screen with a battle's look: a plain ground,
// blocks of objects, a HUD line of text; composing the RGB picture included.
void BM_PngDump(benchmark::State& state) {
    ensureKit();
    kit::setGraphicsMode();
    kit::fillBox(0, 0, 0, 319, 199, 15);
    // Block 10 lands at (230, 50) with colour 102. At most x is 299 and y 159, so blocks end by
    // column 318 and row 178, above the HUD bar at row 181.
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 53) % 300, y = (i * 37) % 160;
        kit::fillBox(0, x, y, x + 19, y + 19, static_cast<uint8_t>(32 + (i * 7) % 200));
        kit::fillBox(0, x + 5, y + 5, x + 9, y + 14, static_cast<uint8_t>(16 + i % 16));
    }
    kit::fillBox(0, 0, 181, 319, 199, 0);
    kit::printText(0, "PLAYER 1   NUKE MEGANUKE   TIME   PLAYER 2", kit::kCentreX, 185, 15);
    // The process id keeps two runs at the same time from writing to one file.
    const std::string file = "/tmp/brova-bench-dump-" + std::to_string(getpid()) + ".png";
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    for (auto _ : state) {
        kit::hw::composeFrame(frame, w, h);
        if (!kit::platform::writePng(file, frame, w, h)) {
            state.SkipWithError("cannot write the dump");
            // The loop has to be left after an error; the file is still removed below.
            break;
        }
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_PngDump)->Unit(benchmark::kMicrosecond);

// Cuts the sprite out of layer 4 and puts it on layer 3. The four 4x4 corners, 64 of its 400
// pixels, are colour 0; the body's 1 + (x + y) % 40 is never 0.
void putSprite20(benchmark::State& state, bool transparent) {
    ensureKit();
    // A tank-like sprite: a solid body with colour-0 corners.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            kit::layerPixels(4)[y * kit::kScreenWidth + x] =
                static_cast<uint8_t>((x < 4 || x > 15) && (y < 4 || y > 15) ? 0 : 1 + (x + y) % 40);
    kit::SpriteBuffer sprite;
    kit::getSprite(4, 0, 0, 19, 19, sprite);
    if (transparent)
        kit::setTransparentPut();
    else
        kit::setSolidPut();
    int x = 0;
    for (auto _ : state) {
        kit::putSprite(3, x, 90, sprite);
        // Steps through all 300 positions (294 is followed by 1), so the alignment varies while
        // the sprite's last column stays at 318 or less.
        x = (x + 7) % 300;
        benchmark::ClobberMemory();
    }
    // The put mode is kit-wide, so the solid run must not leave it changed for later drawing.
    kit::setTransparentPut();
}

void BM_PutSprite20Solid(benchmark::State& state) { putSprite20(state, false); }
void BM_PutSprite20Transparent(benchmark::State& state) { putSprite20(state, true); }
BENCHMARK(BM_PutSprite20Solid);
BENCHMARK(BM_PutSprite20Transparent);

// The 20 rows of the same sprite through the block path and the portable
// one (what machines without SSE2 use).
void putRows20(benchmark::State& state, bool transparent, bool portable) {
    // Plain buffers instead of kit layers, so this needs no started kit.
    std::vector<uint8_t> sprite(400), layer(kit::kLayerBytes, 5);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            sprite[y * 20 + x] = static_cast<uint8_t>((x < 4 || x > 15) && (y < 4 || y > 15) ? 0 : 1 + (x + y) % 40);
    int x = 0;
    for (auto _ : state) {
        for (int r = 0; r < 20; ++r) {
            uint8_t* dst = &layer[(90 + r) * kit::kScreenWidth + x];
            if (portable)
                kit::detail::putRowScalar(dst, &sprite[r * 20], 20, transparent);
            else
                kit::detail::putRow(dst, &sprite[r * 20], 20, transparent);
        }
        x = (x + 7) % 300;
        benchmark::ClobberMemory();
    }
}
void BM_PutRows20Transparent(benchmark::State& state) { putRows20(state, true, false); }
void BM_PutRows20TransparentPortable(benchmark::State& state) { putRows20(state, true, true); }
void BM_PutRows20Solid(benchmark::State& state) { putRows20(state, false, false); }
void BM_PutRows20SolidPortable(benchmark::State& state) { putRows20(state, false, true); }
BENCHMARK(BM_PutRows20Transparent);
BENCHMARK(BM_PutRows20TransparentPortable);
BENCHMARK(BM_PutRows20Solid);
BENCHMARK(BM_PutRows20SolidPortable);

void BM_PrintText30(benchmark::State& state) {
    ensureKit();
    const std::string text = "PLAYER ONE WINS THE ROUND: 10!";  // 30 characters
    for (auto _ : state) {
        kit::printText(3, text, kit::kCentreX, 100, 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrintText30);

void BM_UnpackImage320x200(benchmark::State& state) {
    ensureKit();
    // A picture with long runs and busy stretches, like a menu screen.
    std::vector<uint8_t> pixels(kit::kLayerBytes);
    // The top half is bands 40 pixels wide: x 85 gives 32. Below, neighbours differ by 7 modulo
    // 256, so no two adjacent pixels in a row match.
    for (int i = 0; i < kit::kLayerBytes; ++i) {
        const int x = i % 320;
        const int y = i / 320;
        pixels[static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(y < 100 ? (x / 40) * 16 : (x * 7 + y * 13) % 256);
    }
    // A writable array, because mkstemp replaces the X's in place.
    char path[] = "/tmp/bench-kit-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create a temp file");
        return;
    }
    // Only the unique name is needed; the datafile is written and opened by path.
    close(fd);
    if (!kit::writeDatafile(path, {kit::imagePacket(320, 200, pixels)}, "PYXIE") ||
        kit::openDatafile(path, "PYXIE") != 0) {
        std::remove(path);
        state.SkipWithError("cannot write the datafile");
        return;
    }
    // The datafile stays open throughout, so opening it is not timed.
    for (auto _ : state) {
        if (kit::unpackImageToLayer(0, 1, 0, 0) != 0) state.SkipWithError("unpack failed");
        benchmark::ClobberMemory();
    }
    kit::closeDatafile();
    std::remove(path);
    // Counts decoded pixels, not the packed size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kit::kLayerBytes);
}
BENCHMARK(BM_UnpackImage320x200)->Unit(benchmark::kMicrosecond);

void BM_NearestColour(benchmark::State& state) {
    ensureKit();
    int i = 0;
    for (auto _ : state) {
        // Walks the components like digits in base 64, each within 0..63: i = 4163 gives (3, 1,
        // 1). Colours repeat only after 262144 calls.
        benchmark::DoNotOptimize(kit::nearestColour(i % 64, (i / 64) % 64, (i / 4096) % 64));
        ++i;
    }
}
BENCHMARK(BM_NearestColour);

}  // namespace

// A benchmark function may be called several times while the iteration count is settled, so the
// setup before each loop must bear repeating.
BENCHMARK_MAIN();
