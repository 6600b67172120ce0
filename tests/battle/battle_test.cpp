// Battle rounds driven frame by frame on a scripted backend: a virtual
// retrace clock whose ticks press and release keys, a settable time of day,
// a synthetic sprite sheet and hand-made areas.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/datafile_layout.h"
#include "game/battle/battle.h"
#include "game/battle/battle_internal.h"
#include "game/computer/computer_player.h"
#include "game/battle/game_state.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "tests/support/test_backend.h"

namespace {

namespace fs = std::filesystem;
using game::RoundResult;
using worlddata::ObjectKind;

// Scan codes.
constexpr int kUp = 72, kLeft = 75, kDown = 80, kRight = 77, kCtrl = 29, kAlt = 56;
constexpr int kW = 17, kA = 30, kS = 31, kD = 32, kTab = 15, kCaps = 58;
constexpr int kEsc = 1, kP = 25, kStar = 55;

constexpr int kBg = 15;  // the playfield background (white in the test palette)
int colourOf(int sprite) { return 100 + sprite; }

using ScriptBackend = testsupport::TestBackend;

constexpr const auto& kSheet = assets::kSheetCells;

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

class Battle : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = std::make_unique<ScriptBackend>(ScriptBackend::Options{"battle-script", true, 100});
        backend_ = b.get();
        kit::setBackend(std::move(b));
        ASSERT_EQ(kit::kitInit(4, 6, 0), 0);
        kit::setGraphicsMode();
        kit::installKeyboard();

        oldDir_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "brova-battle-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);

        game_.paletteBuffer.fill(0);
        for (int c = 0; c < 3; ++c) game_.paletteBuffer[kBg * 3 + c] = 63;
        kit::setPalette(game_.paletteBuffer);
        cutSprites();
        newArea();
    }

    void TearDown() override {
        kit::kitClose();
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }

    void cutSprites() {
        const int sheet = 3;
        kit::clearLayer(sheet);
        for (int id = 0; id < game::SpriteCount; ++id) {
            const assets::SheetRect& r = kSheet[id];
            kit::fillBox(sheet, r.x1, r.y1, r.x2, r.y2, colourOf(id));
        }
        kit::fillBox(sheet, 160, 0, 180, 20, kBg);  // the three blank erasers
        for (int id = 0; id < game::SpriteCount; ++id) {
            const assets::SheetRect& r = kSheet[id];
            kit::getSprite(sheet, r.x1, r.y1, r.x2, r.y2, game_.sprites[id]);
        }
    }

    // A fresh, empty area on a white playfield, as area entry leaves it.
    void newArea() {
        kit::hw::releaseAllKeys();
        backend_->clearScript();
        game_.area = {};
        for (auto& s : game_.objects) {
            s.hits.fill(0);
            s.animFrame.fill(1);
            s.animTicks.fill(0);
        }
        for (auto& t : game_.tanks) {
            t.stalled = false;
            t.statusText.clear();
            t.weapon = game::Nuke;
        }
        game_.scores = {};
        round_ = {};
        kit::setSolidPut();
        kit::fillBox(3, 0, 0, 319, 199, kBg);
    }

    void placeTank(int player, int x, int y, int facing) {
        game_.tanks[player].x = static_cast<int16_t>(x);
        game_.tanks[player].y = static_cast<int16_t>(y);
        game_.tanks[player].facing = static_cast<int16_t>(facing);
    }

    void addObject(ObjectKind kind, int x, int y) {
        auto& table = game_.area[kind];
        table.positions[table.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        static constexpr int pictures[4] = {game::SprTrees, game::SprWall, game::SprHouse,
                                            game::SprWater1};
        kit::putSprite(3, x, y, game_.sprites[pictures[static_cast<int>(kind)]]);
    }

    void start() { game::startRound(game_, round_); }

    // Holds a key from frame `first` to frame `last` of the frames still to
    // come (1 is the next frame), each frame taking one retrace.
    void hold(int code, int first, int last) {
        const long base = backend_->ticks();
        backend_->at(base + first - 1, code, true);
        backend_->at(base + last, code, false);
    }

    struct Run {
        std::optional<RoundResult> result;
        int frames = 0;
    };
    Run run(int maxFrames) {
        Run r;
        while (r.frames < maxFrames && !r.result) {
            r.result = game::runFrame(game_, round_);
            ++r.frames;
        }
        return r;
    }

    static uint8_t pixel(int layer, int x, int y) { return kit::layerPixels(layer)[y * 320 + x]; }

    // From here on the frames run as a match does, with the computer at
    // `level` in tank `player`'s seat (the other tank takes the keys).
    void computerDrives(int player, game::ComputerLevel level, uint32_t seed = 7) {
        if (!game_.input.active) game::beginMatchInput(game_);
        game_.input.drivers[player] = game::makeComputerPlayer(level, seed);
        game_.input.sampledAt = ~0ull;  // the next frame asks the drivers afresh
    }

    ScriptBackend* backend_ = nullptr;
    game::Game game_;
    game::RoundState round_;
    fs::path dir_;
    fs::path oldDir_;
};

