// The kit: the graphics, font, datafile, keyboard, mouse, sound and clock
// services that PX_BROVA and MAPFORGE are written against.
//
// Conventions:
//  - Operations that can fail return an int16_t error code, 0 for success,
//    and set the kit's current error number (see kitLastErrorText).
//  - Booleans are bool here; the -1/0 convention of the programs only matters
//    where a value is shown or stored.
//  - Coordinates are signed screen pixels; colours are palette indexes 0..255.
//  - Layers are numbered 0 (the visible screen) to 4.
//
// Nothing in this header depends on SDL or FluidSynth; the backends live in
// kit/platform/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kLayerBytes = kScreenWidth * kScreenHeight;
constexpr int kMaxLayers = 4;      // off-screen layers 1..4
constexpr int kCentreX = -32768;   // printText: centre horizontally

// 256 entries of red, green, blue, each 0..63.
using Palette = std::array<uint8_t, 768>;

// ---------------------------------------------------------------- errors

enum class KitError : uint8_t {
    AlreadyInitialized = 0,
    NoCpu = 1,
    NoEmm = 2,
    NotEnoughEms = 3,
    CannotOpenFile = 4,
    FileRead = 5,
    BlenderAllocated = 6,
    NotEnoughBaseMemory = 7,
    BlenderNotActive = 8,
    CannotCreateFile = 9,
    FileWrite = 10,
    BadFileFormat = 11,
    NoSoundsInitialized = 12,
    DmaNotSupported = 13,
    DspResetFailed = 14,
    HighMixingSpeed = 15,
    OldSoundCard = 16,
    FormatNotSupported = 17,
    SoundTooLarge = 18,
    UnknownSoundSlot = 19,
    ReadPastEnd = 20,
    TwoFliFiles = 21,
    IncompatibleBlender = 22,
    BlasterNotSet = 23,
    SoundNotInitialized = 24,
    DatafileNotOpen = 25,
    UnknownPacket = 26,
    BadPassword = 27,
    TwoDatafiles = 28,
    Success = 29,
};

KitError kitError();
void setKitError(KitError e);          // used by the kit's own modules
std::string kitLastErrorText();        // message of the current error, no trailing blanks
std::string kitErrorText(KitError e);  // message of any error number
// The same message without allocating ("" for a number outside the table).
std::string_view kitErrorMessage(KitError e);

// ---------------------------------------------------------------- start and stop

// layerCount 1..4. Results: 0 ok; 4 already started (error 0).
int16_t kitInit(int layerCount, int soundSlotCount, int extraMemoryKb);
void kitClose();  // safe when never started
bool kitStarted();
void setGraphicsMode();
bool graphicsModeOn();
void installKeyboard();
// Whether a window grabs the keyboard while it has the focus and the
// keyboard is installed, so that Alt+Tab and the like reach the program
// (true by default). A program that needs no such key leaves the desktop's
// keys alone with false; call it before installKeyboard.
void setKeyboardGrab(bool allowed);

// ---------------------------------------------------------------- text screen (before graphics mode)

// 80x25 text screen. Rows and columns count from 1. Every printed text is
// also written to standard output, one line per print.
void textClear();
void textLocate(int row, int column);
void textPrint(std::string_view text);  // prints and moves to the next line
// Waits until a key is available and returns its character code
// (27 for Escape, 0 for keys without a character such as F1).
int textReadKey();

// ---------------------------------------------------------------- layers and drawing

uint8_t* layerPixels(int layer);
// With the screen off, layer 0 takes no drawing and reads as missing: for a
// run that only computes (checking a replay), where nobody looks.
void setScreenDrawn(bool drawn);  // 64000 bytes, rows of 320; nullptr for a missing layer
void clearLayer(int layer);
void copyLayer(int source, int destination);
void waitRetrace(int count);      // count 0 means 65536
void drawLine(int layer, int x1, int y1, int x2, int y2, int colour);
void drawBox(int layer, int x1, int y1, int x2, int y2, int colour);
void fillBox(int layer, int x1, int y1, int x2, int y2, int colour);
void floodFill(int layer, int x, int y, int colour);
void fillTriangle(int layer, int x1, int y1, int x2, int y2, int x3, int y3, int colour);

// ---------------------------------------------------------------- sprites

// A caller-owned block of 16-bit words: word 0 width x 8, word 1 height,
// then width x height pixel bytes row by row.
class SpriteBuffer {
public:
    explicit SpriteBuffer(std::size_t capacityBytes = 0) : words_((capacityBytes + 1) / 2) {}
    int width() const { return words_.size() >= 2 ? words_[0] / 8 : 0; }
    int height() const { return words_.size() >= 2 ? words_[1] : 0; }
    std::size_t capacityBytes() const { return words_.size() * 2; }
    uint16_t* words() { return words_.data(); }
    const uint16_t* words() const { return words_.data(); }
    uint8_t* pixels() { return reinterpret_cast<uint8_t*>(words_.data()) + 4; }
    const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(words_.data()) + 4; }
    void reserveBytes(std::size_t bytes) {
        if (bytes > capacityBytes()) words_.resize((bytes + 1) / 2);
    }

