// The interface between the kit and the machine it runs on. Two backends
// implement it: kit/platform/sdl (a real window, keyboard, mouse, audio and
// FluidSynth) and kit/platform/headless (a virtual clock, scripted input,
// screen dumps and a WAV file of the mixer's output).
//
// One program thread calls into the kit; the only other thread is the audio
// callback, which calls hw::mixAudio under the backend's audio lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/kit.h"

namespace kit {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;

    // Called by kitInit: is a pointing device present?
    virtual bool mousePresent() = 0;

    // Text mode / graphics mode switch (kitInit starts in text mode).
    virtual void setGraphicsMode(bool on) = 0;

    // Blocks until the next tick of the 70 Hz retrace clock. Pumps input
    // events and presents the current frame (hw::composeFrame).
    virtual void waitTick() = 0;

    // copyLayer(n, 0) finished a frame: a window shows it now, not at the
    // next retrace wait.
    virtual void screenCopied() {}

    // Called on every input read and by polling loops that never wait: pumps
    // events without blocking. Must keep a tight loop from burning a core
    // (the SDL backend sleeps briefly every so many calls; the headless one
    // advances its virtual clock by one retrace every 100 calls).
    virtual void poll() = 0;
    // Pumps events (a quit request is taken) and shows the screen, letting
    // no retrace pass: for waits on something outside the program.
    virtual void idle() {}
    // The program has been waiting on something outside it (a network
    // peer) for `seconds` of real time without a retrace passing: a run
    // limit in retraces (--max-ticks) counts that time as retraces.
    virtual void waitedOutside(double /*seconds*/) {}

    // Seconds since midnight.
    virtual double timeOfDay() = 0;

    // The kit moved the pointer (setMousePosition, range changes).
    virtual void warpMouse(int /*x*/, int /*y*/) {}

    // Audio output. openAudio starts pulling hw::mixAudio at mixRateHz,
    // 8-bit unsigned mono. Returns false when there is no audio device.
    virtual bool openAudio(int mixRateHz) = 0;
    virtual void closeAudio() = 0;
    // Held while voices start or the tune is replaced.
    virtual void lockAudio() {}
    virtual void unlockAudio() {}

    // Music synthesizer.
    virtual bool midiAvailable() = 0;
    // Why midiAvailable() is false, for the player ("" when it is true).
    virtual std::string midiMissingReason() { return ""; }
    virtual void midiPlay(const uint8_t* data, std::size_t size) = 0;
    virtual void midiStop() = 0;

    // installKeyboard: from now on the game owns the keyboard. A window
    // grabs it while focused and remembers the lock keys, which shutdown
    // gives back.
    virtual void keyboardInstalled() {}
    // setKeyboardGrab and handOverDisplay.
    virtual void keyboardGrab(bool /*allowed*/) {}
    virtual void handOver(bool /*away*/) {}
    // setWindowTitle.
    virtual void setTitle(const std::string& /*title*/) {}

    // kitClose (every call, started or not): give back what the kit took,
    // the sound output, the keyboard grab and the lock-key state saved at
    // keyboardInstalled. The display stays and shows the text screen, so
    // that messages printed after kitClose can still be read and their key
    // waits answered; it goes when the backend is destroyed.
    virtual void shutdown() {}

    // The name of a key (set-1 code) in the system's keyboard layout, or ""
    // when the backend does not know one (the kit then uses the US name).
    virtual std::string keyName(int /*scanCode*/) { return ""; }
};

// Installs the backend the kit uses. Without one, the kit runs on a headless
// backend with default options (useful for unit tests).
void setBackend(std::unique_ptr<Backend> backend);
Backend& backend();
bool hasBackend();

// What a backend reads from and feeds into the kit.
namespace hw {

const uint8_t* screen();            // layer 0
const Palette& palette();           // hardware palette, 6-bit entries
bool graphicsMode();

// The 80x25 text screen: characters (CP437 codes) and the cursor.
struct TextScreen {
    std::array<uint8_t, 80 * 25> chars{};
    int row = 1;     // 1-based
    int column = 1;  // 1-based
};
const TextScreen& textScreen();

// The visible picture as the player sees it, 32-bit 0xAARRGGBB pixels.
// Graphics mode: 320x200, layer 0 through the hardware palette, with the
// kit's arrow pointer drawn on top while it is shown.
// Text mode: 640x400, the text screen in the 8x16 font, light grey on black.
// Returns the width and height written.
void composeFrame(std::vector<uint32_t>& out, int& width, int& height);
// The frame as a window shows it: composeFrame with the status line
// (showStatus) on top. Dumps take composeFrame: the status is not part of
// what a run draws.
void composeWindowFrame(std::vector<uint32_t>& out, int& width, int& height);

// Output levels given on the command line; -1 leaves one as it is.
void setVolumesFromCommandLine(int music, int effects);

// Keyboard events, as set-1 make codes 0..127 (extended prefix dropped).
void keyEvent(int scanCode, bool down);
void releaseAllKeys();

// Pointer: absolute position in 320x200 coordinates (clamped to the range
// set with setMouseRange) or relative motion; buttons 0 left, 1 right,
// 2 middle; wheel steps, positive towards the user.
void mouseMoveTo(int x, int y);
void mouseMoveBy(int dx, int dy);
void mouseButton(int button, bool down);
void mouseWheel(int steps);

// Gamepads, in the kit's slots 0..kMaxPads-1. A disconnection releases
// every button and centres every axis.
void padConnection(int pad, bool connected);
void padButton(int pad, int button, bool down);
void padAxis(int pad, int axis, int value);

// Fills out[0..n) with the sound mixer's next samples (unsigned 8-bit mono).
void mixAudio(uint8_t* out, std::size_t n);
int mixRate();
// False when mixAudio would give nothing but silence (128).
bool voicesPlaying();

// A retrace passed that the kit did not wait for (the headless backend's
// polling loops); those waited for through waitTick the kit counts itself.
void retraceDone();

// Waits for the next retrace through the backend and counts it.
void waitTick();

// The window was closed or SIGINT/SIGTERM arrived.
void quitRequested();

// --seed N given on the command line.
void setRandomSeed(uint32_t seed);

}  // namespace hw
}  // namespace kit
