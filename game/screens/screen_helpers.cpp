// Small pieces every screen of the shell draws the same way.
#include "game/input/controls.h"
#include "game/screens/screens.h"
#include "kit/platform/command_line/command_line.h"
#include "kit/scancodes.h"

namespace game {
namespace {

using namespace kit::scan;


// Squared distance between entries a and b, three components each, so the results compare without
// a root; limits held against it must be squared too.
int distance(const kit::Palette& p, int a, int b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        const int delta = p[a * 3 + c] - p[b * 3 + c];
        d += delta * delta;
    }
    return d;
}

// Red that stands out from the box; a palette with no such red gives the
// entry that stands out most.
int errorTextColour(const kit::Palette& p, int box) {
    // A difference of 24 in one component is enough, or 14 in all three (588 against 576).
    constexpr int kEnough = 24 * 24;
    const int red = kit::nearestPaletteColour(p, 63, 0, 0);
    if (distance(p, red, box) >= kEnough) return red;
    // The search starts from the red and needs a strictly larger distance, so a palette of equal
    // entries still gives a valid index.
    int best = red;
    for (int i = 0; i < 256; ++i)
        if (distance(p, i, box) > distance(p, best, box)) best = i;
    return best;
}

}  // namespace

void showErrorText(int layer, const std::string& text, const kit::Palette& palette) {
    const int box = kit::nearestPaletteColour(palette, 0, 0, 0);
    // The box goes down before the text and leaves a pixel around it, measured in the font loaded
    // at the time.
    kit::fillBox(layer, 0, 0, kit::textWidth(text) + 1, kit::currentFont().height + 1, box);
    kit::printText(layer, text, 1, 1, errorTextColour(palette, box));
}

void showErrorText(int layer, const std::string& text) {
    showErrorText(layer, text, kit::hardwarePalette());
}

void sayWriteFailure(const std::string& name, const std::string& path, const std::string& reason, int noticeY) {
    constexpr int kWriteFailureRetraces = 210;
    // The notice holds 40 characters: the file and the reason come first.
    constexpr std::size_t kNoticeColumns = 40;
    const std::string said = name + ": " + reason;
    // 13 is the length of "CANNOT WRITE ": "LAST.BRP: disk full" has 19 characters and gets it, 32
    // in all, while anything over 27 goes without.
    const std::string text = said.size() + 13 <= kNoticeColumns ? "CANNOT WRITE " + said : said;
    if (noticeY < 0) kit::showNotice(text, kWriteFailureRetraces);
    else kit::showNoticeAt(noticeY, text, kWriteFailureRetraces);
    // The full path appears only here; the notice has room for just the name.
    commandline::error("cannot write " + path + ": " + reason);
}

// False means the failure has already been told to the player, so a caller need not report it
// again.
bool writePlayerFile(const std::string& name, std::string_view bytes) {
    const std::string path = kit::resolvePath(name, kit::FileUse::Write);
    std::string reason;
    if (worlddata::writeFileReplacing(path, bytes, &reason)) return true;
    sayWriteFailure(name, path, reason);
    return false;
}

void showKitError(int layer, const kit::Palette& palette) {
    showErrorText(layer, kit::kitLastErrorText(), palette);
}

void showKitError(int layer) { showErrorText(layer, kit::kitLastErrorText()); }

void showErrors(const kit::Palette& palette, std::vector<std::string>& errors) {
    if (errors.empty()) return;
    for (const std::string& e : errors) showErrorText(0, e, palette);
    errors.clear();
    kit::waitRetrace(100);
}

void waitForKeyOrClick(bool anyKey, bool click) {
    for (;;) {
        if (click && kit::mouseLeftClicked()) return;
        // A pad's A or B leaves a page as a key or a click does.
        if (padButtonHit(kit::PadA) || padButtonHit(kit::PadB)) return;
        const std::optional<kit::KeyPress> press = kit::nextKeyPress();
        if (!press) continue;
        // Escape leaves even when both flags are false. Other keys without a character are taken
        // from the queue and ignored.
        if (press->scanCode == kEsc || (anyKey && press->character != 0)) {
            while (kit::keyDown(press->scanCode)) kit::waitRetrace(1);
            return;
        }
    }
}

void clickSound(const Game& game) {
    if (game.settings.soundEffectsOn) kit::playSound(1, 2, assets::kEffectsRate, 0);
}

void drawButton(int layer, int x, int y, const std::string& text) {
    // x2 is the last column, inside the button: one character at x 0 gives 23, a width of 24.
    const int x2 = x + 8 * static_cast<int>(text.size()) + 15;
    // The face is filled first, since the edges and the text are drawn over it.
    kit::fillBox(layer, x, y, x2, y + 15, 28);
    kit::drawLine(layer, x, y, x, y + 14, 29);
    kit::drawLine(layer, x, y, x2 - 1, y, 29);
    kit::drawLine(layer, x + 1, y + 15, x2, y + 15, 27);
    kit::drawLine(layer, x2, y + 1, x2, y + 15, 27);
    kit::printText(layer, text, x + 8, y + 4, 31);
}

}  // namespace game
