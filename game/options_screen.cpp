// The options screen: rounds per match, sound effects and music switches,
// skill level and the world, set with the mouse on small arrows and by typing
// a world's name. Every change goes straight into the settings.
#include <array>

#include "game/music.h"
#include "game/net_match.h"
#include "game/shell.h"

namespace game {
namespace {

// The page is built on this layer and show() copies it to layer 0 in one go, so half-drawn boxes
// are not seen.
constexpr int kLayer = 1;
constexpr int kKeyEsc = 1;
constexpr int kKeyNetwork = 49;  // N
constexpr int kKeyEnter = 28;
constexpr int kKeyBackspace = 14;
// The length without the ".WLD" that is added later. enterWorldName() keeps to it by dropping the
// surplus character before it draws.
constexpr std::size_t kWorldNameLength = 8;

// Scan codes of A..Z and of the digits 0..9 of the top row, in the order
// they are tested.
constexpr std::array<int, 26> kLetterKeys = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The index is the digit itself: 0 comes first although its key, scan code 11, sits after the 9.
// typeKey() relies on this when it adds the index to '0'.
constexpr std::array<int, 10> kDigitKeys = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Palette indices rather than colours: they hold only for the palette they were looked up in, so
// open() fetches them again after unpacking it.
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
bool leftClickIn(int xAbove, int xBelow, int yAbove, int yBelow) {
    return pointerInside(xAbove, xBelow, yAbove, yBelow) && kit::mouseLeftButton();
}
bool rightClickIn(int xAbove, int xBelow, int yAbove, int yBelow) {
    return pointerInside(xAbove, xBelow, yAbove, yBelow) && kit::mouseRightButton();
}

// Any level other than 2 and 3 reads as beginner, a level of 0 included.
const char* skillName(int16_t level) {
    switch (level) {
        case 2: return "INTERMIDIATE";
        case 3: return "ADVANCED";
        default: return "BEGINNER";
    }
}

// The tip is at (x + 3, y) and the base at y + 3, so an arrow covers x to x + 6 and y to y + 3.
// Its click zone in pollZones() is given one pixel outside that: the arrow at (80, 22) has the
// zone 79, 87, 21, 26. Whoever moves an arrow must move its zone too.
void upArrow(int x, int y, const Colours& c) {
    kit::fillTriangle(kLayer, x, y + 3, x + 3, y, x + 6, y + 3, c.arrow);
}
void downArrow(int x, int y, const Colours& c) {
    kit::fillTriangle(kLayer, x, y, x + 3, y + 3, x + 6, y, c.arrow);
}

class OptionsScreen {
public:
    explicit OptionsScreen(Game& game) : game_(game), s_(game.settings) {}

    // Stays until Esc or until the network page has opened a session; in both cases the screen
    // fades to black before returning.
    void run() {
        open();
        // N typed before (in the menu, in a world's name) opens nothing.
        static_cast<void>(kit::keyPressed(kKeyNetwork));
        for (;;) {
            // Also sets the pace of the mouse zones, which are polled once every ten retraces.
            kit::waitRetrace(10);
            pollZones();
            if (kit::keyDown(kKeyEsc)) break;
            if (kit::keyPressed(kKeyNetwork)) {
                runNetworkScreen(game_);
                // The match is started by the code that opened this screen, so the loop has to end
                // here. Without a session the page is built anew, since the network page has
                // cleared layer 0 and hidden the mouse.
                if (networkMatchReady()) break;
                open();
                static_cast<void>(kit::keyPressed(kKeyNetwork));
            }
        }
        kit::hideMouse();
        kit::fadeToColour(0, 0, 0);
        // The menu tune's bytes stay with the music until another tune or a
        // stop replaces them: the driver may still be reading them.
    }

private:
    // Builds the whole page, on entry and again after the network page. The order matters: the
    // palette must be there before the colours are looked up in it, and the font before any text
    // is printed.
    void open() {
        kit::clearLayer(kLayer);
        kit::clearLayer(0);
        if (kit::unpackImageToLayer(3, kLayer, 0, 0) != 0) showKitError(kLayer);
        if (kit::unpackPalette(8, game_.paletteBuffer) != 0) showKitError(0);
        if (kit::loadFont(kit::resolvePath("HITECH.FNT")) != 0) showKitError(0);
        kit::waitRetrace(100);

        // A level of 0 is taken as beginner, so that changeSkill() starts from a level within 1 to
        // 3.
        if (s_.skillLevel == 0) s_.skillLevel = 1;
        c_ = lookUpColours(game_.paletteBuffer);
        // The count comes from the world file itself, so the page shows what the named world holds
        // now.
        s_.areaCount = worlddata::readAreaCount(kit::resolvePath(s_.worldName + ".WLD"));
        drawPage();

        // The finished page has to be on the visible layer before the palette is faded in.
        kit::copyLayer(kLayer, 0);
        kit::fadeToPalette(game_.paletteBuffer);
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

    // The box wipes the old value first, or going from 1000 to 999 would leave a digit standing.
    // Like the other draw functions it touches only the hidden layer; the caller must call show().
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
        // The joined string is a temporary, but it lives until label() has returned, which is long
        // enough for its characters to be printed.
        label(("NUMBER OF AREAS: " + std::to_string(s_.areaCount)).c_str(), kit::kCentreX, 140);
    }

    void show() { kit::copyLayer(kLayer, 0); }

