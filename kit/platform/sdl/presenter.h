// Shows the composed frame in the window: 320x200 (or the 640x400 text
// screen) stretched to 4:3 as the monitors of the time showed it, sharp and
// even: a nearest-neighbour upscale to whole multiples, then a linear scale
// to the letterboxed 4:3 rectangle.
//
// Two ways to get there. With a GPU renderer the frame is uploaded as a
// texture and the GPU does both scales. Without one (SDL's software renderer,
// or OpenGL on a software rasterizer such as llvmpipe) the same picture is
// made in one pass on the processor, straight into the window's surface:
// every output row is one row of the upscaled frame, or the blend of two at
// the seams between source rows.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit::platform {

struct PresentStyle {
    bool squarePixels = false;  // 8:5 instead of 4:3
    bool integerScale = false;  // whole multiples only, nearest filtering
};

// Where the picture lies in an output of outW x outH pixels.
SDL_Rect pictureRect(int outW, int outH, PresentStyle style);

// Whether the device folder `devDir` ("/dev" on a real system) has a
// graphics device this user may open: a DRM render node (dri/renderD*) or
// NVIDIA's control device. Without one, OpenGL can only draw on the
// processor, and trying it would load a software rasterizer for nothing.
bool graphicsDeviceFound(const std::string& devDir);

// The sharp scale of a width x height frame of 0xAARRGGBB pixels into a
// destW x destH rectangle of 32-bit 0xFFRRGGBB pixels, row pitch `pitch`
// bytes. Kept apart from the window for its tests and benches.
class SoftwareScaler {
public:
    // Output rows first..last-1 were written.
    struct Rows {
        int first;
        int last;
    };
    // With `previous` (the frame the destination already shows, of the same
    // size) only the output rows made from changed source rows are written;
    // the runs of rows written are returned.
    const std::vector<Rows>& scale(const uint32_t* pixels, int width, int height, uint8_t* dest, int pitch,
                                   int destW, int destH, bool nearest, const uint32_t* previous = nullptr);
    // The plain per-pixel loops in place of the SSE2 blocks (the same
    // picture; for comparing the two). Machines without SSE2 always use them.
    void usePortablePath(bool portable) {
        portable_ = portable;
        width_ = 0;
    }

private:
    // Per output column (or row): the two source columns (rows) to blend and
    // the weight of the second, 0..256.
    struct Tap {
        int first;
        int second;
        int weight;
    };
    // A run of output columns: `count` copies of source column `first`, or
    // (with a weight) one blend of `first` and `second`.
    struct Span {
        int first;
        int second;
        int weight;
        int count;
    };
    static void taps(std::vector<Tap>& out, int source, int dest, bool nearest);
    void prepare(int width, int height, int destW, int destH, bool nearest);
    const uint32_t* scaledRow(const uint32_t* pixels, int row);

    int width_ = 0, height_ = 0, destW_ = 0, destH_ = 0;
    bool nearest_ = false;
    bool portable_ = false;
    int acrossPitch_ = 0;  // pixels from one scaled row to the next
    std::vector<Tap> columns_;
    std::vector<Span> spans_;
    std::vector<Tap> rows_;
    // The frame's rows scaled across, made when an output row first needs
    // them in a frame.
    std::vector<uint32_t> across_;
    std::vector<int> acrossFrame_;
    std::vector<uint32_t> blended_;
    std::vector<char> changed_;
    std::vector<Rows> written_;
    int frameNumber_ = 0;
};

enum class PresentPath { Gpu, Software };

class Presenter {
public:
    // A GPU presenter draws through `renderer`; with a null renderer the
    // frame goes into the window's surface.
    Presenter(SDL_Window* window, SDL_Renderer* renderer, PresentStyle style);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    PresentPath path() const { return renderer_ != nullptr ? PresentPath::Gpu : PresentPath::Software; }

    // Uploads and shows one frame of 0xAARRGGBB pixels. `previous`, when
    // given, is the frame shown last, of the same size: the software path
    // then redraws and sends only what changed.
    void present(const std::vector<uint32_t>& pixels, int width, int height,
                 const std::vector<uint32_t>* previous = nullptr);
    // After SDL_RENDER_TARGETS_RESET, a device reset or a new window size.
    void texturesLost();
    // The window was resized or exposed: the next frame redraws all of it.
    void windowChanged() { surface_ = nullptr; }

    // Where the picture lies in the output, in output pixels.
    SDL_Rect pictureRect() const;
    // A window position (window coordinates) as a 320x200 screen position,
    // clamped to the screen.
    void windowToScreen(int wx, int wy, int& x, int& y) const;
    // The window position of the centre of screen pixel (x, y).
    void screenToWindow(int x, int y, int& wx, int& wy) const;

private:
    void outputSize(int& w, int& h) const;
    void ensureTextures(int width, int height, const SDL_Rect& dest);
    void freeTextures();
    void presentGpu(const std::vector<uint32_t>& pixels, int width, int height);
    void presentSoftware(const std::vector<uint32_t>& pixels, int width, int height, const uint32_t* previous);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    PresentStyle style_;
    SDL_Texture* frame_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    int frameW_ = 0, frameH_ = 0;
    int scaledW_ = 0, scaledH_ = 0;
    bool targetsWork_ = true;

    SoftwareScaler scaler_;
    SDL_Surface* surface_ = nullptr;  // the window's, as last seen
    SDL_Surface* converted_ = nullptr;  // for a surface that is not 32-bit RGB
    int surfaceW_ = 0, surfaceH_ = 0;
    std::vector<SDL_Rect> rects_;
};

}  // namespace kit::platform
