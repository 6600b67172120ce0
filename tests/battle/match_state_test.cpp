// The match's state as one value: what the checksum sees, what a saved state
// puts back, and that the game in play hashes as its copy does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/battle_internal.h"
#include "game/battle/match_state.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/support/test_backend.h"

namespace {

// Builds a small, known game on a test backend, then compares snapshots of it through checksums
// and single fields. Each test starts from the state SetUp leaves in game_ and in kit's global
// layers, so the snapshot helper has to run after SetUp and before the change under test.
// Checksums stand in for a comparison of the hashed fields; whatever they leave out, such as the
// clip rectangle and the screen, is checked by value.
class MatchStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setBackend(std::make_unique<testsupport::TestBackend>(
            testsupport::TestBackend::Options{"match-state", false, 0}));
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(kit::kitInit(4, 6, 0), 0);
        kit::setGraphicsMode();
        // With a count of 3, index 2 is the last object in play and index 3 the first beyond it.
        // The hash cases for positions[2] and positions[3] rely on this boundary.
        game_.area.tables[1].count = 3;
        game_.area.tables[1].positions[2] = {40, 50};
        game_.tanks[0].statusText = "STALLED";
        game::seedRandom(game_, 11);
        // The cast keeps the low byte, so pixel 37 holds 259 - 256 = 3. The pattern differs from a
        // plain fill, which lets the restore test notice a layer that was not put back.
        for (int i = 0; i < kit::kLayerBytes; ++i) kit::layerPixels(game::kPlayfieldLayer)[i] = static_cast<uint8_t>(i * 7);
    }
    void TearDown() override { kit::kitClose(); }

    game::MatchState captured() {
        game::MatchState s;
        game::captureState(game_, s);
        return s;
    }

    game::Game game_;
};

TEST_F(MatchStateTest, EveryFieldTheFutureDependsOnIsHashedAndNothingElse) {
    using Change = std::function<void(game::MatchState&)>;
    struct Case {
        const char* what;
        Change change;
        bool hashed;
    };
    // Each change must really alter its field, or a hashed case fails and an unhashed one proves
    // nothing. Flipping a bit with ^= 1 does so whatever the old value; a plain assignment needs a
    // value the fixture did not already leave there.
    const std::vector<Case> cases = {
        {"a tank's position", [](auto& s) { s.tanks[1].x += 1; }, true},
        {"a shot in flight", [](auto& s) { s.tanks[0].shot.launching = true; }, true},
        {"a stall's start", [](auto& s) { s.tanks[1].stallStart = 0.5f; }, true},
        {"a status text", [](auto& s) { s.tanks[0].statusText += "!"; }, true},
        {"a score", [](auto& s) { s.scores.p2ObjectKills = 4; }, true},
        {"an object count", [](auto& s) { s.area.tables[2].count = 1; }, true},
        {"an object in play", [](auto& s) { s.area.tables[1].positions[2].y = 51; }, true},
        {"an object's hits", [](auto& s) { s.objects[1].hits[0] = 2; }, true},
        {"an animation counter past the count", [](auto& s) { s.objects[3].animTicks[49] = 9; }, true},
        {"the round clock", [](auto& s) { s.roundStartTime = 1.0f; }, true},
        {"the time left", [](auto& s) { s.timeLeft = 7; }, true},
        {"the paused seconds", [](auto& s) { s.pausedSeconds = 2; }, true},
        {"the battle's generator", [](auto& s) { s.battleRandom(); }, true},
        {"the menus' generator", [](auto& s) { s.menuRandom.discard(1); }, true},
        {"the tick", [](auto& s) { s.tick += 1; }, true},
        {"the put mode", [](auto& s) { s.drawing.transparentPut = !s.drawing.transparentPut; }, true},
        {"the hardware palette", [](auto& s) { s.drawing.hardwarePalette[700] ^= 1; }, true},
        {"a glyph", [](auto& s) { s.drawing.font.glyphs[100] ^= 1; }, true},
        {"the font's height", [](auto& s) { s.drawing.font.height = 6; }, true},
        {"a playfield pixel", [](auto& s) { s.playfield[63999] ^= 1; }, true},
        // Nothing is read back from these in a battle.
        {"an object beyond the count", [](auto& s) { s.area.tables[1].positions[3].x = 9; }, false},
        {"a screen pixel", [](auto& s) { s.screen[5] ^= 1; }, false},
        {"the clip rectangle", [](auto& s) { s.drawing.clip.x2 = 200; }, false},
        {"the palette pictures are saved with", [](auto& s) { s.paletteBuffer[3] = 9; }, false},
    };
    const game::MatchState base = captured();
    const uint32_t before = game::stateChecksum(base);
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from hiding or causing the next one's
        // difference.
        game::MatchState changed = base;
        c.change(changed);
        // Comparing two bools checks both directions: a hashed field that leaves the sum alone
        // fails, and so does an unhashed field that moves it.
        EXPECT_EQ(game::stateChecksum(changed) != before, c.hashed) << c.what;
    }
}

