// The present path of the window backend, per frame: the palette lookup
// (composeFrame), the upload into the streaming texture and the two-step
// scale to a 960x720 window. Runs without a display on SDL's offscreen
// video driver with the software renderer, so it measures CPU time only.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/platform/sdl/presenter.h"

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Window(int w, int h) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("present", 0, 0, w, h, 0);
        if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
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

void BM_PresentFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Window win(width, height);
    if (win.renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    drawTestScreen();
    kit::platform::Presenter presenter(win.renderer, kit::platform::PresentStyle{});
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    for (auto _ : state) {
        kit::hw::composeFrame(frame, w, h);
        presenter.present(frame, w, h);
    }
    kit::kitClose();
}
BENCHMARK(BM_PresentFrame)->Args({960, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
