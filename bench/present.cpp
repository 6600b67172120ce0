// The present path of the window backend, per frame, at 960x720, 1920x1080
// and 3840x2160:
// - BM_PaletteLookup: composeFrame, layer 0 through the palette;
// - BM_SoftwareScale: the one-pass sharp 4:3 scale into memory;
// - BM_PresentSoftware: the software path, palette lookup and scale into the
//   window's surface and its update;
// - BM_PresentRenderer: the renderer path (upload and the two-step scale)
//   on SDL's software renderer, and BM_PresentGpu on the accelerated
//   renderer SDL finds (OpenGL on llvmpipe on a machine without a GPU).
// With DISPLAY set (for example under xvfb-run -s '-screen 0 3840x2160x24')
// the windows are real X windows; without it SDL's offscreen driver is used,
// which measures the CPU side only.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/platform/sdl/presenter.h"

namespace {

enum class Kind { Surface, SoftwareRenderer, Accelerated };

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Window(int w, int h, Kind kind) {
        if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_BORDERLESS);
        if (window == nullptr) return;
        if (kind == Kind::SoftwareRenderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (kind == Kind::Accelerated) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    bool ok(Kind kind) const { return window != nullptr && (kind == Kind::Surface || renderer != nullptr); }
    ~Window() {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void drawTestScreen() {
    kit::kitClose();
    kit::kitInit(4, 0, 0);
    kit::setGraphicsMode();
    uint8_t* screen = kit::layerPixels(0);
    for (int i = 0; i < kit::kLayerBytes; ++i) screen[i] = static_cast<uint8_t>(i * 7 + i / 320);
    kit::showMouse();
}

void BM_PaletteLookup(benchmark::State& state) {
    drawTestScreen();
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    for (auto _ : state) {
        kit::hw::composeFrame(frame, w, h);
        benchmark::DoNotOptimize(frame.data());
    }
    kit::kitClose();
}
BENCHMARK(BM_PaletteLookup)->Unit(benchmark::kMicrosecond);

void BM_SoftwareScale(benchmark::State& state) {
    const SDL_Rect r = kit::platform::pictureRect(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                                  kit::platform::PresentStyle{});
    drawTestScreen();
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    kit::hw::composeFrame(frame, w, h);
    std::vector<uint32_t> out(static_cast<std::size_t>(r.w) * r.h);
    kit::platform::SoftwareScaler scaler;
    for (auto _ : state) {
        scaler.scale(frame.data(), w, h, reinterpret_cast<uint8_t*>(out.data()), r.w * 4, r.w, r.h, false);
        benchmark::DoNotOptimize(out.data());
    }
    kit::kitClose();
}

void present(benchmark::State& state, Kind kind) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Window win(width, height, kind);
    if (!win.ok(kind)) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    drawTestScreen();
    kit::platform::Presenter presenter(win.window, win.renderer, kit::platform::PresentStyle{});
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    for (auto _ : state) {
        kit::hw::composeFrame(frame, w, h);
        presenter.present(frame, w, h);
    }
    if (win.renderer != nullptr) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(win.renderer, &info);
        state.SetLabel(info.name);
    }
    kit::kitClose();
}

void BM_PresentSoftware(benchmark::State& state) { present(state, Kind::Surface); }
void BM_PresentRenderer(benchmark::State& state) { present(state, Kind::SoftwareRenderer); }
void BM_PresentGpu(benchmark::State& state) { present(state, Kind::Accelerated); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({960, 720})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_SoftwareScale)->Apply(sizes);
BENCHMARK(BM_PresentSoftware)->Apply(sizes);
BENCHMARK(BM_PresentRenderer)->Apply(sizes);
BENCHMARK(BM_PresentGpu)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
