/*
 * Puts a 32-bit picture into a window, either through an SDL renderer or, without one, by scaling
 * it in software into the window's surface. Both ways enlarge by whole multiples with hard pixel
 * edges and then shrink smoothly to the final size, unless integer scaling asks for plain nearest
 * sampling. pictureRect() decides where the picture lies, and the pointer conversions use the same
 * rectangle, so clicks match what is drawn. The software way keeps its scaling tables between
 * frames and can redraw just the rows that differ from the previous picture.
 */
#include "kit/platform/sdl/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit::platform {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// a + (b - a) * weight / 256 in each colour channel, rounded down.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    // The weight runs from 0 (all a) to 256 (all b). Red and blue share one multiplication because
    // each product is at most 255 * 256, which fits the 16 bits between them. Channels 100 and 200
    // at weight 64 give (100 * 192 + 200 * 64) / 256 = 125.
    const uint32_t keep = 256 - weight;
    const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return kOpaque | rb | g;
}

#if defined(__SSE2__)
// blend() on four pixels at once: each channel widened to 16 bits, where
// a * keep + b * weight stays below 65536.
inline __m128i blend4(__m128i a, __m128i b, __m128i keep, __m128i weight) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), keep),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), weight)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), keep),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), weight)),
                                      8);
    // After the shift each channel is at most 255, so packing never saturates and the colours
    // equal those of blend(). Alpha is then forced to opaque, as there.
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(kOpaque)));
}

// Loads and stores are unaligned, so rows may start anywhere. Ten pixels take two blocks of four
// and two single blends, and nothing is written past count.
void blendRow(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, uint32_t weight) {
    const __m128i keep16 = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i weight16 = _mm_set1_epi16(static_cast<short>(weight));
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), blend4(pa, pb, keep16, weight16));
    }
    for (; x < count; ++x) out[x] = blend(a[x], b[x], weight);
}
#endif

}  // namespace

// On Linux this looks for a device node the process may both read and write; a node that exists
// without those rights doesn't count.
bool graphicsDeviceFound(const std::string& devDir) {
#if defined(__linux__)
    auto usable = [](const std::filesystem::path& p) { return access(p.c_str(), R_OK | W_OK) == 0; };
    if (usable(std::filesystem::path(devDir) / "nvidiactl")) return true;
    // With the error code a missing or unreadable directory ends the search with false instead of
    // throwing.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(std::filesystem::path(devDir) / "dri", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0 && usable(it->path())) return true;
    return false;
#else
    // Elsewhere no cheap look tells; OpenGL itself is asked.
    (void)devDir;
    return true;
#endif
}