TEST_F(MatchStateTest, TheGameInPlayHashesAsItsCopy) {
    const game::MatchState s = captured();
    EXPECT_EQ(game::stateChecksum(game_), game::stateChecksum(s));
    // Only the live layer changes, not the copy in s, so the sums part only if hashing the game
    // reads the layer itself.
    kit::layerPixels(game::kPlayfieldLayer)[123] ^= 1;
    EXPECT_NE(game::stateChecksum(game_), game::stateChecksum(s));
}

TEST_F(MatchStateTest, RestoringPutsBackTheRecordsTheDrawingStateAndTheLayers) {
    // Set before the capture so that the saved rectangle differs from the empty one set later.
    kit::setClipRect({10, 20, 300, 180});
    const game::MatchState saved = captured();
    const uint32_t sum = game::stateChecksum(game_);

    game_.tanks[1].damage = 50;
    game_.area.tables[1].count = 0;
    game_.battleRandom();
    kit::setTransparentPut();
    kit::setClipRect({});
    kit::Palette dark{};
    kit::setPalette(dark);
    kit::fillBox(game::kPlayfieldLayer, 0, 0, 319, 199, 1);
    kit::fillBox(game::kScreenLayer, 0, 0, 319, 199, 2);
    // Without this, a restore that did nothing could still pass the checksum comparison below.
    ASSERT_NE(game::stateChecksum(game_), sum);

    game::restoreState(game_, saved);
    EXPECT_EQ(game::stateChecksum(game_), sum);
    // The checksum ignores the clip rectangle and the screen, so a matching sum says nothing about
    // either.
    EXPECT_EQ(kit::clipRect(), (kit::ClipRect{10, 20, 300, 180}));
    EXPECT_EQ(kit::layerPixels(game::kScreenLayer)[0], saved.screen[0]);
}

TEST_F(MatchStateTest, CopyingByUseTakesOnlyThoseFields) {
    game::MatchState from = captured();
    from.timeLeft = 99;
    from.scores.p1Wins = 3;
    from.tanks[1].nukes = 12;
    // animTicks and hits sit in the same object record, yet only the first is expected to be
    // copied: the selection works on fields inside a record, not on whole records.
    from.objects[2].animTicks[4] = 8;
    from.objects[2].hits[4] = 5;
    from.drawing.clip.y1 = 4;
    game::MatchState to;
    game::copyFields(to, from, game::kRecorded);
    EXPECT_EQ(to.timeLeft, 99);
    EXPECT_EQ(to.tanks[1].nukes, 12);
    EXPECT_EQ(to.objects[2].animTicks[4], 8);
    EXPECT_EQ(to.menuRandom, from.menuRandom);
    EXPECT_EQ(to.drawing.font.glyphs, from.drawing.font.glyphs);
    // These keep the defaults of a newly made state. Scores and hits count towards the checksum
    // but are not in kRecorded, so the two selections differ.
    EXPECT_EQ(to.scores.p1Wins, 0);
    EXPECT_EQ(to.objects[2].hits[4], 0);
    EXPECT_EQ(to.drawing.clip, kit::ClipRect{});
    EXPECT_TRUE(to.playfield.empty());
}

}  // namespace
