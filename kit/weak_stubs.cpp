// Placeholder definitions so that the tree links while the kit's modules are
// being written. Every real definition in another file replaces the weak one
// here. This file is removed once every module exists.
#include <cstdio>
#include <cstdlib>

#include "kit/backend.h"
#include "kit/kit_state.h"
#include "kit/platform/launch.h"

// Answers the kit's calls with fixed results and almost no side effects: the state queries report
// nothing started or pressed, the loaders return nonzero codes, and functions that return a
// reference hand out a static object so that it stays valid. A real definition takes over only if
// its namespace and parameter types match exactly; otherwise it is a separate overload and the
// weak one stays in use. If the real one sits in a static archive, a weak definition already
// linked does not by itself make the linker fetch it.
#define WEAK __attribute__((weak))

namespace kit {

WEAK KitError kitError() { return KitError::Success; }
WEAK void setKitError(KitError) {}
WEAK std::string kitLastErrorText() { return "Operation successful"; }
WEAK std::string kitErrorText(KitError) { return ""; }
WEAK int16_t kitInit(int, int, int) { return 0; }
WEAK void kitClose() {}
WEAK bool kitStarted() { return false; }
WEAK void setGraphicsMode() {}
WEAK bool graphicsModeOn() { return false; }
WEAK void installKeyboard() {}
WEAK void textClear() {}
WEAK void textLocate(int, int) {}
// The precision argument bounds the output because a string_view need not end in a zero byte;
// printing also stops at an embedded zero.
WEAK void textPrint(std::string_view t) { std::printf("%.*s\n", (int)t.size(), t.data()); }
// Returns at once, where the version in textscreen.cpp waits tick by tick for a key.
WEAK int textReadKey() { return 13; }
// Null means there is no layer memory, so a caller has to test the pointer before drawing through
// it.
WEAK uint8_t* layerPixels(int) { return nullptr; }
WEAK void clearLayer(int) {}
WEAK void copyLayer(int, int) {}
WEAK void waitRetrace(int) {}
WEAK void drawLine(int, int, int, int, int, int) {}
WEAK void drawBox(int, int, int, int, int, int) {}
WEAK void fillBox(int, int, int, int, int, int) {}
WEAK void floodFill(int, int, int, int) {}
WEAK void fillTriangle(int, int, int, int, int, int, int, int) {}
// These two setters store nothing, so transparentPut below stays true even after setSolidPut. The
// versions in sprites.cpp share one flag and have to be replaced as a set.
WEAK void setTransparentPut() {}
WEAK void setSolidPut() {}
WEAK bool transparentPut() { return true; }
WEAK void getSprite(int, int, int, int, int, SpriteBuffer&) {}
WEAK void putSprite(int, int, int, const SpriteBuffer&) {}
WEAK void putRotatedSprite(int, int, int, const SpriteBuffer&, int, int) {}
WEAK bool spritesCollide(int, int, const SpriteBuffer&, int, int, const SpriteBuffer&) { return false; }
// All 256 entries are 0, whereas the real table holds 256 at index 0.
WEAK const std::array<int16_t, 256>& cosineTable() { static std::array<int16_t, 256> t{}; return t; }
WEAK void setPalette(const Palette&) {}
// Writes the whole palette, so the caller never reads uninitialised entries.
WEAK void getPalette(Palette& p) { p.fill(0); }
WEAK const Palette& hardwarePalette() { static Palette p{}; return p; }
WEAK uint8_t nearestColour(int, int, int) { return 0; }
WEAK uint8_t nearestPaletteColour(const Palette&, int, int, int) { return 0; }
WEAK void fadeToPalette(const Palette&) {}
WEAK void fadeToColour(int, int, int) {}
WEAK void blackOutPalette() {}
WEAK int16_t saveImage(int, int, int, int, int, const std::string&, const Palette&, int) { return 0; }
WEAK int16_t loadFont(const std::string&) { return 1; }
WEAK const Font& currentFont() { static Font f; return f; }
WEAK void setCurrentFont(const Font&) {}
WEAK const Font& systemFont() { static Font f; return f; }
// Counts 8 pixels a character, so a 5-character text is 40 wide, whatever the font.
WEAK int textWidth(std::string_view t) { return 8 * (int)t.size(); }
WEAK void printText(int, std::string_view, int, int, int) {}
WEAK int16_t openDatafile(const std::string&, const std::string&) { return 1; }
WEAK void closeDatafile() {}
WEAK int16_t unpackImageToLayer(int, int, int, int) { return 1; }
WEAK int16_t unpackPalette(int, Palette&) { return 1; }
WEAK bool keyDown(int) { return false; }
WEAK std::string readKey() { return ""; }
WEAK bool mouseDetected() { return false; }
WEAK int mouseX() { return 0; }
WEAK int mouseY() { return 0; }
WEAK bool mouseLeftButton() { return false; }
WEAK bool mouseRightButton() { return false; }
WEAK void setMousePosition(int, int) {}
WEAK void showMouse() {}
WEAK void hideMouse() {}
WEAK bool mouseShown() { return false; }
WEAK void setMouseRange(int, int, int, int) {}
WEAK void resetMouse() {}
// The same code that sound.cpp returns when the audio device does not open.
WEAK int16_t initSound(int, int, int, int, int, int) { return 2; }
WEAK bool soundRunning() { return false; }
WEAK int16_t loadSound(int, const std::string&) { return 1; }
WEAK int16_t loadRawSound(int, const std::string&, uint32_t, uint32_t) { return 1; }
WEAK void playSound(int, int, int, int) {}
WEAK void setMasterVolume(int) {}
WEAK int masterVolume() { return 0; }
// Constant, so the difference between two calls is 0 and a loop waiting for it to advance would
// not end.
WEAK float timeOfDay() { return 43200.0f; }
WEAK uint32_t randomSeed() { return 1; }
WEAK bool midiSynthAvailable() { return false; }
WEAK void midiSynthPlay(const uint8_t*, std::size_t) {}
WEAK void midiSynthStop() {}
// The name passes through unchanged, so a relative one is looked up from the working directory.
WEAK std::string resolvePath(const std::string& name) { return name; }
WEAK void setQuitHandler(void (*)()) {}

namespace hw {
WEAK const uint8_t* screen() { return nullptr; }
// Goes through hardwarePalette, so it follows a real definition of that function as soon as one is
// linked.
WEAK const Palette& palette() { return hardwarePalette(); }
WEAK bool graphicsMode() { return false; }
WEAK const TextScreen& textScreen() { static TextScreen t; return t; }
// Empties the pixels and zeroes both sizes together, so that the size always agrees with the
// vector.
WEAK void composeFrame(std::vector<uint32_t>& out, int& w, int& h) { out.clear(); w = h = 0; }
WEAK void keyEvent(int, bool) {}
WEAK void releaseAllKeys() {}
WEAK void mouseMoveTo(int, int) {}
WEAK void mouseMoveBy(int, int) {}
WEAK void mouseButton(int, bool) {}
// 128 is the midpoint of unsigned 8-bit samples, hence silence; all n bytes have to be written, or
// the device would play what the buffer held before.
WEAK void mixAudio(uint8_t* out, std::size_t n) { for (std::size_t i = 0; i < n; ++i) out[i] = 128; }
WEAK int mixRate() { return 23000; }
// Ends the process directly; no handler runs, since the weak setQuitHandler discards its argument.
WEAK void quitRequested() { std::exit(0); }
WEAK void setRandomSeed(uint32_t) {}
}  // namespace hw

namespace detail {
// One shared object returned by non-const reference: flags set through it, such as transparentPut,
// have to be there on the next call.
WEAK GraphicsState& graphics() { static GraphicsState g; return g; }
WEAK void resetGraphics(int) {}
WEAK void resetFonts() {}
WEAK void resetInput() {}
WEAK void resetSound(int) {}
WEAK void closeSound() {}
WEAK void closeInput() {}
WEAK bool keyboardInstalled() { return false; }
WEAK void pollInput() {}
}  // namespace detail

}  // namespace kit

namespace kit::platform {
WEAK Options start(int, char**, const std::string&) { return Options{}; }
WEAK std::string usage(const std::string&) { return ""; }
}  // namespace kit::platform
