/*
 * Copies what a match goes on from into a snapshot and back, and sums that state up in 32 bits so
 * that two runs can be compared. stateChecksum() feeds the values one by one to StateHash, whose
 * result depends on their order, width and byte layout: moving a line or changing a type changes
 * the checksums, and those stored earlier no longer match. New state has to go into
 * captureState(), restoreState() and stateChecksum() alike, or a restored match can run
 * differently without the checksum telling.
 */
#include "game/match_state.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <type_traits>

#include "game/battle_internal.h"

namespace game {
namespace {

// Hashes plain values field by field: padding bytes never reach the hash.
class StateHash {
public:
    // state_ is created by its initializer before this body runs, so the reset has a state to work
    // on.
    StateHash() { XXH3_64bits_reset(state_); }
    ~StateHash() { XXH3_freeState(state_); }
    // A copy would hold the same state_ and free it a second time.
    StateHash(const StateHash&) = delete;
    StateHash& operator=(const StateHash&) = delete;

    template <typename T>
    void add(const T& value) {
        static_assert(std::is_arithmetic_v<T>);
        XXH3_64bits_update(state_, &value, sizeof value);
    }
    void bytes(const void* data, std::size_t size) { XXH3_64bits_update(state_, data, size); }
    // The length goes first so that neighbouring texts cannot run together: "ab" and "c" go in as
    // 2 ab 1 c, "a" and "bc" as 1 a 2 bc.
    void add(const std::string& s) {
        add(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void add(const Mt19937& generator) {
        // Each state word and the position as 64-bit little-endian words:
        // the form these checksums have always had.
        std::array<unsigned char, (Mt19937::kStateWords + 1) * 8> form;
        // Writes v into the 8-byte slot `at`, low byte first: 0x0102 becomes 02 01 and six zeros.
        auto put = [&form](std::size_t at, uint64_t v) {
            for (int i = 0; i < 8; ++i) form[at * 8 + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        for (std::size_t i = 0; i < Mt19937::kStateWords; ++i) put(i, generator.words()[i]);
        put(Mt19937::kStateWords, generator.position());
        bytes(form.data(), form.size());
    }
    uint32_t digest() const { return static_cast<uint32_t>(XXH3_64bits_digest(state_)); }

private:
    XXH3_state_t* state_ = XXH3_createState();
};

// Only the fields named here count: captureState() copies a TankRecord whole, but a field added to
// it stays out of the checksum until it is listed.
void addTank(StateHash& h, const TankRecord& t) {
    h.add(t.x);
    h.add(t.y);
    h.add(t.facing);
    h.add(t.shot.active);
    h.add(t.shot.launching);
    h.add(t.shot.direction);
    h.add(t.shot.x);
    h.add(t.shot.y);
    h.add(t.treadFrame);
    h.add(t.damage);
    h.add(t.weapon);
    h.add(t.nukes);
    h.add(t.megaNukes);
    h.add(t.engineRunning);
    h.add(t.stalled);
    h.add(t.stallStart);
    h.add(t.statusText);
}

}  // namespace

void captureState(const Game& game, MatchSnapshot& s) {
    s.tanks = game.tanks;
    s.scores = game.scores;
    s.area = game.area;
    s.objects = game.objects;
    s.roundStartTime = game.roundStartTime;
    s.timeLeft = game.timeLeft;
    s.pausedSeconds = game.pausedSeconds;
    s.menuRandom = game.menuRandom;
    s.battleRandom = game.battleRandom;
    s.tick = matchTick(game);
    s.transparentPut = kit::transparentPut();
    s.hardwarePalette = kit::hardwarePalette();
    s.font = kit::currentFont();
    // A layer without pixels leaves an empty vector, which restoreState() tells by its size and
    // skips. assign() can reuse the vector's memory when the same snapshot is filled again.
    for (auto [layer, bytes] : {std::pair{kScreenLayer, &s.screen}, std::pair{kPlayfieldLayer, &s.playfield}}) {
        const uint8_t* pixels = kit::layerPixels(layer);
        if (pixels)
            bytes->assign(pixels, pixels + kit::kLayerBytes);
        else
            bytes->clear();
    }
}

void restoreState(Game& game, const MatchSnapshot& s) {
    game.tanks = s.tanks;
    game.scores = s.scores;
    game.area = s.area;
    game.objects = s.objects;
    game.roundStartTime = s.roundStartTime;
    game.timeLeft = s.timeLeft;
    game.pausedSeconds = s.pausedSeconds;
    game.menuRandom = s.menuRandom;
    game.battleRandom = s.battleRandom;
    // The put mode, palette and font belong to the kit and not to game, so they go back through
    // its setters.
    restoreDrawingState(s.transparentPut, s.hardwarePalette, s.font);
    for (auto [layer, bytes] : {std::pair{kScreenLayer, &s.screen}, std::pair{kPlayfieldLayer, &s.playfield}}) {
        uint8_t* pixels = kit::layerPixels(layer);
        if (pixels && bytes->size() == kit::kLayerBytes) std::memcpy(pixels, bytes->data(), kit::kLayerBytes);
    }
}

void restoreDrawingState(bool transparentPut, const kit::Palette& palette, const kit::Font& font) {
    if (transparentPut)
        kit::setTransparentPut();
    else
        kit::setSolidPut();
    kit::setPalette(palette);
    kit::setCurrentFont(font);
}

uint32_t stateChecksum(const Game& game) {
    StateHash h;
    for (const TankRecord& t : game.tanks) addTank(h, t);
    h.add(game.scores.p1Wins);
    h.add(game.scores.p1ObjectKills);
    h.add(game.scores.p2Wins);
    h.add(game.scores.p2ObjectKills);
    // Only the objects in play: the tables keep what earlier areas left
    // beyond their counts, which nothing reads.
    for (int kind = 0; kind < 4; ++kind) {
        const auto& table = game.area.tables[kind];
        const ObjectBattleState& o = game.objects[kind];
        // The count goes in before the clamp: one above kMaxObjects is hashed as it is, with
        // kMaxObjects objects after it. The clamp keeps the loop inside the tables.
        h.add(table.count);
        const int count = std::clamp<int>(table.count, 0, worlddata::kMaxObjects);
        for (int i = 0; i < count; ++i) {
            h.add(table.positions[i].x);
            h.add(table.positions[i].y);
            h.add(o.hits[i]);
            h.add(o.animFrame[i]);
        }
        // Animation counters run on from area to area, all of them.
        h.bytes(o.animTicks.data(), sizeof o.animTicks);
    }
    h.add(game.roundStartTime);
    h.add(game.timeLeft);
    h.add(game.pausedSeconds);
    h.add(game.menuRandom);
    h.add(game.battleRandom);
    // Two runs in the same state at different ticks give different checksums, so only those of the
    // same tick can be compared.
    h.add(matchTick(game));
    h.add(kit::transparentPut());
    const kit::Palette& palette = kit::hardwarePalette();
    h.bytes(palette.data(), palette.size());
    const kit::Font& font = kit::currentFont();
    h.bytes(font.glyphs.data(), font.glyphs.size());
    h.bytes(font.widths.data(), font.widths.size());
    h.add(font.height);
    // The playfield; the screen is only ever drawn, never read back, so it
    // holds nothing the match goes on from.
    if (const uint8_t* pixels = kit::layerPixels(kPlayfieldLayer)) h.bytes(pixels, kit::kLayerBytes);
    return h.digest();
}

}  // namespace game