private:
    std::vector<uint16_t> words_;
};

void setTransparentPut();
void setSolidPut();
bool transparentPut();
// The rectangle drawing stays inside, edges included. It is part of the
// drawing state a program saves with its own and puts back whole.
struct ClipRect {
    int x1 = 0, y1 = 0, x2 = kScreenWidth - 1, y2 = kScreenHeight - 1;
    friend bool operator==(const ClipRect&, const ClipRect&) = default;
};
ClipRect clipRect();
void setClipRect(const ClipRect& clip);
void getSprite(int layer, int x1, int y1, int x2, int y2, SpriteBuffer& buffer);
void putSprite(int layer, int x, int y, const SpriteBuffer& buffer);
void putRotatedSprite(int layer, int x, int y, const SpriteBuffer& buffer, int angle, int zoom);
// Whether two boxes overlap, of w1 x h1 pixels at (x1, y1) and w2 x h2 at (x2, y2).
inline bool boxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    return x1 < x2 + w2 && x2 < x1 + w1 && y1 < y2 + h2 && y2 < y1 + h1;
}
// Whether the two pictures' boxes overlap, placed at (x1, y1) and (x2, y2).
inline bool spritesCollide(int x1, int y1, const SpriteBuffer& b1, int x2, int y2, const SpriteBuffer& b2) {
    return boxesOverlap(x1, y1, b1.width(), b1.height(), x2, y2, b2.width(), b2.height());
}
const std::array<int16_t, 256>& cosineTable();

// ---------------------------------------------------------------- palette

void setPalette(const Palette& palette);
void getPalette(Palette& palette);
const Palette& hardwarePalette();
uint8_t nearestColour(int r, int g, int b);
uint8_t nearestPaletteColour(const Palette& palette, int r, int g, int b);
void fadeToPalette(const Palette& target);
void fadeToColour(int r, int g, int b);
void blackOutPalette();

// Format 1: 8-bit BMP. Returns 0, 1 (cannot create) or 2 (write failed).
int16_t saveImage(int layer, int x1, int y1, int x2, int y2, const std::string& fileName,
                  const Palette& palette, int format);
// saveImage to a name no file holds yet (or an empty file holds), made with
// an exclusive create: 3 when another program took the name first.
int16_t saveImageAsNew(int layer, int x1, int y1, int x2, int y2, const std::string& fileName,
                       const Palette& palette, int format);
// Why the last saveImage that failed could not write its file, for people
// ("Permission denied", "No space left on device").
std::string& lastSaveFailure();

// ---------------------------------------------------------------- fonts and text

struct Font {
    std::array<uint8_t, 2048> glyphs{};
    std::array<uint8_t, 256> widths{};
    uint8_t height = 8;
};

int16_t loadFont(const std::string& fileName);  // 0, 1 cannot open, 2 read error
const Font& currentFont();
void setCurrentFont(const Font& font);
const Font& systemFont();  // the 8x8 start-up font
int textWidth(std::string_view text);
void printText(int layer, std::string_view text, int x, int y, int colour);

// A short notice over the picture the player sees ("PAUSED", "SAVED
// SHOT1.BMP"): drawn at the top of the screen in the 8x8 start-up font,
// white on a black band, by the backend as it shows the frame. It is not
// part of any layer, so screenshots and the game's own drawing never see
// it. Shown for `retraces` retraces, or until cleared when 0.
void showNotice(std::string_view text, int retraces = 0);
// The same with the band's text at row `y` (0..191) instead of the top, for
// a screen whose own text is at the top.
void showNoticeAt(int y, std::string_view text, int retraces = 0);
void clearNotice();
// A line about the run itself ("REPLAY 2X"), in the top right corner in the
// same font and band, shown only in the window: neither screenshots nor
// dumps have it. "" removes it.
void showStatus(std::string_view text);

// ---------------------------------------------------------------- datafile

int16_t openDatafile(const std::string& fileName, const std::string& password);
void closeDatafile();
int16_t unpackImageToLayer(int index, int layer, int x, int y);
int16_t unpackPalette(int index, Palette& palette);

// ---------------------------------------------------------------- keyboard

bool keyDown(int scanCode);  // live state of a set-1 make code 0..127
std::string readKey();       // "" or one character; see the key rules