TEST_F(Battle, SteeringObeysTheFirstKeyAndCarriesTheBackground) {
    struct Case {
        std::vector<int> keys;
        int dx, dy, facing, tread;
    };
    const Case cases[] = {
        {{kUp, kLeft}, 0, -1, game::FacingUp, 2},
        {{kLeft, kDown}, -1, 0, game::FacingLeft, 2},
        {{kDown, kRight}, 0, 1, game::FacingDown, 2},
        {{kRight}, 1, 0, game::FacingRight, 2},
        {{}, 0, 0, game::FacingRight, 1},
    };
    for (const Case& c : cases) {
        newArea();
        placeTank(0, 150, 100, game::FacingRight);
        placeTank(1, 20, 20, game::FacingDown);
        start();
        for (int key : c.keys) hold(key, 1, 1);
        EXPECT_FALSE(run(1).result);
        const auto& t = game_.tanks[0];
        EXPECT_EQ(t.x, 150 + c.dx);
        EXPECT_EQ(t.y, 100 + c.dy);
        EXPECT_EQ(t.facing, c.facing);
        EXPECT_EQ(t.treadFrame, c.tread);
        EXPECT_EQ(t.damage, 0);
    }

    // Player 2 drives left: the eraser behind keeps the trail white.
    newArea();
    placeTank(0, 20, 20, game::FacingDown);
    placeTank(1, 200, 60, game::FacingLeft);
    start();
    hold(kA, 1, 5);
    EXPECT_FALSE(run(5).result);
    EXPECT_EQ(game_.tanks[1].x, 195);
    for (int x = 215; x <= 219; ++x) EXPECT_EQ(pixel(3, x, 70), kBg) << x;
    const int shown = pixel(3, 214, 70);
    EXPECT_TRUE(shown == colourOf(game::SprP2Left1) || shown == colourOf(game::SprP2Left2));
}

TEST_F(Battle, PushingAgainstAnEdgeFor101FramesDestroysTheTank) {
    struct Case {
        int player, key, x, y;
        RoundResult result;
    };
    const Case cases[] = {
        {0, kUp, 100, 0, RoundResult::Player2Wins},
        {0, kLeft, 0, 100, RoundResult::Player2Wins},
        {1, kS, 100, 160, RoundResult::Player1Wins},
        {1, kD, 300, 100, RoundResult::Player1Wins},
    };
    for (const Case& c : cases) {
        newArea();
        placeTank(c.player, c.x, c.y, game::FacingRight);
        placeTank(1 - c.player, c.player == 0 ? 200 : 50, 50, game::FacingUp);
        start();
        const long before = backend_->ticks();
        hold(c.key, 1, 1000);
        const Run r = run(200);
        ASSERT_TRUE(r.result);
        EXPECT_EQ(*r.result, c.result);
        EXPECT_EQ(r.frames, 101);
        const auto& t = game_.tanks[c.player];
        EXPECT_EQ(t.damage, 101);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.treadFrame, 2);  // flipped 101 times
        EXPECT_EQ(game_.tanks[1 - c.player].damage, 0);
        EXPECT_EQ(backend_->ticks() - before, 101 + 370);  // frames, then the explosion
    }
}

TEST_F(Battle, ContactWithObjectsCostsDamageEveryFrame) {
    struct Case {
        ObjectKind kind;
        std::vector<std::pair<int, int>> places;
        int picture, frames, damage;
    };
    const Case cases[] = {
        {ObjectKind::Walls, {{105, 100}}, game::SprWall, 21, 105},
        {ObjectKind::Walls, {{105, 100}, {95, 105}}, game::SprWall, 11, 110},
        {ObjectKind::Trees, {{90, 100}}, game::SprTrees, 101, 101},
        {ObjectKind::Houses, {{110, 110}}, game::SprHouse, 101, 101},
    };
    for (const Case& c : cases) {
        newArea();
        for (auto [x, y] : c.places) addObject(c.kind, x, y);
        placeTank(0, 100, 100, game::FacingUp);
        placeTank(1, 250, 20, game::FacingUp);
        start();
        const Run before = run(c.frames - 1);
        EXPECT_FALSE(before.result);
        const Run last = run(1);
        ASSERT_TRUE(last.result);
        EXPECT_EQ(*last.result, RoundResult::Player2Wins);
        EXPECT_EQ(game_.tanks[0].damage, c.damage);
        // The object is drawn over the tank.
        EXPECT_EQ(pixel(3, 112, 112), colourOf(c.picture));
    }
}