SDL_Rect pictureRect(int outW, int outH, PresentStyle style) {
    // An output without a size is treated as 960 by 720, so callers still get a usable rectangle.
    if (outW <= 0 || outH <= 0) {
        outW = 960;
        outH = 720;
    }
    // The picture is 320 wide and 240 (4:3) or 200 (square pixels) high in
    // units of screen pixels.
    const int unitW = 320;
    const int unitH = style.squarePixels ? 200 : 240;
    SDL_Rect r{};
    if (style.integerScale) {
        // The smaller multiple wins so that both sides fit: 1000 by 700 with 4:3 units gives
        // min(3, 2) = 2, a picture of 640 by 480. When not even one multiple fits, the width stays
        // 0 and the fitting below takes over.
        const int k = std::min(outW / unitW, outH / unitH);
        if (k >= 1) {
            r.w = unitW * k;
            r.h = unitH * k;
        }
    }
    if (r.w == 0) {
        // Cross-multiplying compares the shapes without rounding. For 1920 by 1080 at 4:3, 460800
        // exceeds 345600, so height is the limit: the picture is 1440 by 1080 and starts at x =
        // 240.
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

void SoftwareScaler::taps(std::vector<Tap>& out, int source, int dest, bool nearest) {
    out.resize(static_cast<std::size_t>(dest));
    if (nearest) {
        for (int i = 0; i < dest; ++i) {
            // Samples at the centre of output pixel i. Going from 320 to 640, outputs 0 and 1 take
            // source 0 and output 2 takes source 1.
            const int s = std::min(static_cast<int>((2LL * i + 1) * source / (2LL * dest)), source - 1);
            out[static_cast<std::size_t>(i)] = {s, s, 0};
        }
        return;
    }
    // Nearest up to the whole multiple at least as large as the output, then
    // linear down to the output: output pixel i samples the upscaled image at
    // (i + 0.5) * upscaled / dest - 0.5.
    const int multiple = std::clamp((dest + source - 1) / source, 1, 16);
    const long long up = static_cast<long long>(source) * multiple;
    for (int i = 0; i < dest; ++i) {
        const double u = (i + 0.5) * static_cast<double>(up) / dest - 0.5;
        long long u0 = static_cast<long long>(std::floor(u));
        double frac = u - static_cast<double>(u0);
        // Positions fall below zero only when the cap of 16 leaves the enlarged image smaller than
        // the output; the edge pixel is then repeated.
        if (u0 < 0) {
            u0 = 0;
            frac = 0.0;
        }
        const long long u1 = std::min(u0 + 1, up - 1);
        const int a = static_cast<int>(std::min(u0, up - 1) / multiple);
        const int b = static_cast<int>(u1 / multiple);
        // Two neighbours from the same source pixel need no blending, which keeps pixel interiors
        // sharp. The weight can round up to 256, which blend() takes as all of b.
        const int weight = a == b ? 0 : static_cast<int>(std::lround(frac * 256.0));
        out[static_cast<std::size_t>(i)] = weight == 0 ? Tap{a, a, 0} : Tap{a, b, weight};
    }
}

void SoftwareScaler::prepare(int width, int height, int destW, int destH, bool nearest) {
    // The tables depend only on the sizes and the mode, so they are rebuilt only when one of these
    // changes.
    if (width == width_ && height == height_ && destW == destW_ && destH == destH_ && nearest == nearest_) return;
    width_ = width;
    height_ = height;
    destW_ = destW;
    destH_ = destH;
    nearest_ = nearest;
    taps(columns_, width, destW, nearest);
    taps(rows_, height, destH, nearest);
    spans_.clear();
    // Neighbouring output pixels that copy the same source pixel become one span, while each
    // blended pixel stays a span of its own. From 320 to 960 every source pixel becomes a run of
    // 3.
    for (const Tap& t : columns_) {
        if (t.weight == 0 && !spans_.empty() && spans_.back().weight == 0 && spans_.back().first == t.first)
            ++spans_.back().count;
        else
            spans_.push_back({t.first, t.second, t.weight, 1});
    }
    // Room after each row for the block that ends a run.
    acrossPitch_ = destW + 4;
    across_.assign(static_cast<std::size_t>(height) * acrossPitch_, 0);
    // The -1 marks every row as not yet scaled, so nothing is reused from the old sizes.
    acrossFrame_.assign(static_cast<std::size_t>(height), -1);
    blended_.assign(static_cast<std::size_t>(destW), 0);
}

// Stretches one source row to the output width, at most once per frame: the frame number stored
// with the row tells whether it is already done. Each source row has its own place in across_, so
// scale() can hold two results at the same time.
const uint32_t* SoftwareScaler::scaledRow(const uint32_t* pixels, int row) {
    uint32_t* out = &across_[static_cast<std::size_t>(row) * acrossPitch_];
    if (acrossFrame_[static_cast<std::size_t>(row)] == frameNumber_) return out;
    acrossFrame_[static_cast<std::size_t>(row)] = frameNumber_;
    const uint32_t* src = pixels + static_cast<std::size_t>(row) * width_;
#if defined(__SSE2__)
    if (!portable_) {
        // A run is put four pixels at a time; the last block may reach up to
        // three pixels past it, which the next span (or the row's spare
        // room) takes.
        uint32_t* at = out;
        // Spans must go from left to right, because each one overwrites what the run before it
        // spilled. A run of 5 stores 8 pixels, and the extra 3 are covered by what follows.
        for (const Span& span : spans_) {
            if (span.weight == 0) {
                const __m128i v = _mm_set1_epi32(static_cast<int>(src[span.first] | kOpaque));
                for (int k = 0; k < span.count; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), v);
            } else {
                *at = blend(src[span.first], src[span.second], static_cast<uint32_t>(span.weight));
            }
            at += span.count;
        }
        return out;
    }
#endif
    const Tap* tap = columns_.data();
    for (int x = 0; x < destW_; ++x) {
        const Tap& t = tap[x];
        out[x] = t.weight == 0 ? (src[t.first] | kOpaque)
                               : blend(src[t.first], src[t.second], static_cast<uint32_t>(t.weight));
    }
    return out;
}

// Returns the runs of output rows written, in a list that the next call reuses. When previous is
// given, it must have the same dimensions as pixels, and dest must still hold its scaled image,
// since rows that didn't change are left as they are.
const std::vector<SoftwareScaler::Rows>& SoftwareScaler::scale(const uint32_t* pixels, int width, int height,
                                                              uint8_t* dest, int pitch, int destW, int destH,
                                                              bool nearest, const uint32_t* previous) {
    written_.clear();
    if (width <= 0 || height <= 0 || destW <= 0 || destH <= 0) return written_;
    prepare(width, height, destW, destH, nearest);
    ++frameNumber_;
    // Without a previous picture every source row counts as changed and the whole output is drawn.
    changed_.assign(static_cast<std::size_t>(height), 1);
    if (previous != nullptr) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        for (int r = 0; r < height; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * width;
            changed_[static_cast<std::size_t>(r)] = std::memcmp(pixels + at, previous + at, rowBytes) != 0;
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(destW) * 4;
    for (int y = 0; y < destH; ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        // An output row can be skipped only if both source rows it mixes are unchanged.
        if (!changed_[static_cast<std::size_t>(t.first)] && !changed_[static_cast<std::size_t>(t.second)]) continue;
        // last is one past the run, so adjoining rows extend it: rows 4, 5, 6 and 9 give the runs
        // 4 to 7 and 9 to 10.
        if (!written_.empty() && written_.back().last == y)
            written_.back().last = y + 1;
        else
            written_.push_back({y, y + 1});
        uint8_t* out = dest + static_cast<std::ptrdiff_t>(y) * pitch;
        if (t.weight == 0) {
            std::memcpy(out, scaledRow(pixels, t.first), rowBytes);
            continue;
        }
        const uint32_t* a = scaledRow(pixels, t.first);
        const uint32_t* b = scaledRow(pixels, t.second);
        const auto w = static_cast<uint32_t>(t.weight);
#if defined(__SSE2__)
        if (!portable_) {
            blendRow(reinterpret_cast<uint32_t*>(out), a, b, destW, w);
            continue;
        }
#endif
        for (int x = 0; x < destW; ++x) blended_[static_cast<std::size_t>(x)] = blend(a[x], b[x], w);
        std::memcpy(out, blended_.data(), rowBytes);
    }
    return written_;
}

Presenter::Presenter(SDL_Window* window, SDL_Renderer* renderer, PresentStyle style)
    : window_(window), renderer_(renderer), style_(style) {
    SDL_RendererInfo info{};
    // Without render targets the intermediate texture can't be drawn to, so ensureTextures()
    // doesn't make one and the picture is scaled in a single step.
    if (renderer_ != nullptr &&
        (SDL_GetRendererInfo(renderer_, &info) != 0 || (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0))
        targetsWork_ = false;
}

// The window and renderer are not freed here. SDL destroys a renderer's textures along with it, so
// the presenter has to go before the renderer does.
Presenter::~Presenter() {
    freeTextures();
    if (converted_ != nullptr) SDL_FreeSurface(converted_);
}

void Presenter::freeTextures() {
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    // Null pointers and zero sizes make ensureTextures() create both textures anew at the next
    // frame.
    frame_ = scaled_ = nullptr;
    frameW_ = frameH_ = scaledW_ = scaledH_ = 0;
}

void Presenter::texturesLost() {
    freeTextures();
    // The window's surface is asked for again and cleared.
    surface_ = nullptr;
}

void Presenter::outputSize(int& w, int& h) const {
    w = h = 0;
    if (renderer_ != nullptr) {
        // A failed query reports 0 by 0, which pictureRect() replaces with its default size.
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) w = h = 0;
    } else if (window_ != nullptr) {
        SDL_GetWindowSizeInPixels(window_, &w, &h);
    }
}

SDL_Rect Presenter::pictureRect() const {
    int outW = 0, outH = 0;
    outputSize(outW, outH);
    return platform::pictureRect(outW, outH, style_);
}

// Goes from window units to output pixels, which differ on high-density displays, and from there
// to the 320 by 200 screen. In a 960 by 720 window with a 1920 by 1440 output, (480, 360) becomes
// (960, 720) and then (160, 100).
void Presenter::windowToScreen(int wx, int wy, int& x, int& y) const {
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (window_ != nullptr) SDL_GetWindowSize(window_, &winW, &winH);
    outputSize(outW, outH);
    const double ox = static_cast<double>(wx) * outW / std::max(winW, 1);
    const double oy = static_cast<double>(wy) * outH / std::max(winH, 1);
    const SDL_Rect r = pictureRect();
    const double fx = (ox - r.x) * 320.0 / std::max(r.w, 1);
    const double fy = (oy - r.y) * 200.0 / std::max(r.h, 1);
    // Points on the black borders are moved to the nearest screen edge, so the result is always a
    // valid position.
    x = std::clamp(static_cast<int>(fx < 0 ? -1 : fx), 0, 319);
    y = std::clamp(static_cast<int>(fy < 0 ? -1 : fy), 0, 199);
}

void Presenter::screenToWindow(int x, int y, int& wx, int& wy) const {
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (window_ != nullptr) SDL_GetWindowSize(window_, &winW, &winH);
    outputSize(outW, outH);
    const SDL_Rect r = pictureRect();
    // Aiming at the middle of the screen pixel keeps rounding from slipping into its neighbour.
    // With the sizes above, x = 160 gives output 963 and window 481, which windowToScreen() turns
    // back into 160.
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
        // Nearest sampling keeps pixel edges hard while the frame is enlarged by a whole multiple.
        if (frame_ != nullptr) SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    }
    // Integer scaling draws straight from the frame texture and needs no intermediate one.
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

void Presenter::present(const std::vector<uint32_t>& pixels, int width, int height,
                        const std::vector<uint32_t>* previous) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return;
    // A previous picture of another size can't be compared row by row, so it is dropped and
    // everything is redrawn. The renderer path doesn't use it at all.
    if (previous != nullptr && previous->size() != pixels.size()) previous = nullptr;
    if (renderer_ != nullptr)
        presentGpu(pixels, width, height);
    else
        presentSoftware(pixels, width, height, previous != nullptr ? previous->data() : nullptr);
}

void Presenter::presentGpu(const std::vector<uint32_t>& pixels, int width, int height) {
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
        // If either call fails, the frame texture is drawn directly instead. The target is reset
        // in both cases, as the clear and the final copy must go to the window.
        if (SDL_SetRenderTarget(renderer_, scaled_) != 0 || SDL_RenderCopy(renderer_, frame_, nullptr, nullptr) != 0)
            twoStep = false;
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The whole output is cleared every frame, because SDL doesn't promise that the back buffer
    // keeps its contents after a present; this also paints the borders.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, twoStep ? scaled_ : frame_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

void Presenter::presentSoftware(const std::vector<uint32_t>& pixels, int width, int height,
                                const uint32_t* previous) {
    // SDL may replace this surface when the window is resized, so it is fetched for each frame and
    // compared with the last one.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
    // A new or resized surface is cleared once; after that only the picture
    // is written and sent, the borders stay black.
    const bool fresh = surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_;
    // The scaler writes 0xAARRGGBB words, so it can write straight into the surface only if the
    // colour masks match that layout.
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000u &&
                        surface->format->Gmask == 0x0000FF00u && surface->format->Bmask == 0x000000FFu;
    if (fresh) {
        surface_ = surface;
        surfaceW_ = surface->w;
        surfaceH_ = surface->h;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (converted_ != nullptr) SDL_FreeSurface(converted_);
        converted_ = nullptr;
        // A freshly cleared surface doesn't hold the previous picture, so no row may be skipped.
        previous = nullptr;
    }
    SDL_Rect r = platform::pictureRect(surface->w, surface->h, style_);
    r.w = std::min(r.w, surface->w);
    r.h = std::min(r.h, surface->h);
    if (direct) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        auto* origin = static_cast<uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                       static_cast<std::ptrdiff_t>(r.x) * 4;
        const auto& rows = scaler_.scale(pixels.data(), width, height, origin, surface->pitch, r.w, r.h,
                                         style_.integerScale, previous);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        rects_.clear();
        // The runs count from the top of the picture, so r.y turns them into window rows.
        for (const auto& run : rows) rects_.push_back(SDL_Rect{r.x, r.y + run.first, r.w, run.last - run.first});
    } else {
        // Some other pixel layout: scale into a 32-bit surface and let SDL
        // convert it across.
        if (converted_ == nullptr || converted_->w != r.w || converted_->h != r.h) {
            if (converted_ != nullptr) SDL_FreeSurface(converted_);
            converted_ = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (converted_ == nullptr) return;
        }
        // No previous picture is passed here, so this path scales, converts and sends the whole
        // picture each time.
        scaler_.scale(pixels.data(), width, height, static_cast<uint8_t*>(converted_->pixels), converted_->pitch,
                      r.w, r.h, style_.integerScale);
        // SDL writes the clipped rectangle back into its argument; the copy keeps r intact for the
        // update list.
        SDL_Rect to = r;
        SDL_BlitSurface(converted_, nullptr, surface, &to);
        rects_.assign(1, r);
    }
    // A fresh surface is sent whole so that the black borders reach the window too. Later frames
    // send just the changed runs, and an unchanged picture sends nothing.
    if (fresh)
        SDL_UpdateWindowSurface(window_);
    else if (!rects_.empty())
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

}  // namespace kit::platform
