// Everything that decides the future of a match, taken whole: for the state
// checksum that replays carry, for the state a replay starts from, and for
// saving and restoring a match (network play goes back to the last agreed
// retrace and plays forward).
//
// The fields are listed once, in visitFields below. The checksum, the
// replay's start and the copy a replay puts into the game all walk that one
// list, so a field added there is hashed and recorded wherever its uses say.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "game/battle/game_state.h"

namespace game {

// The kit's drawing state the battle reads back: the put mode, the hardware
// palette, the text font and the clip rectangle.
struct DrawingState {
    bool transparentPut = false;
    kit::Palette hardwarePalette{};
    kit::Font font;
    kit::ClipRect clip;
};

// A match's whole state as a value (copy = snapshot): the game's records,
// the match tick, the kit's drawing state and the two layers.
struct MatchState : MatchRecords {
    uint32_t tick = 0;  // retraces since the match started
    DrawingState drawing;
    // The screen and the playfield.
    std::vector<uint8_t> screen;
    std::vector<uint8_t> playfield;
};

// What a field takes part in. Saved: every field, the state is copied whole.
enum FieldUse : unsigned {
    kHashed = 1,    // in the state checksum
    kRecorded = 2,  // in the state a replay starts from
};
// A field's uses, known when the visitor is compiled: a visitor handles
// only the kinds of field its uses take in.
template <unsigned U>
struct Uses {
    static constexpr unsigned value = U;
};
using Hashed = Uses<kHashed>;
using HashedRecorded = Uses<kHashed | kRecorded>;
using Recorded = Uses<kRecorded>;
using SavedOnly = Uses<0>;

// Fields of raw bytes (palettes, the font's glyphs) go into every form as
// they are.
template <class T>
struct IsByteArray : std::false_type {};
template <std::size_t N>
struct IsByteArray<std::array<uint8_t, N>> : std::true_type {};

// The parts of a match, in the order the checksum hashes them. A replay's
// start writes its recorded fields part by part in an order of its own.
enum class StatePart { Tanks, Scores, Objects, Clock, Generators, Tick, Drawing, Pixels };
constexpr std::array<StatePart, 8> kHashOrder = {StatePart::Tanks,      StatePart::Scores, StatePart::Objects,
                                                 StatePart::Clock,      StatePart::Generators, StatePart::Tick,
                                                 StatePart::Drawing,    StatePart::Pixels};

// A tank record's fields. `v(Uses<...>{}, field...)` is called with the same field
// of every record given, so that a visitor can walk several side by side.
template <class V, class... T>
void visitTankFields(V& v, T&... t) {
    constexpr HashedRecorded all;
    v(all, t.x...);
    v(all, t.y...);
    v(all, t.facing...);
    v(all, t.shot.active...);
    v(all, t.shot.launching...);
    v(all, t.shot.direction...);
    v(all, t.shot.x...);
    v(all, t.shot.y...);
    v(all, t.treadFrame...);
    v(all, t.damage...);
    v(all, t.weapon...);
    v(all, t.nukes...);
    v(all, t.megaNukes...);
    v(all, t.engineRunning...);
    v(all, t.stalled...);
    v(all, t.stallStart...);
    v(all, t.statusText...);
}

template <class First, class... Rest>
const First& firstOf(const First& first, const Rest&...) {
    return first;
}

// One part of the match's fields, of every state given (walked side by side).
// A tank record goes to the visitor whole: a visitor walks it with
// visitTankFields in the order its form needs.
template <class V, class... S>
void visitPart(StatePart part, V& v, S&... s) {
    switch (part) {
        case StatePart::Tanks:
            for (std::size_t p = 0; p < 2; ++p) v(HashedRecorded{}, s.tanks[p]...);
            break;
        case StatePart::Scores:
            v(Hashed{}, s.scores.p1Wins...);
            v(Hashed{}, s.scores.p1ObjectKills...);
            v(Hashed{}, s.scores.p2Wins...);
            v(Hashed{}, s.scores.p2ObjectKills...);
            break;
        case StatePart::Objects:
            for (std::size_t kind = 0; kind < 4; ++kind) {
                v(Hashed{}, s.area.tables[kind].count...);
                // Only the objects in play: the tables keep what earlier
                // areas left beyond their counts, which nothing reads.
                const auto count = static_cast<std::size_t>(
                    std::clamp<int>(firstOf(s...).area.tables[kind].count, 0, worlddata::kMaxObjects));
                for (std::size_t i = 0; i < count; ++i) {
                    v(Hashed{}, s.area.tables[kind].positions[i].x...);
                    v(Hashed{}, s.area.tables[kind].positions[i].y...);
                    v(Hashed{}, s.objects[kind].hits[i]...);
                    v(Hashed{}, s.objects[kind].animFrame[i]...);
                }
                // Animation counters run on from area to area, and from the
                // match before: all of them.
                v(HashedRecorded{}, s.objects[kind].animTicks...);
            }
            break;
        case StatePart::Clock:
            v(Hashed{}, s.roundStartTime...);
            // The HUD shows it from the round before until the clock runs.
            v(HashedRecorded{}, s.timeLeft...);
            v(Hashed{}, s.pausedSeconds...);
            break;
        case StatePart::Generators:
            v(HashedRecorded{}, s.menuRandom...);
            v(HashedRecorded{}, s.battleRandom...);
            break;
        case StatePart::Tick:
            v(Hashed{}, s.tick...);
            break;
        case StatePart::Drawing:
            v(HashedRecorded{}, s.drawing.transparentPut...);
            v(HashedRecorded{}, s.drawing.hardwarePalette...);
            v(Recorded{}, s.paletteBuffer...);
            v(HashedRecorded{}, s.drawing.font.glyphs...);
            v(HashedRecorded{}, s.drawing.font.widths...);
            v(HashedRecorded{}, s.drawing.font.height...);
            // The battle never moves it; kept so that a restored match draws
            // inside the same rectangle whatever drew in between.
            v(SavedOnly{}, s.drawing.clip...);
            break;
        case StatePart::Pixels:
            // The screen is only ever drawn, never read back, so it holds
            // nothing the match goes on from.
            v(SavedOnly{}, s.screen...);
            v(Hashed{}, s.playfield...);
            break;
    }
}

// Every field of the states given, in the checksum's order.
template <class V, class... S>
void visitFields(V& v, S&... s) {
    for (StatePart part : kHashOrder) visitPart(part, v, s...);
}

// The game's state now, the kit's drawing state and layers included.
void captureState(const Game& game, MatchState& state);
// Puts everything back but the tick, which the caller's clock owns.
void restoreState(Game& game, const MatchState& state);
// Copies the fields that have one of `uses`.
void copyFields(MatchState& to, const MatchState& from, unsigned uses);

// 32 bits of a hash over every hashed field of a state.
uint32_t stateChecksum(const MatchState& state);
// The same over the game as it is now, the match tick included.
uint32_t stateChecksum(const Game& game);

}  // namespace game
