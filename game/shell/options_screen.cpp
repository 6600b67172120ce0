// The options screen: rounds per match, sound effects and music switches,
// skill level and the world, set with the mouse on small arrows and by typing
// a world's name. Every change goes straight into the settings.
#include <array>
#include <optional>
#include <utility>

#include "game/input/controls.h"
#include "game/screens/music.h"
#include "game/match/net_match.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "kit/scancodes.h"

namespace game {
namespace {

using namespace kit::scan;

constexpr int kLayer = 1;
// N opens the network page.
constexpr int kKeyNetwork = kN;
constexpr std::size_t kWorldNameLength = 8;
// A held key of the name entry repeats after this many retraces.
constexpr int kTypeRepeat = 15;

// Scan codes of A..Z and of the digits 0..9 of the top row, in the order
// they are tested.
constexpr std::array<int, 26> kLetterKeys = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<int, 10> kDigitKeys = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Colours {
    uint8_t label, value, valueBox, arrow, worldBox;
};

Colours lookUpColours(const kit::Palette& palette) {
    return {kit::nearestPaletteColour(palette, 0, 0, 63),
            kit::nearestPaletteColour(palette, 63, 0, 0),
            kit::nearestPaletteColour(palette, 35, 35, 35),
            kit::nearestPaletteColour(palette, 42, 42, 42),
            kit::nearestPaletteColour(palette, 40, 40, 40)};
}

// Strictly inside on both axes, as the arrows are tested.
bool pointerInside(int xAbove, int xBelow, int yAbove, int yBelow) {
    const int x = kit::mouseX();
    const int y = kit::mouseY();
    return x > xAbove && x < xBelow && y > yAbove && y < yBelow;
}

// The buttons of one pass: held now, or clicked since the last pass (a click
// shorter than the gap between two passes still acts). Read once, so every
// zone of the pass sees the same click.
struct Buttons {
    bool left = kit::mouseLeftClicked();
    bool right = kit::mouseRightClicked();
    bool leftIn(int xAbove, int xBelow, int yAbove, int yBelow) const {
        return left && pointerInside(xAbove, xBelow, yAbove, yBelow);
    }
    bool rightIn(int xAbove, int xBelow, int yAbove, int yBelow) const {
        return right && pointerInside(xAbove, xBelow, yAbove, yBelow);
    }
};

// What a scan code types into the world name: A..Z, 0..9, or 0.
char nameCharacter(int scanCode) {
    for (std::size_t i = 0; i < kLetterKeys.size(); ++i)
        if (kLetterKeys[i] == scanCode) return static_cast<char>('A' + i);
    for (std::size_t i = 0; i < kDigitKeys.size(); ++i)
        if (kDigitKeys[i] == scanCode) return static_cast<char>('0' + i);
    return 0;
}

const char* skillName(int16_t level) {
    switch (level) {
        case 2: return "INTERMIDIATE";
        case 3: return "ADVANCED";
        default: return "BEGINNER";
    }
}

void upArrow(int x, int y, const Colours& c) {
    kit::fillTriangle(kLayer, x, y + 3, x + 3, y, x + 6, y + 3, c.arrow);
}
void downArrow(int x, int y, const Colours& c) {
    kit::fillTriangle(kLayer, x, y, x + 3, y + 3, x + 6, y, c.arrow);
}

class OptionsScreen {
public:
    explicit OptionsScreen(Game& game) : game_(game), s_(game.settings) {}

    void run() {
        open();
        for (;;) {
            kit::waitRetrace(10);
            pollZones();
            if (kit::keyPressed(kEsc) || padButtonHit(kit::PadB)) break;
            if (kit::keyPressed(kK) || padButtonHit(kit::PadY)) {
                kit::hideMouse();
                kit::fadeToColour(0, 0, 0);
                runControlsPage(game_);
                open();
            }
            if (kit::keyPressed(kKeyNetwork)) {
                runNetworkScreen(game_);
                if (networkMatchReady(game_)) break;
                open();
            }
        }
        kit::hideMouse();
        kit::fadeToColour(0, 0, 0);
        // The menu tune's bytes stay with the music until another tune or a
        // stop replaces them: the driver may still be reading them.
    }

private:
    void open() {
        startScreenInput();
        std::vector<std::string> errors;
        kit::clearLayer(kLayer);
        kit::clearLayer(0);
        if (kit::unpackImageToLayer(assets::picturePacket(assets::kOptionsPicture), kLayer, 0, 0) != 0)
            errors.push_back(kit::kitLastErrorText());
        if (kit::unpackPalette(assets::palettePacket(assets::kOptionsPicture), game_.paletteBuffer) != 0)
            errors.push_back(kit::kitLastErrorText());
        if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) errors.push_back(kit::kitLastErrorText());
        kit::waitRetrace(100);