TEST_F(Battle, WaterStallsTheEngineByTheTimeOfDay) {
    struct Step {
        double seconds;  // after the stall began
        const char* status;
        bool engine, stalled;
        int x;
    };
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 250, 20, game::FacingUp);
    addObject(ObjectKind::Water, 105, 100);
    start();
    hold(kRight, 1, 100000);
    ASSERT_FALSE(run(1).result);  // drives in and stalls
    auto& t = game_.tanks[0];
    EXPECT_EQ(t.statusText, "STALLED");
    EXPECT_FALSE(t.engineRunning);
    EXPECT_EQ(t.x, 101);
    const float stallStart = t.stallStart;

    const Step steps[] = {
        {4.4, "STALLED", false, true, 101},
        {4.5, "STALLED", false, true, 101},  // 4.5 rounds to 4
        {4.6, "STARTED", true, true, 101},
        {9.4, "STARTED", true, true, 102},
        {9.5, "", true, false, 103},         // 9.5 rounds to 10
        {9.6, "STALLED", false, true, 104},  // still in water: stalls again
    };
    for (const Step& s : steps) {
        backend_->setTime(static_cast<double>(stallStart) + s.seconds);
        ASSERT_FALSE(run(1).result);
        EXPECT_EQ(t.statusText, s.status) << s.seconds;
        EXPECT_EQ(t.engineRunning, s.engine) << s.seconds;
        EXPECT_EQ(t.stalled, s.stalled) << s.seconds;
        EXPECT_EQ(t.x, s.x) << s.seconds;
    }
    // The HUD of that last frame was drawn before the new stall: frame and bar.
    EXPECT_EQ(pixel(3, 9, 189), 0);
    EXPECT_EQ(pixel(3, 10, 190), 30);

    // A stall that begins just before midnight runs out after ten seconds.
    newArea();
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 250, 20, game::FacingUp);
    addObject(ObjectKind::Water, 105, 100);
    backend_->setTime(86398.0);
    start();
    ASSERT_FALSE(run(1).result);
    const Step overMidnight[] = {
        {4.0, "STALLED", false, true, 100},
        {5.0, "STARTED", true, true, 100},
        {10.0, "", true, false, 100},
    };
    for (const Step& s : overMidnight) {
        backend_->setTime(86398.0 + s.seconds - 86400.0);
        ASSERT_FALSE(run(1).result);
        EXPECT_EQ(t.statusText, s.status) << s.seconds;
        EXPECT_EQ(t.stalled, s.stalled) << s.seconds;
        EXPECT_EQ(t.x, s.x) << s.seconds;
    }
}

TEST_F(Battle, ObjectsFallAtTheirHitLimitAndCountForTheShooter) {
    struct Case {
        ObjectKind kind;
        int limit, mark, player;
    };
    const Case cases[] = {
        {ObjectKind::Trees, 30, 31, 0},  {ObjectKind::Trees, 30, 31, 1},
        {ObjectKind::Houses, 25, 26, 0}, {ObjectKind::Houses, 25, 26, 1},
        {ObjectKind::Walls, 500, 500, 0}, {ObjectKind::Walls, 500, 500, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " player "
                                        << c.player);
        newArea();
        placeTank(0, 100, 100, game::FacingRight);
        placeTank(1, 200, 100, game::FacingLeft);
        const int objectX = c.player == 0 ? 125 : (c.kind == ObjectKind::Trees ? 150 : 175);
        addObject(c.kind, objectX, 100);
        start();
        hold(c.player == 0 ? kCtrl : kTab, 1, 100000);

        // One hit per frame: the projectile meets the object in its launch frame.
        ASSERT_FALSE(run(c.limit - 1).result);
        const auto& state = game_.state(c.kind);
        EXPECT_EQ(state.hits[0], c.limit - 1);
        EXPECT_EQ(game_.scores.p1ObjectKills + game_.scores.p2ObjectKills, 0);

        ASSERT_FALSE(run(1).result);
        EXPECT_EQ(state.hits[0], c.mark);
        EXPECT_EQ(game_.scores.p1ObjectKills, c.player == 0 ? 1 : 0);
        EXPECT_EQ(game_.scores.p2ObjectKills, c.player == 1 ? 1 : 0);
        if (c.kind == ObjectKind::Walls) {
            EXPECT_EQ(game_.area[c.kind].positions[0].x, game::kParkX);
            EXPECT_EQ(game_.area[c.kind].positions[0].y, game::kParkY);
        }

        // The next projectile passes.
        ASSERT_FALSE(run(1).result);
        EXPECT_TRUE(game_.tanks[c.player].shot.active);
        EXPECT_EQ(state.hits[0], c.mark);
        EXPECT_EQ(game_.scores.p1ObjectKills + game_.scores.p2ObjectKills, 1);
        EXPECT_EQ(game_.tanks[c.player].nukes, 5000 - (c.limit + 1));
    }
}

TEST_F(Battle, TankHitsCostTheWeaponInUseAtTheHit) {
    struct Case {
        int shooter, fireKey, switchKey;  // switchKey held in frames 2..3, -1 for none
        int damage, nukesUsed, megaNukesUsed, weapon;
    };
    const Case cases[] = {
        {0, kCtrl, -1, 1, 1, 0, game::Nuke},
        {0, kAlt, -1, 2, 0, 1, game::MegaNuke},
        {0, kCtrl, kAlt, 1, 1, 0, game::Nuke},  // player 1's keys leave a flying shot alone
        {1, kTab, -1, 1, 1, 0, game::Nuke},
        {1, kCaps, -1, 2, 0, 1, game::MegaNuke},
        {1, kTab, kCaps, 2, 1, 0, game::MegaNuke},  // player 2 switches in flight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shooter " << c.shooter << " key " << c.fireKey);
        newArea();
        placeTank(0, 100, 100, game::FacingRight);
        placeTank(1, 150, 100, game::FacingLeft);
        start();
        hold(c.fireKey, 1, 1);
        if (c.switchKey >= 0) hold(c.switchKey, 2, 3);
        ASSERT_FALSE(run(5).result);
        const auto& shooter = game_.tanks[c.shooter];
        EXPECT_EQ(game_.tanks[1 - c.shooter].damage, c.damage);
        EXPECT_EQ(shooter.damage, 0);
        EXPECT_EQ(shooter.nukes, 5000 - c.nukesUsed);
        EXPECT_EQ(shooter.megaNukes, 100 - c.megaNukesUsed);
        EXPECT_EQ(shooter.weapon, c.weapon);
        EXPECT_FALSE(shooter.shot.active);
    }
}