// Presses latched between reads, so that a tap shorter than the gap between
// two reads of a screen is still seen. keyPressed is true while the key is
// held and once more for every press since the last keyPressed of that code
// (the press is used up by the read). clearKeyPresses forgets every latched
// press and the press queue: a screen calls it when it starts, so that a key
// meant for the screen before does not act on it.
bool keyPressed(int scanCode);
// Only the latch: true once for every press since the last keyHit or
// keyPressed of the code, however long the key is then held.
bool keyHit(int scanCode);
// The whole key table at one moment (one input read).
std::array<bool, 128> keyTable();
// The character a key gives in the US layout, 0 for keys without one.
char keyCharacter(int scanCode, bool shifted);
bool mouseLeftClicked();   // like keyPressed, for the left button
bool mouseRightClicked();  // and the right one
bool mouseMiddleClicked(); // and the middle one
// Only the latch, as keyHit: true once for every press since the last read
// of the button, however long it is then held.
bool mouseLeftHit();
bool mouseRightHit();
// Wheel steps since the last call (positive towards the user), used up by the read.
int mouseWheelSteps();
void clearKeyPresses();

// Every key press in the order it happened, for text entry: typed text keeps
// every letter however fast it comes. The queue holds the last 64 presses.
struct KeyPress {
    int scanCode = 0;
    bool shifted = false;
    char character = 0;  // from the US-layout table, 0 for keys without one
};
std::optional<KeyPress> nextKeyPress();

// The name of a key in the keyboard layout in use ("Q" on QWERTY, "A" on
// AZERTY for the same key), upper case; a US-layout name where the system
// gives none.
std::string keyName(int scanCode);

// ---------------------------------------------------------------- gamepads

// Up to kMaxPads game controllers, each in a slot: a pad takes the lowest free
// slot when it is connected, so the first pad is pad 0 and a pad unplugged
// and plugged back in gets its slot again. Buttons and axes are numbered as
// the names below list them (the names of SDL's game controller database).
// The pads are read as the last input read or retrace wait left them: a
// pad read never pumps the backend itself, so a screen that also looks at
// the pads runs on the same clock as one that does not.
constexpr int kMaxPads = 4;
constexpr int kPadButtonCount = 21;
constexpr int kPadAxisCount = 6;
enum PadButtonId : int {
    PadA = 0, PadB, PadX, PadY, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadDpUp, PadDpDown, PadDpLeft, PadDpRight,
};
enum PadAxisId : int { PadLeftX = 0, PadLeftY, PadRightX, PadRightY, PadLeftTrigger, PadRightTrigger };

// "a", "b", ..., "dpright", "misc1", ...; "" for a number out of range.
const char* padButtonName(int button);
const char* padAxisName(int axis);
// -1 for an unknown name (matched without regard to case).
int padButtonFromName(std::string_view name);
int padAxisFromName(std::string_view name);

bool padConnected(int pad);
int padCount();  // pads connected now
bool padButtonDown(int pad, int button);
// Latched like keyHit: true once for every press since the last padHit of
// the button. clearKeyPresses forgets pad presses too.
bool padHit(int pad, int button);
int padAxis(int pad, int axis);  // -32768..32767, 0 when not connected
// Counts every connection and disconnection of a pad since the start.
uint32_t padChanges();
// Counts every button press of any pad since the start: while it stays the
// same, no padHit can be true that was not true before.
uint32_t padPresses();
bool anyPadButtonDown();

// ---------------------------------------------------------------- mouse

bool mouseDetected();
int mouseX();
int mouseY();
bool mouseLeftButton();
bool mouseRightButton();
void setMousePosition(int x, int y);
void showMouse();
void hideMouse();
bool mouseShown();
void setMouseRange(int x1, int y1, int x2, int y2);
void resetMouse();

// ---------------------------------------------------------------- sound

int16_t initSound(int volumeTable, int voiceCount, int mixRateHz, int basePort, int irq, int dma);
bool soundRunning();
int16_t loadSound(int slot, const std::string& fileName);
int16_t loadRawSound(int slot, const std::string& fileName, uint32_t offset, uint32_t length);
void playSound(int slot, int voice, int rateHz, int loop);
// While held, playSound starts nothing (a stretch of play computed again
// that the players have already heard).
void setSoundsHeld(bool held);
void setMasterVolume(int level);
int masterVolume();

// The levels of the music and of the sound effects where the two meet in
// the device's output, 0..100 each (out-of-range values are held to it),
// acting at once. The effects mixer's own output, and so --audio-out, does
// not change with them. The defaults balance the two.
constexpr int kDefaultMusicVolume = 85;
constexpr int kDefaultEffectsVolume = 70;
void setMusicVolume(int level);
void setEffectsVolume(int level);
int musicVolume();
int effectsVolume();
// True when the level was given on the command line (--music-volume,
// --effects-volume): it then wins over a stored choice for the run.
bool musicVolumeFromCommandLine();
bool effectsVolumeFromCommandLine();
// The gain a level gives the music or the effects in the output: the square
// of the level's fraction, times the output's largest gain.
float musicGain(int level);
float effectsGain(int level);

