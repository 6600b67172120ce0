// Shows the composed frame in the window: 320x200 (or the 640x400 text
// screen) stretched to 4:3 as the monitors of the time showed it, sharp and
// even: a nearest-neighbour upscale to whole multiples in a target texture,
// then a linear scale to the letterboxed 4:3 rectangle.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace kit::platform {

struct PresentStyle {
    bool squarePixels = false;  // 8:5 instead of 4:3
    bool integerScale = false;  // whole multiples only, nearest filtering
};

class Presenter {
public:
    Presenter(SDL_Renderer* renderer, PresentStyle style);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Uploads and shows one frame of 0xAARRGGBB pixels.
    void present(const std::vector<uint32_t>& pixels, int width, int height);
    // After SDL_RENDER_TARGETS_RESET or a device reset.
    void texturesLost();

    // Where the picture lies in the renderer's output, in output pixels.
    SDL_Rect pictureRect() const;
    // A window position (window coordinates) as a 320x200 screen position,
    // clamped to the screen.
    void windowToScreen(int wx, int wy, int& x, int& y) const;
    // The window position of the centre of screen pixel (x, y).
    void screenToWindow(int x, int y, int& wx, int& wy) const;

private:
    void ensureTextures(int width, int height, const SDL_Rect& dest);
    void freeTextures();

    SDL_Renderer* renderer_;
    PresentStyle style_;
    SDL_Texture* frame_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    int frameW_ = 0, frameH_ = 0;
    int scaledW_ = 0, scaledH_ = 0;
    bool targetsWork_ = true;
};

}  // namespace kit::platform