TEST_F(Battle, RoundEndsInTheOrderOfTheFrame) {
    // Esc and P together: abandoned, no pause.
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 100, game::FacingLeft);
    start();
    long before = backend_->ticks();
    hold(kEsc, 1, 5);
    hold(kP, 1, 5);
    Run r = run(3);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(*r.result, RoundResult::Abandoned);
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(backend_->ticks() - before, 1);
    EXPECT_EQ(game_.pausedSeconds, 0);

    // Both tanks above 100 in one frame, Esc held too: player 1's tank goes.
    newArea();
    placeTank(0, 100, 0, game::FacingUp);
    placeTank(1, 0, 100, game::FacingLeft);
    start();
    game_.tanks[0].damage = 100;
    game_.tanks[1].damage = 100;
    before = backend_->ticks();
    hold(kUp, 1, 5);
    hold(kA, 1, 5);
    hold(kEsc, 1, 5);
    r = run(3);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(*r.result, RoundResult::Player2Wins);
    EXPECT_EQ(game_.tanks[0].damage, 101);
    EXPECT_EQ(game_.tanks[1].damage, 101);
    EXPECT_EQ(backend_->ticks() - before, 1 + 370);
    EXPECT_FALSE(kit::transparentPut());

    // Two tanks that touch: both go, nobody wins, transparent put stays.
    newArea();
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 121, 100, game::FacingLeft);
    start();
    before = backend_->ticks();
    hold(kRight, 1, 5);
    r = run(5);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(*r.result, RoundResult::Nobody);
    EXPECT_EQ(r.frames, 2);
    EXPECT_EQ(backend_->ticks() - before, 1 + 550);
    EXPECT_TRUE(kit::transparentPut());
}

TEST_F(Battle, TimeLimitCountsDownAndCreditsPauses) {
    struct Case {
        double startClock, nowClock;
        int timeLeft;
        bool ended;
    };
    const Case cases[] = {
        {43200.0, 43200.0, 500, false},
        {43200.0, 43450.4, 250, false},
        {43200.0, 43699.4, 1, false},
        {43200.0, 43699.5, 0, true},   // 0.5 rounds to 0
        {86300.0, 100.0, 300, false},  // over midnight
    };
    game_.settings.timeLimitOn = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nowClock);
        newArea();
        placeTank(0, 100, 100, game::FacingRight);
        placeTank(1, 200, 100, game::FacingLeft);
        backend_->setTime(c.startClock);
        start();
        backend_->setTime(c.nowClock);
        const long before = backend_->ticks();
        const Run r = run(1);
        EXPECT_EQ(game_.timeLeft, c.timeLeft);
        EXPECT_EQ(r.result.has_value(), c.ended);
        if (c.ended) {
            EXPECT_EQ(*r.result, RoundResult::Nobody);
            EXPECT_EQ(backend_->ticks() - before, 60);
        }
    }

    // Two pauses of ten seconds each give twenty seconds back.
    newArea();
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 100, game::FacingLeft);
    backend_->setTime(43200.0);
    start();
    const long t = backend_->ticks();
    backend_->at(t + 1, kP, true);  // seen at the end of the first frame
    backend_->at(t + 701, kP, false);
    backend_->at(t + 710, kP, true);
    backend_->at(t + 1410, kP, false);
    ASSERT_FALSE(run(15).result);
    EXPECT_EQ(game_.pausedSeconds, 20);
    EXPECT_GE(game_.timeLeft, 499);  // about 20.3 s have passed

    // With the limit off the clock is left alone.
    game_.settings.timeLimitOn = 0;
    newArea();
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 100, game::FacingLeft);
    start();
    game_.timeLeft = 77;
    backend_->setTime(43200.0 + 1000.0);
    EXPECT_FALSE(run(1).result);
    EXPECT_EQ(game_.timeLeft, 77);
}

TEST_F(Battle, ScreenshotWritesTheScreenAsBmp) {
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 100, game::FacingLeft);
    start();
    hold(kStar, 1, 2);  // the loop's own keys are read after the frame's retrace
    ASSERT_FALSE(run(1).result);

    std::ifstream in("SHOT1.BMP", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(b.size(), 65078u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    const std::pair<std::size_t, uint32_t> fields[] = {
        {2, 65078}, {6, 0}, {10, 1078}, {14, 40}, {18, 320}, {22, 200},
        {30, 0},    {34, 64000}, {38, 3790}, {42, 3780}, {46, 0}, {50, 0},
    };
    for (auto [at, value] : fields) EXPECT_EQ(le32(b, at), value) << at;
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 8);
    // Palette entry 15 is white: 63 * 4 in blue, green, red.
    EXPECT_EQ(b[54 + 15 * 4], 252);
    EXPECT_EQ(b[54 + 15 * 4 + 2], 252);
    // Rows from the bottom up: exactly the screen.
    const uint8_t* screen = kit::layerPixels(0);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            differing += b[1078 + (199 - y) * 320 + x] != screen[y * 320 + x];
    EXPECT_EQ(differing, 0);
}

