// The kit's internal state, shared by its modules. Not for the programs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"

namespace kit::detail {

// ---- graphics (layers.cpp, palette.cpp, draw.cpp, sprites.cpp, font.cpp)
struct GraphicsState {
    int layerCount = 0;
    std::array<std::vector<uint8_t>, kMaxLayers + 1> layers;  // [0] is the screen
    Palette hardware{};
    bool graphicsMode = false;
    bool transparentPut = true;
    int clipX1 = 0, clipY1 = 0, clipX2 = 319, clipY2 = 199;
    bool screenDrawn = true;  // false: the screen layer is left out (a verify run)
};

// ---- keyboard and pointer (input.cpp)
struct MouseState {
    bool detected = false;
    int x = 160;
    int y = 100;
    bool left = false;
    bool right = false;
    bool leftLatched = false;   // pressed since the last mouseLeftClicked or mouseLeftHit
    bool rightLatched = false;
    bool middle = false;
    bool middleLatched = false;
    int wheel = 0;              // steps since the last mouseWheelSteps
    bool shown = false;
    int x1 = 0, y1 = 0, x2 = kScreenWidth - 1, y2 = kScreenHeight - 1;
};

struct InputState {
    std::array<bool, 128> table{};  // the kit's key table, kept while installed
    std::array<bool, 128> held{};   // every key as it is, for the text screen's shift
    std::array<bool, 128> latched{};  // pressed since the last keyPressed of the code
    std::deque<KeyPress> presses;     // for nextKeyPress
    bool installed = false;
    std::deque<int> textKeys;
    bool textWaiting = false;
    MouseState mouse;
};

// ---- gamepads (pads.cpp)
struct PadState {
    bool connected = false;
    std::array<bool, kPadButtonCount> down{};
    std::array<bool, kPadButtonCount> latched{};
    std::array<int, kPadAxisCount> axes{};
};

struct Pads {
    std::array<PadState, kMaxPads> slots{};
    uint32_t changes = 0;
    uint32_t presses = 0;
};

// ---- sound effects (sound.cpp)
constexpr int kMaxVoices = 32;
constexpr uint32_t kSlotCapacity = 65535;
constexpr int kHighestMixRate = 23000;
constexpr uint8_t kSilence = 128;

struct SoundSlot {
    std::array<uint8_t, kSlotCapacity> samples;
    uint32_t length = 0;
    SoundSlot() { samples.fill(kSilence); }
};

struct Voice {
    bool playing = false;
    const uint8_t* samples = nullptr;
    uint32_t length = 0;
    uint64_t position = 0;  // 16.16 fixed point
    uint32_t step = 0;      // 16.16 fixed point
    bool loop = false;
};

struct SoundState {
    std::vector<std::unique_ptr<SoundSlot>> slots;  // slot n is slots[n - 1]
    std::atomic<bool> running{false};
    int voiceCount = 0;
    int mixRate = kHighestMixRate;
    std::array<Voice, kMaxVoices> voices{};
    std::vector<int32_t> sums;
    std::atomic<int> masterVolume{15};
    std::atomic<int> musicVolume{kDefaultMusicVolume};
    std::atomic<int> effectsVolume{kDefaultEffectsVolume};
    bool musicFromCommandLine = false;
    bool effectsFromCommandLine = false;
    bool held = false;  // setSoundsHeld: new effects are not started
};

// ---- the nearest-colour answers (palette.cpp)
// The screens ask for the same few colours of the same palette every frame:
// the answers are kept for the last palette asked about.
struct NearestCache {
    Palette palette{};
    bool valid = false;
    std::array<int32_t, 1024> key{};
    std::array<uint8_t, 1024> answer{};
};

// ---- the open datafile (datafile.cpp)
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct OpenDatafile {
    std::unique_ptr<std::FILE, FileCloser> file;
    int count = 0;
    std::string password;  // upper case, at most 8 characters
};

// ---- what the window shows over the frame (compose.cpp)
constexpr int kTopNoticeY = 3;

struct Notice {
    std::string text;
    bool shown = false;
    uint64_t until = 0;  // retrace count it goes at; 0: until cleared
    int y = kTopNoticeY;  // the row of the text's top
};

// ---- the retrace clock and the random seed (clock.cpp)
struct ClockState {
    uint64_t retraces = 0;
    std::function<void()> retraceHook;
    int speed = 1;
    int skipped = 0;
    bool seedGiven = false;
    uint32_t seed = 0;
};

}  // namespace kit::detail