        if (s_.skillLevel == 0) s_.skillLevel = 1;
        c_ = lookUpColours(game_.paletteBuffer);
        s_.areaCount = worlddata::readAreaCount(kit::resolvePath(s_.worldName + ".WLD"));
        drawPage();

        kit::copyLayer(kLayer, 0);
        kit::fadeToPalette(game_.paletteBuffer);
        // Shown on the page, where they can be read; the next change covers them.
        showErrors(game_.paletteBuffer, errors);
        kit::setMouseRange(0, 0, 320, 200);
        kit::setMousePosition(160, 100);
        kit::showMouse();
    }

    void label(const char* text, int x, int y) { kit::printText(kLayer, text, x, y, c_.label); }

    void drawPage() {
        label("ROUNDS:", 25, 23);
        label("(1 to 1000)", 25, 33);
        drawRounds();
        upArrow(80, 22, c_);
        downArrow(80, 27, c_);

        label("SOUND EFFECTS:", 140, 23);
        label("(ON or OFF)", 140, 33);
        // The first drawing of the switches ends with a blank.
        drawSound(s_.soundEffectsOn ? "SOUND IS ON " : "SOUND IS OFF");
        upArrow(252, 22, c_);
        downArrow(252, 27, c_);

        label("MUSIC:", 140, 63);
        label("(ON or OFF)", 140, 73);
        drawMusic(s_.musicOn ? "MUSIC IS ON " : "MUSIC IS OFF");
        upArrow(183, 62, c_);
        downArrow(183, 67, c_);

        label("SKILL LEVEL:", 25, 63);
        drawSkill();
        upArrow(116, 62, c_);
        downArrow(116, 67, c_);

        label("EXTERNAL WORLD NAME", kit::kCentreX, 95);
        drawWorldName(s_.worldName);
        drawAreaCount();
    }

    void drawRounds() {
        kit::fillBox(kLayer, 24, 42, 56, 50, c_.valueBox);
        kit::printText(kLayer, std::to_string(s_.roundsToPlay), 25, 43, c_.value);
    }
    void drawSound(const char* text) {
        kit::fillBox(kLayer, 140, 42, 235, 50, c_.valueBox);
        kit::printText(kLayer, text, 140, 43, c_.value);
    }
    void drawMusic(const char* text) {
        kit::fillBox(kLayer, 140, 82, 235, 90, c_.valueBox);
        kit::printText(kLayer, text, 140, 83, c_.value);
    }
    void drawSkill() {
        kit::fillBox(kLayer, 24, 82, 106, 90, c_.valueBox);
        kit::printText(kLayer, skillName(s_.skillLevel), 25, 83, c_.value);
    }
    void drawWorldName(const std::string& name) {
        kit::fillBox(kLayer, 120, 110, 200, 120, c_.worldBox);
        kit::printText(kLayer, name, kit::kCentreX, 112, c_.value);
    }
    void drawAreaCount() {
        kit::fillBox(kLayer, 80, 138, 240, 148, c_.worldBox);
        label(("NUMBER OF AREAS: " + std::to_string(s_.areaCount)).c_str(), kit::kCentreX, 140);
    }

    void show() { kit::copyLayer(kLayer, 0); }

    void changeRounds(int delta) {
        int rounds = s_.roundsToPlay + delta;
        if (rounds > 1000) rounds = 1000;
        if (rounds < 1) rounds = 1;
        s_.roundsToPlay = static_cast<int16_t>(rounds);
        drawRounds();
        show();
    }

    void changeSkill(int delta) {
        int level = s_.skillLevel + delta;
        if (level > 3) level = 3;
        if (level < 1) level = 1;
        s_.skillLevel = static_cast<int16_t>(level);
        drawSkill();
        show();
        kit::waitRetrace(20);
    }