    // Adds in int and clamps to 1 to 1000 before narrowing to 16 bits. With 990 rounds a step of
    // 25 gives 1015 and so 1000; with 20 a step of -25 gives -5 and so 1.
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
        // Together with the wait in run() this leaves at least 30 retraces between two steps,
        // where the rounds need only 10: there are just three levels to pass through.
        kit::waitRetrace(20);
    }

    void musicOn() {
        s_.musicOn = true;
        drawMusic("MUSIC IS ON");
        show();
        // Restarted on every click, even when the tune already plays.
        const std::string name = "ZERO.MID";
        std::vector<uint8_t> buffer = midiBufferFor(midiFileSize(name));
        loadMidiFile(game_.music, name, buffer);
        // The buffer is handed over to the music, which needs the bytes while the tune plays; it
        // must not be used here afterwards.
        playMidi(game_.music, std::move(buffer));
        // A positive status is an error, shown as text. The music setting stays on even then.
        if (game_.music.midiStatus > 0) showErrorText(0, midiStatusText(game_.music));
    }

    void musicOff() {
        s_.musicOn = false;
        drawMusic("MUSIC IS OFF");
        show();
        stopMidi(game_.music);
    }

    // Every zone whose test passes acts in the same pass.
    void pollZones() {
        // The zones of an arrow pair share the border y = 26, but the test is strict, so that row
        // belongs to neither and one click cannot count up and down at once. The left button steps
        // by 1, the right one by 25.
        if (leftClickIn(79, 87, 21, 26)) changeRounds(1);
        if (leftClickIn(79, 87, 26, 31)) changeRounds(-1);
        if (rightClickIn(79, 87, 21, 26)) changeRounds(25);
        if (rightClickIn(79, 87, 26, 31)) changeRounds(-25);
        if (leftClickIn(251, 259, 21, 26)) {
            s_.soundEffectsOn = true;
            drawSound("SOUND IS ON");
            show();
        }
        if (leftClickIn(251, 259, 26, 31)) {
            s_.soundEffectsOn = false;
            drawSound("SOUND IS OFF");
            show();
        }
        if (leftClickIn(182, 200, 61, 66)) musicOn();
        if (leftClickIn(182, 200, 66, 71)) musicOff();
        if (leftClickIn(115, 123, 61, 66)) changeSkill(1);
        if (leftClickIn(115, 123, 66, 71)) changeSkill(-1);
        // These are the edges of the box that drawWorldName() fills.
        if (leftClickIn(120, 200, 110, 120)) {
            enterWorldName();
            static_cast<void>(kit::keyPressed(kKeyNetwork));
        }
    }

    // Typing a world's name; the only way out is the name of a world that exists.
    void enterWorldName() {
        kit::hideMouse();
        for (;;) {
            // typeKey() adds without looking at the length, so a ninth character is taken off
            // again here, before it is drawn or can be accepted.
            if (typed_.size() > kWorldNameLength) typed_.pop_back();
            drawWorldName(typed_);
            show();

            // Letters and digits go before Enter and Backspace: while one is held, those two are
            // not looked at.
            if (typeKey()) continue;
            if (kit::keyDown(kKeyEnter)) {
                if (typed_.empty()) {
                    kit::waitRetrace(15);
                    continue;
                }
                // The setting is written before the file is looked for. A refused name does not
                // last, as the loop ends only with a name whose file is found.
                s_.worldName = typed_;
                const std::string file = s_.worldName + ".WLD";
                // Asking for the file leaves no empty file behind.
                if (probeFile(file, false) == 0) {
                    // Printed straight onto the visible layer, so the next show() wipes it without
                    // any cleaning up. The typed name stays and can be edited.
                    kit::printText(0, "FILE DOES NOT EXIST", 1, 1,
                                   kit::nearestPaletteColour(game_.paletteBuffer, 63, 0, 0));
                    kit::waitRetrace(100);
                    continue;
                }
                // The count belongs to the name and has to change along with it.
                s_.areaCount = worlddata::readAreaCount(kit::resolvePath(file));
                drawAreaCount();
                show();
                kit::showMouse();
                return;
            }
            if (kit::keyDown(kKeyBackspace)) {
                if (!typed_.empty()) typed_.pop_back();
                kit::waitRetrace(15);
            }
        }
    }

    // A held letter or digit joins the name (the first one in test order).
    bool typeKey() {
        for (std::size_t i = 0; i < kLetterKeys.size(); ++i) {
            if (kit::keyDown(kLetterKeys[i])) {
                // The index counts from A: scan code 49 stands at index 13 and gives 'N'.
                typed_ += static_cast<char>('A' + i);
                kit::waitRetrace(15);
                return true;
            }
        }
        for (std::size_t i = 0; i < kDigitKeys.size(); ++i) {
            if (kit::keyDown(kDigitKeys[i])) {
                typed_ += static_cast<char>('0' + i);
                kit::waitRetrace(15);
                return true;
            }
        }
        return false;
    }

    Game& game_;
    // Refers to the game's own settings: there is no copy to confirm, and leaving with Esc undoes
    // nothing.
    GameSettings& s_;
    Colours c_{};
    std::string typed_;  // kept between two uses of the name box in one visit
};

}  // namespace

void runOptionsScreen(Game& game) {
    OptionsScreen screen(game);
    screen.run();
}

}  // namespace game