TEST_F(Battle, ScreenshotNamesSkipUsedFilesAndNeverLeaveStrays) {
    { std::ofstream("SHOT1.BMP") << "x"; }
    { std::ofstream("SHOT2.BMP"); }  // empty: taken over
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 100, game::FacingLeft);
    start();
    EXPECT_EQ(game::saveScreenshot(game_, round_), "SHOT2.BMP");
    EXPECT_EQ(game::saveScreenshot(game_, round_), "SHOT3.BMP");
    start();  // a new round searches from SHOT1.BMP again
    EXPECT_EQ(game::saveScreenshot(game_, round_), "SHOT4.BMP");
    EXPECT_EQ(fs::file_size("SHOT2.BMP"), 65078u);

    // A save that fails leaves no file behind and shows its message. A
    // dangling symlink looks free to the search, but the picture is never
    // written through it.
    fs::create_symlink("gone/SHOT5.BMP", "SHOT5.BMP");
    long before = backend_->ticks();
    EXPECT_EQ(game::saveScreenshot(game_, round_), "");
    EXPECT_EQ(backend_->ticks() - before, 100);
    EXPECT_TRUE(fs::is_symlink("SHOT5.BMP"));
    EXPECT_FALSE(fs::exists("gone"));
    fs::remove("SHOT5.BMP");

    // Past SHOT9999.BMP: the message for 100 retraces, then the next name.
    round_.screenshotCounter = 9999;
    before = backend_->ticks();
    EXPECT_EQ(game::saveScreenshot(game_, round_), "SHOT10000.BMP");
    EXPECT_EQ(backend_->ticks() - before, 100);
    // At the counter's top nothing is written and the search ends.
    round_.screenshotCounter = game::kScreenshotLastNumber;
    before = backend_->ticks();
    EXPECT_EQ(game::saveScreenshot(game_, round_), "");
    EXPECT_EQ(backend_->ticks() - before, 100);
    EXPECT_EQ(round_.screenshotCounter, game::kScreenshotLastNumber);

    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 5);  // SHOT1..4 and SHOT10000
}

