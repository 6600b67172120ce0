// What the match and the menus both show and play: the text-mode start-up
// and BROVA.CNF, the player's files, asset loading, the final standings and
// the shared screen helpers. Nothing here plays a match or a menu.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/battle/game_state.h"

namespace game {

// The exit statuses are with the command line's options (game_options.h).

// ---------------------------------------------------------------- start-up

// The default world must exist and hold something; sets areaCount from it.
// Prints the message and gives the exit status when it does not.
std::optional<int> checkDefaultWorld(Game& game);

// The text-mode start-up: title, kit, datafile, configuration, mouse, sound
// card, MIDI driver and the start prompt. Returns nothing when the game is to
// go on in graphics mode, else the exit status.
// `connect` meets the other player of a network match, or the relay of a
// match to watch, before graphics mode, when the options ask for one.
using StartUpConnect = std::function<std::optional<int>(Game&)>;
std::optional<int> startUp(Game& game, const StartUpConnect& connect = {});

// The output levels kept in BROVA.KEY (a missing or unusable one gives the
// default), except those the command line set for this run.
void applyStoredVolumes(const PlayerPrefs& prefs);

// ---------------------------------------------------------------- configuration

// The seven values of "BROVA.CNF", [1..7] ([0] unused). Each line is read
// whole, leading blanks ignored, rounded halves to even; lines that are
// missing count as 0.
using ConfigValues = std::array<int16_t, 8>;
ConfigValues readConfigValues(worlddata::LineSource& source);
ConfigValues readConfigValues(std::string_view fileBytes);
// Takes the values into the settings; slowdownLoops is value 7 times 150,
// held within 16 bits.
void applyConfigValues(GameSettings& settings, const ConfigValues& values);

// ---------------------------------------------------------------- files

// Length of a file, found case-insensitively; 0 when it is missing. A file
// found empty is deleted unless keepEmpty, and with keepEmpty a missing file
// is created empty, as opening it for read/write access does.
uint64_t probeFile(const std::string& name, bool keepEmpty);
// True when something that is not a regular file (a folder, a FIFO, a
// device, a socket) has the name: "NAME IS NOT A FILE" rather than the text
// for a missing one.
bool presentButNotAFile(const std::string& name);

// ---------------------------------------------------------------- screens

// Asset loading before each match: sprite sheet, battle palette, the 30
// sprites and the six sound effects.
void loadBattleAssets(Game& game);

void showFinalStandings(Game& game);

// The line of the final standings that says how a recorded match is kept,
// and where it goes; the notice of the file kept shows between it and the
// outcome, at kKeptReplayNoticeY, so that it covers none of the page's text.
extern const char* const kKeepReplayHint;
constexpr int kKeepReplayHintY = 165;
constexpr int kKeptReplayNoticeY = 135;

// The outcome line of the final standings.
std::string standingsOutcome(const MatchScores& scores);

// ---------------------------------------------------------------- shared screen helpers

// A text at the top left of `layer` on a box of the colour nearest to black,
// in the colour nearest to red (or, in a palette without a red that stands
// out from that black, the entry farthest from it), so that it shows over
// any picture. The colours come from `palette`: the one the screen shows or
// is about to fade in; without one, the hardware palette.
void showErrorText(int layer, const std::string& text, const kit::Palette& palette);
void showErrorText(int layer, const std::string& text);
// Writes one of the player's files (LAST.BRP, MATCHn.BRP, BROVA.KEY) where
// the player's files go. A failure is said, naming the file and the reason,
// in a notice over the screen for a few seconds and on standard error; the
// game goes on either way.
bool writePlayerFile(const std::string& name, std::string_view bytes);
// The notice stands at the top of the screen, or at row `noticeY` where the
// screen that comes next has its own text there.
void sayWriteFailure(const std::string& name, const std::string& path, const std::string& reason, int noticeY = -1);
// The kit's last error text, drawn the same way.
void showKitError(int layer, const kit::Palette& palette);
void showKitError(int layer);
// The keys pressed since the last gathering (or the screen's start), from
// the kit's press queue: a key only acts when it was pressed on this screen,
// once per press, however short the press or long the hold.
class KeyPresses {
public:
    static KeyPresses gather() {
        KeyPresses k;
        while (const std::optional<kit::KeyPress> p = kit::nextKeyPress())
            if (p->scanCode >= 0 && p->scanCode < 128) k.pressed_[static_cast<std::size_t>(p->scanCode)] = true;
        return k;
    }
    bool has(int scanCode) const {
        return scanCode >= 0 && scanCode < 128 && pressed_[static_cast<std::size_t>(scanCode)];
    }

private:
    std::array<bool, 128> pressed_{};
};
// Errors met while a screen was put together, shown once it is up (on
// layer 0, one over the other, the latest on top) and held there for 100
// retraces; nothing happens when there are none. Empties the list.
void showErrors(const kit::Palette& palette, std::vector<std::string>& errors);
// Starts a screen's input: presses and clicks made for the screen before
// do not act on this one.
inline void startScreenInput() { kit::clearKeyPresses(); }
// Waits for a press of Escape, of any key with a character when `anyKey`, or
// for a left click when `click`. A key is waited for until it is released,
// so that it does not act on the screen that follows.
void waitForKeyOrClick(bool anyKey, bool click);
// The click of the menus (slot 1 on voice 2), when effects are on.
void clickSound(const Game& game);
// A button: face 28, light edge 29, dark edge 27, text 31 (fixed indexes).
void drawButton(int layer, int x, int y, const std::string& text);

}  // namespace game