// ---------------------------------------------------------------- clock, random seed

float timeOfDay();        // seconds since midnight
// Retraces that have passed since the program started: every retrace waited
// for (headless, also those its polling loops let pass). A match's own clock
// is built on it.
uint64_t retraceCount();
// Plays `speed` retraces in the time of one (a replay played fast); each is
// still counted. 1 is normal.
void setRetraceSpeed(int speed);

// Keeps the display and the input going without letting a retrace pass
// (a replay's own pause).
void idle();
// True when the program runs on the headless backend.
bool headlessRun();
// The same as the window's close button: the program's quit path.
void requestQuit();
uint32_t randomSeed();    // --seed N, or taken from the time of day
// Called after every retrace waited for (nullptr for none): a network
// connection is kept serviced through long waits.
void setRetraceHook(std::function<void()> hook);
// Keeps the window alive during a wait on something outside the program
// (events pumped, the screen shown, a quit request taken); no retrace passes.
void serviceEvents();
// Another program takes the screen and the keyboard for a while (the
// editor's test play starts the game): with true the keyboard grab and every
// key and button held are let go; with false the window comes to the front
// again and takes the keyboard back as before.
void handOverDisplay(bool away);
// serviceEvents() for a wait on something outside the program that has
// lasted `seconds` so far: a run limit in retraces counts that time too.
void serviceEventsWaiting(double seconds);
// The window's title bar (the program's name until a program sets another).
// Headless, --title-log records every title given.
void setWindowTitle(std::string_view title);

// ---------------------------------------------------------------- music synthesizer port
// The game's resident MIDI driver sits on top of these.

bool midiSynthAvailable();
// Why there is no synthesizer, as a line for the text screen.
std::string midiSynthMissingReason();
// Plays the MIDI file image in [data, data + size). The caller keeps the bytes
// alive and unchanged until the next midiSynthPlay or midiSynthStop.
void midiSynthPlay(const uint8_t* data, std::size_t size);
void midiSynthStop();

// ---------------------------------------------------------------- files

// Run from a game directory (BROVA.DAT in the current directory), the
// programs read and write every file there. Installed, they find BROVA.DAT
// in ../share/games/brova beside their own folder, read the shipped files
// there and keep the player's own files in $XDG_DATA_HOME/brova
// (~/.local/share/brova), made at the first start.
struct FileFolders {
    std::string player;  // both empty: a game directory
    std::string data;
    // Installed, when the player's folder cannot be made or written: which
    // folder and why ("" when it is fine).
    std::string problem;
};
// Decided at the first call (from the current directory and the program's
// own place) and kept for the run.
const FileFolders& fileFolders();
void setFileFolders(const FileFolders& folders);  // instead of deciding

enum class FileUse { Read, Write };

// File names are matched case-insensitively, as the data files were named on
// the original platform; "\" separators become "/". Returns the path of an
// existing file that matches, or the converted name when none does.
// Installed, a relative name is read from the player's folder when it is
// there and from the data folder otherwise; it is always written (and made,
// when it exists in neither) in the player's folder.
std::string resolvePath(const std::string& name, FileUse use = FileUse::Read);

// A name the player typed that stands for one file of those folders: not
// empty, no separator, not "." or "..", no control character.
bool isPlainFileName(std::string_view name);

// What the program should do when the window is closed or a signal arrives:
// by default stop the music and end the program with status 0 (ProgramEnd).
void setQuitHandler(void (*handler)());

// ---------------------------------------------------------------- ending and contexts

// Thrown from a wait or a callback to end the program: it unwinds to main,
// which closes the kit and returns `status` (runProgram does both). Nothing
// below main catches it, so every object on the way is destroyed in order.
struct ProgramEnd {
    int status = 0;
};
[[noreturn]] void endProgram(int status);
// Runs `body` (a program's work after its start-up) and gives its return
// value; when a ProgramEnd ends it instead, the kit is closed and the
// ProgramEnd's status given.
int runProgram(const std::function<int()>& body);

// All the kit's state lives in a Context. A program has one from the start;
// a test can make more and switch between them, each keeping its own
// backend, layers, palette, keys, sounds and clock. The kit's functions work
// on the current one. Switch only on the program thread and only between
// kit calls; a context must not be destroyed while it is current.
class Context;
Context* currentContext();
// nullptr: the program's own context again.
void setCurrentContext(Context* context);

}  // namespace kit