namespace kit {

// Everything the kit keeps between calls, for one program (or one test's
// world): its backend, screen and layers, keys, sounds, clock and the rest.
// The kit's free functions work on the current context.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool started = false;
    detail::GraphicsState graphics;
    detail::InputState input;
    detail::Pads pads;
    detail::SoundState sound;
    detail::NearestCache nearest;
    detail::OpenDatafile datafile;
    hw::TextScreen text;
    Font font;
    KitError error = KitError::Success;
    std::string lastSaveFailure;
    detail::Notice notice;
    std::string status;
    detail::ClockState clock;
    void (*quitHandler)() = nullptr;
    // Last, so that it goes first: a backend's audio thread stops before
    // the mixer's state it reads is taken apart.
    std::unique_ptr<Backend> backend;
};

namespace detail {

// The current context: one pointer, read inline by the drawing operations.
// Null only until the program's own context is first asked for (or after
// the current one was destroyed).
extern Context* currentContextPointer;
Context& programContext();
inline Context& context() {
    Context* c = currentContextPointer;
    return c != nullptr ? *c : programContext();
}

// The context whose sound output is open: the audio thread mixes its voices
// whichever context the program thread has made current meanwhile.
Context& audioContext();
void setSoundOutputContext(Context* context);  // nullptr: none open
Context* soundOutputOwner();

// Inline: the puts and the text drawing ask for it on every call.
inline GraphicsState& graphics() { return context().graphics; }
// layerPixels, inline for the drawing operations; the puts pass the state
// they have already looked up.
inline uint8_t* layerData(GraphicsState& g, int layer) {
    if (layer < 0 || layer > g.layerCount || (layer == 0 && !g.screenDrawn)) return nullptr;
    auto& pixels = g.layers[static_cast<std::size_t>(layer)];
    return pixels.size() == kLayerBytes ? pixels.data() : nullptr;
}
inline uint8_t* layerData(int layer) { return layerData(graphics(), layer); }
// The palette the display starts with: the 16 EGA colours, 16 greys, the
// 216 hue ramps and 8 blacks (palette.cpp).
const Palette& startPalette();

// ---- lifecycle hooks called by kitInit / kitClose (init.cpp).
// Each module resets or releases its own part.
void resetGraphics(int layerCount);  // layers clear, palette standard start palette, put mode transparent
void resetFonts();                   // current font := system font
void resetInput();                   // key table, text key queue, mouse state, mouse detection
void resetSound(int soundSlotCount); // silent slots, no voices, sound stopped
void closeSound();                   // stop the mixer, close the audio device
void closeInput();                   // keyboard handler removed
bool keyboardInstalled();

// ---- fonts (font.cpp and the generated font sources)
// The 8x16 font of the 80x25 text screen: 256 glyphs of 16 rows in CP437
// code order, bit 7 of a row is the leftmost pixel.
const std::array<uint8_t, 4096>& textModeFont();

// printText as a processor without byte masks draws it (the same pixels).
void printTextWithoutMasks(int layer, std::string_view text, int x, int y, int colour);

// ---- sprites (sprites.cpp)
// One row of a put: `count` pixels from `src` to `dst`; a transparent put
// leaves the pixels under the sprite's 0 pixels alone. putRow takes the
// path the puts take on this processor (AVX-512 masks where it has them);
// putRowBlocks the 16-byte blocks (SSE2 on x86-64); putRowScalar is the
// portable path. All give the same result.
void putRow(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent);
void putRowBlocks(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent);
void putRowScalar(uint8_t* dst, const uint8_t* src, std::size_t count, bool transparent);

// The program thread is waiting or polling: give the backend a chance to
// pump events (see Backend::poll).
void pollInput();

}  // namespace detail
}  // namespace kit
