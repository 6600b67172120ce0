#include "kit/platform/sdl/presenter.h"

#include <algorithm>
#include <cstring>

namespace kit::platform {

Presenter::Presenter(SDL_Renderer* renderer, PresentStyle style) : renderer_(renderer), style_(style) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0)
        targetsWork_ = false;
}

Presenter::~Presenter() { freeTextures(); }

void Presenter::freeTextures() {
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    frame_ = scaled_ = nullptr;
    frameW_ = frameH_ = scaledW_ = scaledH_ = 0;
}

void Presenter::texturesLost() { freeTextures(); }

SDL_Rect Presenter::pictureRect() const {
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
        outW = 960;
        outH = 720;
    }
    // The picture is 320 wide and 240 (4:3) or 200 (square pixels) high in
    // units of screen pixels.
    const int unitW = 320;
    const int unitH = style_.squarePixels ? 200 : 240;
    SDL_Rect r{};
    if (style_.integerScale) {
        const int k = std::min(outW / unitW, outH / unitH);
        if (k >= 1) {
            r.w = unitW * k;
            r.h = unitH * k;
        }
    }
    if (r.w == 0) {
        if (static_cast<long long>(outW) * unitH <= static_cast<long long>(outH) * unitW) {
            r.w = outW;
            r.h = static_cast<int>(static_cast<long long>(outW) * unitH / unitW);
        } else {
            r.h = outH;
            r.w = static_cast<int>(static_cast<long long>(outH) * unitW / unitH);
        }
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

void Presenter::windowToScreen(int wx, int wy, int& x, int& y) const {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (window != nullptr) SDL_GetWindowSize(window, &winW, &winH);
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const double ox = static_cast<double>(wx) * outW / std::max(winW, 1);
    const double oy = static_cast<double>(wy) * outH / std::max(winH, 1);
    const SDL_Rect r = pictureRect();
    const double fx = (ox - r.x) * 320.0 / std::max(r.w, 1);
    const double fy = (oy - r.y) * 200.0 / std::max(r.h, 1);
    x = std::clamp(static_cast<int>(fx < 0 ? -1 : fx), 0, 319);
    y = std::clamp(static_cast<int>(fy < 0 ? -1 : fy), 0, 199);
}

void Presenter::screenToWindow(int x, int y, int& wx, int& wy) const {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (window != nullptr) SDL_GetWindowSize(window, &winW, &winH);
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect r = pictureRect();
    const double ox = r.x + (x + 0.5) * r.w / 320.0;
    const double oy = r.y + (y + 0.5) * r.h / 200.0;
    wx = static_cast<int>(ox * winW / std::max(outW, 1));
    wy = static_cast<int>(oy * winH / std::max(outH, 1));
}

void Presenter::ensureTextures(int width, int height, const SDL_Rect& dest) {
    if (frame_ == nullptr || frameW_ != width || frameH_ != height) {
        if (frame_ != nullptr) SDL_DestroyTexture(frame_);
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
        frameW_ = width;
        frameH_ = height;
        if (frame_ != nullptr) SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    }
    if (!targetsWork_ || style_.integerScale) return;
    // Whole multiples at least as large as the picture on each axis.
    const int mx = std::clamp((dest.w + width - 1) / width, 1, 16);
    const int my = std::clamp((dest.h + height - 1) / height, 1, 16);
    const int w = width * mx, h = height * my;
    if (scaled_ == nullptr || scaledW_ != w || scaledH_ != h) {
        if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        scaledW_ = w;
        scaledH_ = h;
        if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
}

void Presenter::present(const std::vector<uint32_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return;
    const SDL_Rect dest = pictureRect();
    ensureTextures(width, height, dest);
    if (frame_ == nullptr) return;

    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_, nullptr, &texels, &pitch) == 0) {
        auto* dst = static_cast<uint8_t*>(texels);
        if (pitch == width * 4) {
            std::memcpy(dst, pixels.data(), pixels.size() * 4);
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(dst + static_cast<std::size_t>(y) * pitch, &pixels[static_cast<std::size_t>(y) * width],
                            static_cast<std::size_t>(width) * 4);
        }
        SDL_UnlockTexture(frame_);
    }

    bool twoStep = scaled_ != nullptr && !style_.integerScale;
    if (twoStep) {
        if (SDL_SetRenderTarget(renderer_, scaled_) != 0 || SDL_RenderCopy(renderer_, frame_, nullptr, nullptr) != 0)
            twoStep = false;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, twoStep ? scaled_ : frame_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

}  // namespace kit::platform