    void musicOn() {
        s_.musicOn = true;
        drawMusic("MUSIC IS ON");
        show();
        if (game_.music.midiDriverVector == 0) {
            // The switch is kept, but the player must know why nothing plays.
            showErrorText(0, "NO MUSIC DRIVER", game_.paletteBuffer);
            return;
        }
        // Restarted on every click, even when the tune already plays.
        const std::string name = "ZERO.MID";
        std::vector<uint8_t> buffer = midiBufferFor(midiFileSize(name));
        loadMidiFile(game_.music, name, buffer);
        playMidi(game_.music, std::move(buffer));
        if (game_.music.midiStatus > 0)
            showErrorText(0, midiStatusText(game_.music), game_.paletteBuffer);
    }

    void musicOff() {
        s_.musicOn = false;
        drawMusic("MUSIC IS OFF");
        show();
        stopMidi(game_.music);
    }

    // Every zone whose test passes acts in the same pass.
    void pollZones() {
        const Buttons b;
        if (b.leftIn(79, 87, 21, 26)) changeRounds(1);
        if (b.leftIn(79, 87, 26, 31)) changeRounds(-1);
        if (b.rightIn(79, 87, 21, 26)) changeRounds(25);
        if (b.rightIn(79, 87, 26, 31)) changeRounds(-25);
        if (b.leftIn(251, 259, 21, 26)) {
            s_.soundEffectsOn = true;
            drawSound("SOUND IS ON");
            show();
        }
        if (b.leftIn(251, 259, 26, 31)) {
            s_.soundEffectsOn = false;
            drawSound("SOUND IS OFF");
            show();
        }
        if (b.leftIn(182, 200, 61, 66)) musicOn();
        if (b.leftIn(182, 200, 66, 71)) musicOff();
        if (b.leftIn(115, 123, 61, 66)) changeSkill(1);
        if (b.leftIn(115, 123, 66, 71)) changeSkill(-1);
        if (b.leftIn(120, 200, 110, 120)) {
            enterWorldName();
            // An N typed into the name opens nothing.
            static_cast<void>(kit::keyPressed(kKeyNetwork));
        }
    }

    // Typing a world's name; the only way out is the name of a world that
    // exists. Every key press counts, in the order typed, however fast; a
    // key still held when the next one is due repeats.
    void enterWorldName() {
        kit::hideMouse();
        startScreenInput();
        int held = -1;  // the key that repeats while it stays down
        for (;;) {
            if (typed_.size() > kWorldNameLength) typed_.pop_back();
            drawWorldName(typed_);
            show();

            int code = -1;
            std::optional<kit::KeyPress> press = std::exchange(pending_, std::nullopt);
            if (!press) press = kit::nextKeyPress();
            if (press) {
                code = press->scanCode;
            } else if (held >= 0 && kit::keyDown(held)) {
                code = held;
            }
            if (code < 0) continue;
            held = -1;
            if (const char c = nameCharacter(code)) {
                typed_ += c;
                held = code;
                waitForNextKey();
            } else if (code == kEnter) {
                held = code;
                if (typed_.empty()) {
                    waitForNextKey();
                    continue;
                }
                if (acceptName()) return;
            } else if (code == kBackspace) {
                if (!typed_.empty()) typed_.pop_back();
                held = code;
                waitForNextKey();
            }
        }
    }

    // After a key: what it did shows at once; the next press is taken at
    // once, a key held on repeats after the wait.
    void waitForNextKey() {
        drawWorldName(typed_);
        show();
        for (int i = 0; i < kTypeRepeat && !pending_; ++i) {
            kit::waitRetrace(1);
            pending_ = kit::nextKeyPress();
        }
    }

    // The typed name of a world that exists becomes the world.
    bool acceptName() {
        s_.worldName = typed_;
        const std::string file = s_.worldName + ".WLD";
        // Asking for the file leaves no empty file behind.
        if (!kit::isPlainFileName(s_.worldName) || probeFile(file, false) == 0) {
            showErrorText(0, "FILE DOES NOT EXIST", game_.paletteBuffer);
            kit::waitRetrace(100);
            return false;
        }
        s_.areaCount = worlddata::readAreaCount(kit::resolvePath(file));
        drawAreaCount();
        show();
        kit::showMouse();
        // Keys typed after Enter were meant for the name, not for the page.
        startScreenInput();
        return true;
    }

    Game& game_;
    GameSettings& s_;
    Colours c_{};
    std::string typed_;  // kept between two uses of the name box in one visit
    std::optional<kit::KeyPress> pending_;  // a press taken during a key's wait
};

}  // namespace

void runOptionsScreen(Game& game) {
    OptionsScreen screen(game);
    screen.run();
}

}  // namespace game