TEST_F(Battle, SoundsPlayInTheirSlotsAndVoices) {
    // Slot k plays a steady level of 2^(k-1) above silence, so one mixed
    // sample tells which sounds are playing; two sounds started on one voice
    // leave only the later one.
    ASSERT_EQ(kit::initSound(0, 32, 23000, 0x220, 5, 1), 0);
    for (int slot = 1; slot <= 6; ++slot) {
        const std::string name = "slot" + std::to_string(slot) + ".raw";
        std::ofstream(name, std::ios::binary) << std::string(100, static_cast<char>(128 + (1 << (slot - 1))));
        ASSERT_EQ(kit::loadRawSound(slot, name, 0, 100), 0);
    }
    enum Event { Shoot, TreesFall, WallFalls, HouseFalls, TimeRunsOut, TankDestroyed };
    struct Case {
        const char* what;
        Event event;
        bool effectsOn;
        std::vector<int> keys;  // held in the one frame
        int heard;
    };
    // gun1 = 4 and gun2 = 8 on voice 2 (player 1) or 4 (player 2); the hit on
    // a tank = 1 on voice 5 or 4 (player 1's Nuke or MegaNuke) or 3 (player 2).
    const Case cases[] = {
        {"player 1's Nuke hits", Shoot, true, {kCtrl}, 4 + 1},
        {"player 1's MegaNuke hits", Shoot, true, {kAlt}, 8 + 1},
        {"player 2's Nuke hits", Shoot, true, {kTab}, 4 + 1},
        {"player 2's MegaNuke hits", Shoot, true, {kCaps}, 8 + 1},
        {"both Nukes", Shoot, true, {kCtrl, kTab}, 4 + 1 + 4 + 1},
        // player 2's gun1 on voice 4 cuts the hit of player 1's MegaNuke
        {"MegaNuke against Nuke", Shoot, true, {kAlt, kTab}, 8 + 4 + 1},
        {"shots without effects", Shoot, false, {kCtrl, kCaps}, 0},
        // objects sound whatever the effects setting says
        {"player 1 fells trees", TreesFall, false, {kCtrl}, 1 + 2},     // voices 6 and 7
        {"player 2 fells trees", TreesFall, false, {kTab}, 2},          // both on voice 10
        {"player 1 knocks down a wall", WallFalls, false, {kCtrl}, 1 + 2},  // voices 8 and 9
        {"player 2 knocks down a wall", WallFalls, false, {kTab}, 2},       // both on voice 10
        {"player 1 burns a house", HouseFalls, false, {kCtrl}, 1 + 32},  // voices 10 and 11
        {"player 2 burns a house", HouseFalls, true, {kTab}, 4 + 1 + 32},
        {"time runs out", TimeRunsOut, false, {}, 16},
        {"a tank destroyed", TankDestroyed, true, {}, 2},
        {"a tank destroyed without effects", TankDestroyed, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> drain(1000);
        kit::hw::mixAudio(drain.data(), drain.size());  // every voice runs out
        newArea();
        game_.settings.soundEffectsOn = c.effectsOn;
        game_.settings.timeLimitOn = c.event == TimeRunsOut ? 1 : 0;
        const bool byPlayer1 = !c.keys.empty() && (c.keys[0] == kCtrl || c.keys[0] == kAlt);
        placeTank(0, 100, 100, game::FacingRight);
        placeTank(1, c.event == Shoot ? 140 : 200, 100, game::FacingLeft);  // in reach, or not
        const struct {
            Event event;
            ObjectKind kind;
            int16_t hitsBefore;
        } targets[] = {{TreesFall, ObjectKind::Trees, 29},
                       {WallFalls, ObjectKind::Walls, 499},
                       {HouseFalls, ObjectKind::Houses, 24}};
        for (const auto& target : targets) {
            if (target.event != c.event) continue;
            const int x = byPlayer1 ? 125 : (target.kind == ObjectKind::Trees ? 150 : 175);
            addObject(target.kind, x, 100);
            game_.state(target.kind).hits[0] = target.hitsBefore;  // the next hit fells it
        }
        start();
        if (c.event == TimeRunsOut) backend_->setTime(kit::timeOfDay() + 600.0);
        if (c.event == TankDestroyed) game_.tanks[0].damage = 101;
        for (int key : c.keys) hold(key, 1, 1);
        run(1);
        uint8_t sample = 0;
        kit::hw::mixAudio(&sample, 1);
        EXPECT_EQ(sample - 128, c.heard);
    }
}

TEST_F(Battle, HudBarsSlotsAndStatus) {
    struct Case {
        int damage, bar;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {6, 2}, {10, 2}, {99, 25}, {150, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(game::damageBarLength(static_cast<int16_t>(c.damage)), c.bar);
        kit::clearLayer(3);
        for (auto& t : game_.tanks) {
            t.damage = static_cast<int16_t>(c.damage);
            t.statusText.clear();
        }
        game::drawHudFrame(game_);
        for (int left : {10, 285}) {
            for (int x = left; x <= left + c.bar; ++x) EXPECT_EQ(pixel(3, x, 190), 30) << x;
            // After the bar: white inside the frame, or the frame itself.
            EXPECT_EQ(pixel(3, left + c.bar + 1, 190), c.bar < 25 ? kBg : 0);
        }
    }

    // Slot sizes, the time box, and a stalled slot without frame or bar.
    kit::clearLayer(3);
    game_.tanks[0].statusText = "STALLED";
    game_.tanks[1].statusText.clear();
    game::drawHudFrame(game_);
    EXPECT_EQ(pixel(3, 8, 188), kBg);
    EXPECT_EQ(pixel(3, 50, 188), kBg);
    EXPECT_EQ(pixel(3, 51, 188), 0);
    EXPECT_EQ(pixel(3, 283, 188), kBg);
    EXPECT_EQ(pixel(3, 319, 188), kBg);
    EXPECT_EQ(pixel(3, 282, 188), 0);
    EXPECT_EQ(pixel(3, 9, 189), kBg);    // no frame for player 1
    EXPECT_EQ(pixel(3, 10, 190), kBg);   // no bar
    EXPECT_EQ(pixel(3, 284, 189), 0);    // player 2's frame
    EXPECT_EQ(pixel(3, 285, 190), 30);   // and bar
    EXPECT_EQ(pixel(3, 145, 192), 30);   // time box
    EXPECT_EQ(pixel(3, 175, 199), 30);
    EXPECT_EQ(pixel(3, 144, 192), 0);
    EXPECT_EQ(pixel(3, 70, 190), 30);    // ammunition boxes
    EXPECT_EQ(pixel(3, 250, 190), 30);

    // The labels of the first line in F6x6A.FNT, everything else in
    // F6x6.FNT, which stays the font of the per-frame part. Every glyph of
    // the first is a dot at its top left, of the second a dot one down and
    // one to the right.
    auto writeFont = [](const char* name, int row, uint8_t bits) {
        std::string bytes(2048 + 257, '\0');
        for (int c = 0; c < 256; ++c) {
            bytes[static_cast<std::size_t>(8 * c + row)] = static_cast<char>(bits);
            bytes[static_cast<std::size_t>(2048 + c)] = 6;
        }
        bytes[2048 + 256] = 6;
        std::ofstream(name, std::ios::binary) << bytes;
    };
    writeFont("F6X6A.FNT", 0, 0x80);
    writeFont("F6X6.FNT", 1, 0x40);
    kit::clearLayer(3);
    game::drawHudStatic(game_);
    game::drawHudFrame(game_);
    for (auto [x, y] : {std::pair{1, 183}, {272, 183}, {148, 183}})  // PLAYER 1, PLAYER 2, TIME
        EXPECT_EQ(pixel(3, x, y), 86) << x;
    for (int x : {70, 200}) {  // Nuke MegaNuke
        EXPECT_EQ(pixel(3, x, 183), 0) << x;
        EXPECT_EQ(pixel(3, x + 1, 184), 86) << x;
    }
    EXPECT_EQ(pixel(3, 72, 194), 5);   // player 1's nukes
    EXPECT_EQ(pixel(3, 71, 193), 30);
}

TEST_F(Battle, DestructionSequencesLastTheirRetraces) {
    placeTank(0, 100, 100, game::FacingRight);
    placeTank(1, 200, 50, game::FacingLeft);
    kit::setSolidPut();
    long before = backend_->ticks();
    game::explodeTank(game_, 1);
    EXPECT_EQ(backend_->ticks() - before, 370);
    EXPECT_FALSE(kit::transparentPut());
    EXPECT_EQ(pixel(0, 199, 49), kBg);  // the eraser's corner beside the tank

    before = backend_->ticks();
    game::explodeOnCollision(game_);
    EXPECT_EQ(backend_->ticks() - before, 550);
    EXPECT_TRUE(kit::transparentPut());
}

TEST_F(Battle, FullDetailRedrawsTheObjectsOverTheShots) {
    // A projectile flies through burning trees: their puts end with the
    // eraser at the projectile, which only the full-detail redraw covers.
    for (int detail : {0, 1, 2}) {
        SCOPED_TRACE(detail);
        newArea();
        game_.settings.detailMode = static_cast<int16_t>(detail);
        placeTank(0, 100, 100, game::FacingRight);
        placeTank(1, 250, 20, game::FacingUp);
        addObject(ObjectKind::Trees, 125, 100);
        game_.state(ObjectKind::Trees).hits[0] = 31;
        start();
        hold(kCtrl, 1, 1);
        ASSERT_FALSE(run(1).result);
        EXPECT_TRUE(game_.tanks[0].shot.active);  // passed through
        // Left of the flames, where the projectile is.
        EXPECT_EQ(pixel(3, 130, 105), detail == 2 ? colourOf(game::SprTrees) : kBg);
    }
}

TEST_F(Battle, FlamesAndRipplesAlternate) {
    addObject(ObjectKind::Trees, 50, 50);
    addObject(ObjectKind::Houses, 150, 50);
    addObject(ObjectKind::Water, 250, 50);
    game_.state(ObjectKind::Trees).hits[0] = 31;
    game_.state(ObjectKind::Houses).hits[0] = 26;
    game_.settings.detailMode = 2;
    const int flames[] = {1, 1, 1, 2, 2, 2, 1};  // picture drawn in frames 1..7
    const int ripples[] = {1, 1, 2, 2, 1, 1, 2};
    for (int frame = 0; frame < 7; ++frame) {
        game::animateFlames(game_);
        game::animateWater(game_);
        const int flame = flames[frame] == 1 ? game::SprExplosion3 : game::SprExplosion4;
        EXPECT_EQ(pixel(3, 50 + 12, 55), colourOf(flame)) << frame;
        EXPECT_EQ(pixel(3, 50 + 23 + 19, 55), colourOf(flame)) << frame;
        EXPECT_EQ(pixel(3, 155, 55), colourOf(flame)) << frame;
        const int water = ripples[frame] == 1 ? game::SprWater1 : game::SprWater2;
        EXPECT_EQ(pixel(3, 255, 55), colourOf(water)) << frame;
    }
    // Without full detail the water is not animated.
    game_.settings.detailMode = 0;
    kit::fillBox(3, 250, 50, 269, 69, kBg);
    game::animateWater(game_);
    EXPECT_EQ(pixel(3, 255, 55), kBg);
}

// ---------------------------------------------------------------- the computer

// A wall from the top down to y = 120 at x = 150: the straight way along
// the top row is shut, the way round is open below.
TEST_F(Battle, ComputerFindsTheWayRoundAWallAndWins) {
    for (int y = 0; y <= 120; y += 20) addObject(ObjectKind::Walls, 150, y);
    placeTank(0, 40, 20, game::FacingRight);
    placeTank(1, 260, 20, game::FacingLeft);
    computerDrives(0, game::ComputerLevel::Hard);
    start();
    const Run r = run(6000);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(*r.result, RoundResult::Player1Wins);
    EXPECT_EQ(game_.tanks[0].damage, 0);  // never touched the wall
}

// A river across the field with a ford at the bottom, and walls that shut
// every firing place on this side: the way through the water is shorter,
// the dry one is taken.
TEST_F(Battle, ComputerKeepsOutOfWaterWhenADryWayExists) {
    for (int y = 0; y <= 120; y += 20) addObject(ObjectKind::Water, 150, y);
    for (int y = 0; y <= 40; y += 20) addObject(ObjectKind::Walls, 125, y);
    placeTank(0, 40, 80, game::FacingRight);
    placeTank(1, 260, 20, game::FacingLeft);
    computerDrives(0, game::ComputerLevel::Normal);
    start();
    bool everStalled = false;
    Run r;
    while (!r.result && r.frames < 8000) {
        r.result = game::runFrame(game_, round_);
        ++r.frames;
        everStalled = everStalled || game_.tanks[0].stalled;
    }
    ASSERT_TRUE(r.result);
    EXPECT_EQ(*r.result, RoundResult::Player1Wins);
    EXPECT_FALSE(everStalled);
}

TEST_F(Battle, ComputerFiresWhenLinedUp) {
    struct Case {
        int x, y, facing;   // the computer
        int ex, ey;         // the other tank
        int shotDirection;  // the way it must fire
    };
    const Case cases[] = {
        {100, 140, game::FacingUp, 100, 20, game::FacingUp},
        {100, 140, game::FacingLeft, 110, 20, game::FacingUp},  // turns first, 10 px off still hits
        {100, 20, game::FacingRight, 95, 140, game::FacingDown},
        {40, 80, game::FacingDown, 250, 80, game::FacingRight},
        {250, 80, game::FacingUp, 40, 90, game::FacingLeft},
    };
    for (const Case& c : cases) {
        newArea();
        placeTank(0, c.x, c.y, c.facing);
        placeTank(1, c.ex, c.ey, game::FacingUp);
        computerDrives(0, game::ComputerLevel::Hard);
        start();
        // HARD may hold its first shot one retrace, so that two computers
        // lined up at once do not fire in step.
        ASSERT_FALSE(run(1).result);
        const auto& t = game_.tanks[0];
        if (!t.shot.active) {
            ASSERT_FALSE(run(1).result);
        }
        EXPECT_TRUE(t.shot.active) << c.x << "," << c.y;
        EXPECT_EQ(t.shot.direction, c.shotDirection) << c.x << "," << c.y;
        EXPECT_EQ(t.nukes + t.megaNukes, 5000 + 100 - 1);
        // It goes on firing until the other tank is destroyed.
        const Run r = run(3000);
        ASSERT_TRUE(r.result);
        EXPECT_EQ(*r.result, RoundResult::Player1Wins);
    }
    // Nothing lined up: nothing fired.
    newArea();
    placeTank(0, 20, 20, game::FacingRight);
    placeTank(1, 250, 140, game::FacingUp);
    computerDrives(0, game::ComputerLevel::Hard);
    start();
    ASSERT_FALSE(run(1).result);
    EXPECT_FALSE(game_.tanks[0].shot.active);
}

// Player 2 fires down from the top; the tank below, 5 px to the side, has
// time to get out of the way. Without the computer in its seat it is hit.
TEST_F(Battle, ComputerDodgesAShotItCanDodge) {
    for (bool driven : {false, true}) {
        newArea();
        placeTank(0, 155, 150, game::FacingLeft);
        placeTank(1, 150, 0, game::FacingDown);
        if (driven) computerDrives(0, game::ComputerLevel::Hard);
        start();
        hold(kTab, 1, 1);
        ASSERT_FALSE(run(40).result);
        EXPECT_EQ(game_.tanks[0].damage, driven ? 0 : 1) << driven;
        EXPECT_EQ(game_.tanks[1].nukes, 5000 - 1);
    }
}

// The same seed gives the same match; the game's own generators are not
// drawn from.
TEST_F(Battle, ComputerPlaysTheSameFromTheSameSeed) {
    std::vector<std::array<int, 4>> tracks[2];
    for (auto& track : tracks) {
        newArea();
        addObject(ObjectKind::Trees, 120, 60);
        addObject(ObjectKind::Walls, 200, 100);
        placeTank(0, 20, 20, game::FacingRight);
        placeTank(1, 280, 140, game::FacingLeft);
        computerDrives(0, game::ComputerLevel::Easy, 99);
        computerDrives(1, game::ComputerLevel::Normal, 100);
        start();
        for (int f = 0; f < 400 && !run(1).result; ++f)
            track.push_back({game_.tanks[0].x, game_.tanks[0].y, game_.tanks[1].x, game_.tanks[1].y});
    }
    EXPECT_EQ(tracks[0], tracks[1]);

    game::seedRandom(game_, 5);
    const game::Mt19937 before = game_.battleRandom;
    const uint32_t seed1 = game::computerSeed(game_, 0);
    EXPECT_EQ(game_.battleRandom, before);
    EXPECT_EQ(game::computerSeed(game_, 0), seed1);
    EXPECT_NE(game::computerSeed(game_, 1), seed1);
}

TEST(ComputerChoice, PrefsAndTheOptionDecideWhoDrives) {
    struct Case {
        const char* prefs;
        std::vector<std::string> options;
        std::optional<game::ComputerLevel> p1, p2;
    };
    using L = game::ComputerLevel;
    const Case cases[] = {
        {"", {}, std::nullopt, std::nullopt},
        {"PLAYER1=HUMAN\nPLAYER2=HARD\n", {}, std::nullopt, L::Hard},
        {"PLAYER1=easy\nPLAYER2=BOGUS\n", {}, L::Easy, std::nullopt},
        {"PLAYER2=HARD\n", {"2:human", "1:normal"}, L::Normal, std::nullopt},
        {"", {"1:easy", "1:HARD"}, L::Hard, std::nullopt},  // the last one counts
    };
    for (const Case& c : cases) {
        std::array<std::string, 2> overrides;
        for (const std::string& o : c.options) EXPECT_TRUE(game::parseComputerOption(o, overrides)) << o;
        const game::DriverChoice choice =
            game::driverChoice(game::PlayerPrefs::parse(c.prefs), overrides);
        EXPECT_EQ(choice[0], c.p1) << c.prefs;
        EXPECT_EQ(choice[1], c.p2) << c.prefs;
    }
    std::array<std::string, 2> overrides;
    for (const char* bad : {"3:easy", "1:", "1-easy", "easy", "1:expert", ""})
        EXPECT_FALSE(game::parseComputerOption(bad, overrides)) << bad;
    EXPECT_EQ(overrides, (std::array<std::string, 2>{}));
}

}  // namespace
