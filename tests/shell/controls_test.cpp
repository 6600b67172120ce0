// The players' controls: key bindings and their swaps, BROVA.KEY, the pads
// beside the keys in a match (and a pad unplugged in one), the menus on a
// pad, and the CONTROLS page.
#include <gtest/gtest.h>

#include "game/input/controls.h"
#include "game/battle/game_state.h"
#include "game_run.h"
#include "kit/backend.h"

namespace {

using namespace shelltest;
using game::BindResult;
using game::ControlBindings;
using game::Steer;

// ---------------------------------------------------------------- bindings

TEST(Bindings, AKeyInUseIsSwappedNeverDuplicated) {
    struct Case {
        const char* name;
        int player, control, code;
        BindResult result;
        // Where the key and the control's old key end up (player, control).
        int keyAtPlayer, keyAtControl, oldAtPlayer, oldAtControl;
    };
    const Case cases[] = {
        {"a free key", 0, game::CtlUp, 16, BindResult::Bound, 0, game::CtlUp, -1, -1},
        {"the other player's key", 0, game::CtlUp, 17, BindResult::Swapped, 0, game::CtlUp, 1, game::CtlUp},
        {"own other control", 1, game::CtlNuke, 58, BindResult::Swapped, 1, game::CtlNuke, 1, game::CtlMegaNuke},
        {"steer key onto fire", 1, game::CtlMegaNuke, 75, BindResult::Swapped, 1, game::CtlMegaNuke, 0, game::CtlLeft},
        {"its own key", 0, game::CtlNuke, 29, BindResult::Unchanged, 0, game::CtlNuke, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBindings b;
        const int old = b.keys[c.player][c.control];
        EXPECT_EQ(game::bindKey(b, c.player, c.control, c.code), c.result);
        EXPECT_EQ(b.keys[c.keyAtPlayer][c.keyAtControl], c.code);
        if (c.oldAtPlayer >= 0) {
            EXPECT_EQ(b.keys[c.oldAtPlayer][c.oldAtControl], old);
        }
        // Every key drives one control at most.
        std::vector<int> all;
        for (const auto& keys : b.keys) all.insert(all.end(), keys.begin(), keys.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    }
}

TEST(Bindings, TheGamesOwnKeysAndButtonsCannotBeTaken) {
    for (int code : {1, 25, 55, 87, 0, 128}) {
        SCOPED_TRACE(code);
        ControlBindings b;
        EXPECT_EQ(game::bindKey(b, 1, game::CtlLeft, code), BindResult::Reserved);
        EXPECT_EQ(b, ControlBindings{});
    }
    struct PadCase {
        int control, button;
        BindResult result;
    };
    const PadCase pads[] = {
        {game::CtlNuke, kit::PadStart, BindResult::Reserved},
        {game::CtlNuke, kit::PadBack, BindResult::Reserved},
        {game::CtlUp, kit::PadX, BindResult::Reserved},  // a pad steers with its d-pad and stick
        {game::CtlNuke, kit::PadX, BindResult::Bound},
        {game::CtlNuke, kit::PadB, BindResult::Swapped},
    };
    for (const PadCase& c : pads) {
        SCOPED_TRACE(kit::padButtonName(c.button));
        ControlBindings b;
        EXPECT_EQ(game::bindPadButton(b, 0, c.control, c.button), c.result);
        if (c.result == BindResult::Swapped) {
            EXPECT_EQ(b.padFire[0][game::PadFireNuke], kit::PadB);
            EXPECT_EQ(b.padFire[0][game::PadFireMegaNuke], kit::PadA);
        }
        if (c.result == BindResult::Reserved) {
            EXPECT_EQ(b, ControlBindings{});
        }
    }
}

TEST(Bindings, BrovaKeyRoundTripKeepsTheOtherEntries) {
    ControlBindings b;
    game::bindKey(b, 0, game::CtlUp, 16);
    game::bindKey(b, 1, game::CtlNuke, 29);
    game::bindPadButton(b, 1, game::CtlMegaNuke, kit::PadRightShoulder);
    game::PlayerPrefs prefs = game::PlayerPrefs::parse("PLAYER1=HARD\r\nMUSIC_VOLUME=40\r\n");
    game::storeBindings(prefs, b);
    const std::string text = prefs.text();
    EXPECT_NE(text.find("P1_UP=16\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("P2_NUKE=29\r\nP2_MEGANUKE=58\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("P2_PAD_MEGANUKE=rightshoulder\r\n"), std::string::npos) << text;
    const game::PlayerPrefs back = game::PlayerPrefs::parse(text);
    EXPECT_EQ(back.get("PLAYER1"), "HARD");
    EXPECT_EQ(back.getInt("MUSIC_VOLUME", 0, 0, 100), 40);
    const game::LoadedBindings loaded = game::loadBindings(back);
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(loaded.bindings, b);
}

TEST(Bindings, ADamagedFileGivesTheDefaults) {
    struct Case {
        const char* name;
        const char* bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"no controls at all", "PLAYER1=EASY\r\n", false},
        {"only some controls", "P1_UP=16\r\n", false},  // the others keep their defaults
        {"not a number", "P1_UP=up\r\n", true},
        {"out of range", "P1_UP=300\r\n", true},
        {"a key of the game", "P2_LEFT=25\r\n", true},
        {"one key twice", "P1_UP=17\r\n", true},
        {"unknown pad button", "P1_PAD_NUKE=trigger\r\n", true},
        {"Start as a fire button", "P2_PAD_NUKE=start\r\n", true},
        {"both fire buttons the same", "P1_PAD_NUKE=b\r\n", true},
        {"a line that is no entry", "P1_UP 72\r\n", true},
        {"binary junk", "\x7f\x45\x4c\x46\x02\x01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const game::LoadedBindings loaded = game::loadBindings(game::PlayerPrefs::parse(c.bytes));
        EXPECT_EQ(loaded.damaged, c.damaged);
        if (c.damaged) {
            EXPECT_EQ(loaded.bindings, ControlBindings{});
        }
    }
    EXPECT_EQ(game::loadBindings(game::PlayerPrefs::parse("P1_UP=16\r\n")).bindings.keys[0][game::CtlUp], 16);
    EXPECT_TRUE(game::loadBindings(game::PlayerPrefs::load("/nonexistent/BROVA.KEY")).missing);
}

TEST(Bindings, TheStickSteersBeyondItsDeadZoneByItsLargerAxis) {
    struct Case {
        int x, y;
        Steer steer;
    };
    const Case cases[] = {
        {0, 0, Steer::None},          {8000, -8000, Steer::None},   {8001, 0, Steer::Right},
        {-8001, 0, Steer::Left},      {0, -32768, Steer::Up},       {0, 32767, Steer::Down},
        {20000, -19999, Steer::Right}, {-12000, 12001, Steer::Down}, {9000, 7999, Steer::Right},
        {-20000, -20000, Steer::Up},  // a tie goes to the vertical axis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(game::stickSteer(c.x, c.y), c.steer);
    }
}

TEST(Bindings, TheUnpluggedPadFlagTravelsInThePackedCommand) {
    game::MatchCommand c;
    c.padMissing = true;
    c.tanks[1].steer = Steer::Right;
    c.anyKey = 127;
    const uint32_t bits = c.pack();
    EXPECT_EQ(bits >> 22, 1u);
    EXPECT_EQ(game::MatchCommand::unpack(bits), c);
    c.padMissing = false;
    EXPECT_EQ(c.pack() >> 22, 0u);
}

// ---------------------------------------------------------------- the pads in a match

class PadSource : public ::testing::Test {
protected:
    void TearDown() override {
        for (int p = 0; p < kit::kMaxPads; ++p) kit::hw::padConnection(p, false);
    }
    game::MatchCommand next() {
        kit::waitRetrace(1);
        return source.command(g, 0);
    }
    game::Game g;
    game::ControlsSource source{ControlBindings{}};
};

TEST_F(PadSource, EachPadDrivesItsPlayersTank) {
    kit::hw::padConnection(0, true);
    kit::hw::padConnection(1, true);
    kit::hw::padButton(0, kit::PadDpLeft, true);
    kit::hw::padAxis(1, kit::PadLeftY, 30000);
    kit::hw::padButton(1, kit::PadB, true);
    game::MatchCommand c = next();
    EXPECT_EQ(c.tanks[0].steer, Steer::Left);
    EXPECT_FALSE(c.tanks[0].fireMegaNuke);
    EXPECT_EQ(c.tanks[1].steer, Steer::Down);
    EXPECT_TRUE(c.tanks[1].fireMegaNuke);
    EXPECT_FALSE(c.pause || c.abandon || c.padMissing);
    // The d-pad and the stick together: the keyboard's order of precedence.
    kit::hw::padAxis(0, kit::PadLeftY, -30000);
    EXPECT_EQ(next().tanks[0].steer, Steer::Up);
}

TEST_F(PadSource, StartPausesOncePerPressBackAbandonsAndAUnpluggedPadIsMissing) {
    kit::hw::padConnection(0, true);
    kit::hw::padButton(0, kit::PadStart, true);
    game::MatchCommand c = next();
    EXPECT_TRUE(c.pause);
    EXPECT_EQ(c.anyKey, 57);  // answers a wait for any key as the space bar does
    c = next();
    EXPECT_FALSE(c.pause);  // still held
    EXPECT_EQ(c.anyKey, 0);
    kit::hw::padButton(0, kit::PadBack, true);
    EXPECT_TRUE(next().abandon);
    // A pad never connected is no pad missing; one unplugged is until it is back.
    EXPECT_FALSE(next().padMissing);
    kit::hw::padConnection(0, false);
    EXPECT_TRUE(next().padMissing);
    EXPECT_TRUE(next().padMissing);
    kit::hw::padConnection(0, true);
    c = next();
    EXPECT_FALSE(c.padMissing);
    EXPECT_FALSE(c.abandon);  // plugging in again starts with nothing held
}

TEST_F(PadSource, AnEventIsInTheCommandOfTheRetraceItHappensIn) {
    // The latency in retraces from the device event to the match command:
    // the event is stamped with the retrace count when it arrives, the
    // command with the retrace it is sampled for.
    kit::hw::padConnection(0, true);
    int worst = 0;
    for (int i = 0; i < 10; ++i) {
        kit::waitRetrace(1);
        const uint64_t stamped = kit::retraceCount();
        kit::hw::padButton(0, kit::PadA, i % 2 == 0);
        uint64_t seen = 0;
        for (int t = 0; t < 5 && seen == 0; ++t) {
            if (source.command(g, 0).tanks[0].fireNuke == (i % 2 == 0)) seen = kit::retraceCount();
            else kit::waitRetrace(1);
        }
        ASSERT_NE(seen, 0u);
        worst = std::max(worst, static_cast<int>(seen - stamped));
    }
    EXPECT_EQ(worst, 0);
}

// ---------------------------------------------------------------- end to end

constexpr long kMenuUp = 100;

// Two tanks that meet in the middle when both drive towards each other.
std::string meetingArea() { return levelText("MEETING", {60, 100, 4}, {240, 100, 2}); }

class Controls : public ::testing::Test {
protected:
    void SetUp() override { dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1})); }
    Image shot(const std::string& name) const { return readPng(dir.file(name)); }
    void dumpAlong(Script& s, long from, long to, long every, const std::string& prefix = "at") {
        for (long t = from; t < to; t += every) s.dump(t, prefix + std::to_string(t) + ".png");
    }
    bool header(const Image& img, const std::string& text) const {
        return lineCheck(img, dir.font(), text, kit::kCentreX, 95, dir.nearest(6, 45, 1, 54)) == "";
    }
    GameDir dir;
};

TEST_F(Controls, TwoPadsSteerBothTanksThroughARoundAsTheKeysDo) {
    dir.write("BROVA.WLD", worldOfLevels({meetingArea()}));
    const long start = kMenuUp, from = start + 300, to = start + 1500;
    // The same presses, once on the keys and once on two pads.
    Script keys;
    keys.tap(3, kEnter).tap(start, kS).key(from, 77, true).key(from, kA, true);
    Script pads;
    pads.tap(3, kEnter).pad(10, 0, true).pad(20, 1, true).tap(start, kS);
    pads.padButton(from, 0, "dpright", true).padAxis(from, 1, "leftx", -32768);
    dumpAlong(keys, start, to, 20, "key");
    dumpAlong(pads, start, to, 20, "pad");
    ASSERT_EQ(dir.run(keys, to).status, 3);
    ASSERT_EQ(dir.run(pads, to).status, 3);
    long result = -1;
    for (long t = start; t < to; t += 20) {
        const Image k = shot("key" + std::to_string(t) + ".png");
        const Image p = shot("pad" + std::to_string(t) + ".png");
        ASSERT_TRUE(k.ok() && p.ok());
        ASSERT_EQ(differences(k, p), 0) << "at " << t;
        if (result < 0 && header(p, "NOBODY WINS ROUND 1")) result = t;
    }
    // They met: the round ended with the crash.
    EXPECT_GT(result, from);
}

TEST_F(Controls, RemappedKeysDriveAsTheDefaultsDid) {
    dir.write("BROVA.WLD", worldOfLevels({meetingArea()}));
    const long start = kMenuUp, from = start + 300, to = start + 1200;
    Script defaults;
    defaults.tap(3, kEnter).tap(start, kS).key(from, 77, true).key(from, kA, true);
    dumpAlong(defaults, start, to, 30, "default");
    ASSERT_EQ(dir.run(defaults, to).status, 3);
    // Player 1 steers right with L, player 2 left with J.
    dir.write("BROVA.KEY", "P1_RIGHT=38\r\nP2_LEFT=36\r\n");
    Script remapped;
    remapped.tap(3, kEnter).tap(start, kS).key(from, kL, true).key(from, 36, true);
    // The old keys do nothing now.
    remapped.key(from - 100, 77, true).key(from - 100, kA, true).key(from - 1, 77, false).key(from - 1, kA, false);
    dumpAlong(remapped, start, to, 30, "remapped");
    ASSERT_EQ(dir.run(remapped, to).status, 3);
    for (long t = start; t < to; t += 30)
        ASSERT_EQ(differences(shot("default" + std::to_string(t) + ".png"), shot("remapped" + std::to_string(t) + ".png")), 0)
            << "at " << t;
}

TEST_F(Controls, APadUnpluggedInAMatchPausesItUntilItIsBack) {
    dir.write("BROVA.WLD", worldOfLevels({meetingArea()}));
    const long start = kMenuUp, drive = start + 300, out = start + 340, in = start + 540;
    Script s;
    s.tap(3, kEnter).pad(10, 0, true).pad(20, 1, true).tap(start, kS);
    s.padButton(drive, 1, "dpleft", true);
    s.pad(out, 0, false).pad(in, 0, true);
    for (long t : {out - 10L, out + 20, out + 120, out + 190, in + 30}) s.dump(t, "t" + std::to_string(t) + ".png");
    // Connecting another pad in the middle of the match shows nothing.
    Script plain;
    plain.tap(3, kEnter).pad(10, 0, true).pad(20, 1, true).tap(start, kS).padButton(drive, 1, "dpleft", true);
    plain.pad(out - 40, 2, true).dump(out - 10, "plain.png");
    ASSERT_EQ(dir.run(s, in + 40).status, 3);
    ASSERT_EQ(dir.run(plain, out).status, 3);
    EXPECT_EQ(differences(shot("plain.png"), shot("t" + std::to_string(out - 10) + ".png")), 0);

    const Image before = shot("t" + std::to_string(out - 10) + ".png");
    const Image paused = shot("t" + std::to_string(out + 20) + ".png");
    // The message box over the battle, and nothing moves while it is there.
    const Rgb yellow = dir.nearest(6, 63, 63, 0);
    EXPECT_EQ(before.count(yellow, 60, 84, 259, 100), 0);
    EXPECT_GT(paused.count(yellow, 60, 84, 259, 100), 50);
    EXPECT_EQ(differences(paused, shot("t" + std::to_string(out + 120) + ".png")), 0);
    EXPECT_EQ(differences(paused, shot("t" + std::to_string(out + 190) + ".png")), 0);
    // Back in: the battle goes on (tank 2 still driving) without the box.
    const Image after = shot("t" + std::to_string(in + 30) + ".png");
    EXPECT_EQ(after.count(yellow, 60, 84, 259, 100), 0);
    EXPECT_GT(differences(before, after), 0);
}

TEST_F(Controls, TheMenuAnswersAPadAlone) {
    dir.write("BROVA.WLD", worldText(3));
    // The same choices made with the keys and with a pad: OPTIONS, back,
    // START. Only the pad's highlight differs.
    Script keys;
    keys.tap(3, kEnter).tap(200, kO).tap(600, kEsc, 12).tap(1000, kS);
    Script pad;
    pad.tap(3, kEnter).pad(10, 0, true).padTap(150, 0, "dpdown").padTap(200, 0, "a");
    pad.padTap(600, 0, "b").padTap(950, 0, "dpup").padTap(1000, 0, "a");
    for (long t : {160L, 500L, 1300L, 1500L}) {
        keys.dump(t, "k" + std::to_string(t) + ".png");
        pad.dump(t, "p" + std::to_string(t) + ".png");
    }
    ASSERT_EQ(dir.run(keys, 1600).status, 3);
    ASSERT_EQ(dir.run(pad, 1600).status, 3);
    // The highlight around OPTIONS, drawn only for the pad.
    const Image highlighted = shot("p160.png");
    EXPECT_GT(highlighted.count(dir.nearest(5, 63, 63, 63), 2, 99, 100, 113), 200);
    EXPECT_GT(differences(shot("k160.png"), highlighted), 100);
    for (long t : {500L, 1300L, 1500L})
        EXPECT_EQ(differences(shot("k" + std::to_string(t) + ".png"), shot("p" + std::to_string(t) + ".png"), 160, 100),
                  0)
            << t;
}

// The options screen is up at kOptionsUp; K opens the page at kPageUp.
constexpr long kOptionsUp = kMenuUp + 300;
constexpr long kPageUp = kOptionsUp + 150;
constexpr int kF1 = 59, kLeftShift = 42, kK = 37, kQ = 16, kP = 25, kUp = 72, kCtrl = 29;

Script toControlsPage() {
    Script s;
    s.tap(3, kEnter).tap(kMenuUp, kO).tap(kOptionsUp, kK, 12);
    return s;
}

TEST_F(Controls, ThePageRemapsSwapsAndRefusesAndWritesBrovaKey) {
    dir.write("BROVA.WLD", worldText(3));
    Script s = toControlsPage();
    const long t = kPageUp;
    s.tap(t, kF1).tap(t + 20, kQ);    // P1 UP: Q
    s.tap(t + 40, kF1).tap(t + 60, kW);  // P1 UP: W, and P2 UP gets Q
    s.key(t + 80, kLeftShift, true).tap(t + 82, kF1 + 4).key(t + 88, kLeftShift, false);  // P2 NUKE...
    s.tap(t + 100, kP);                  // ...P is the game's own
    s.tap(t + 120, kEsc).dump(t + 130, "cancelled.png");  // nothing changed
    // A pad alone: the cursor down to P1 NUKE and across to P2, A, then X.
    s.pad(t + 125, 0, true);
    for (int i = 0; i < 4; ++i) s.padTap(t + 130 + 6 * i, 0, "dpdown");
    s.padTap(t + 160, 0, "dpright").padTap(t + 170, 0, "a").padTap(t + 180, 0, "x");
    s.tap(t + 200, kEsc, 12).dump(t + 600, "options.png").dump(kOptionsUp - 5, "before.png");
    ASSERT_EQ(dir.run(s, t + 650).status, 3);
    const game::LoadedBindings b = game::loadBindings(game::PlayerPrefs::parse(dir.read("BROVA.KEY")));
    EXPECT_FALSE(b.damaged);
    EXPECT_EQ(b.bindings.keys[0][game::CtlUp], kW);
    EXPECT_EQ(b.bindings.keys[1][game::CtlUp], kQ);
    EXPECT_EQ(b.bindings.keys[1][game::CtlNuke], 15);
    EXPECT_EQ(b.bindings.padFire[1][game::PadFireNuke], kit::PadX);
    EXPECT_EQ(b.bindings.padFire[0][game::PadFireNuke], kit::PadA);
    EXPECT_NE(dir.read("BROVA.KEY").find("P2_UP=16\r\n"), std::string::npos) << dir.read("BROVA.KEY");
    // Esc left the page only: the options screen is back.
    EXPECT_EQ(differences(shot("options.png"), shot("before.png")), 0);
}

// A BROVA.KEY that cannot be written is said (on the page's screen and in a
// notice, and on standard error with the reason) and the game goes on with
// the keys chosen; the folder in its place is left as it was.
TEST_F(Controls, AFailedWriteOfBrovaKeyIsSaid) {
    dir.write("BROVA.WLD", worldText(3));
    std::filesystem::create_directory(dir.file("BROVA.KEY"));
    Script s = toControlsPage();
    const long t = kPageUp;
    s.tap(t, kF1, 6).tap(t + 20, kQ, 30);  // P1 UP: Q, held as a player would
    s.tap(t + 80, kEsc, 12);
    std::vector<std::string> dumps;
    for (long d = t + 90; d < t + 400; d += 30) {
        dumps.push_back("at" + std::to_string(d) + ".png");
        s.dump(d, dumps.back());
    }
    const RunResult r = dir.run(s, t + 450);
    EXPECT_EQ(r.status, 3) << r.err;  // still running: the options screen is back
    EXPECT_NE(r.err.find("px_brova: cannot write BROVA.KEY: not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("BROVA.KEY")));
    int withNotice = 0;
    // Below the options screen's own text, which it must not cover.
    for (const std::string& d : dumps) withNotice += noticeCheck(shot(d), "BROVA.KEY: not a regular file", 153).empty();
    EXPECT_GT(withNotice, 0);
}

TEST_F(Controls, ADamagedFileIsSaidOnceAndNeitherStopsTheGameNorIsRewrittenUnasked) {
    dir.write("BROVA.WLD", worldText(3));
    const std::string damaged = "P1_UP=banana\r\nPLAYER2=EASY\r\n";
    dir.write("BROVA.KEY", damaged);
    Script s = toControlsPage();
    s.dump(kPageUp + 20, "first.png").tap(kPageUp + 40, kEsc, 12);
    s.tap(kPageUp + 300, kK, 12).dump(kPageUp + 450, "second.png").tap(kPageUp + 470, kEsc, 12);
    const RunResult r = dir.run(s, kPageUp + 700);
    ASSERT_EQ(r.status, 3) << r.err;
    const Rgb message = dir.entry(8, 146);
    EXPECT_EQ(lineCheck(shot("first.png"), FontFile{dir.read("F6x6A.FNT")}, "BROVA.KEY IS DAMAGED: DEFAULT KEYS IN USE",
                        kit::kCentreX, 159, message),
              "");
    EXPECT_EQ(shot("second.png").count(message, 0, 159, 319, 166), 0);
    // The defaults are shown; nothing was changed, so nothing is written.
    EXPECT_EQ(dir.read("BROVA.KEY"), damaged);
    EXPECT_EQ(shot("first.png").count(dir.entry(8, 144), 0, 20, 319, 92), 0);  // nothing lit
}

TEST_F(Controls, TheKeyTesterLightsHeldKeysAndNamesACombinationThatIsNotSeen) {
    dir.write("BROVA.WLD", worldText(3));
    Script s = toControlsPage();
    const long t = kPageUp + 20;
    s.key(t, kUp, true).key(t, kCtrl, true).dump(t + 5, "two.png");
    // Player 2 steers but no fire key of theirs comes through.
    s.key(t + 10, kW, true).dump(t + 30, "three.png").dump(t + 140, "warned.png");
    s.key(t + 150, 15, true).dump(t + 160, "four.png");
    s.dump(t + 160, "docs.png");
    ASSERT_EQ(dir.run(s, t + 200).status, 3);
    const Rgb lit = dir.entry(8, 144);
    const Image two = shot("two.png");
    // P1 UP and P1 NUKE lit, each a whole key box; nothing else.
    EXPECT_GT(two.count(lit, 72, 32, 152, 41), 400);
    EXPECT_GT(two.count(lit, 72, 72, 152, 81), 400);
    EXPECT_LT(two.count(lit, 0, 20, 319, 92), 2 * 81 * 10 + 1);
    EXPECT_EQ(lineCheck(two, dir.font(), "KEYS HELD: 2", 4, 125, dir.entry(8, 146)), "");
    const Rgb warning = dir.entry(8, 145);
    EXPECT_EQ(shot("three.png").count(warning, 0, 134, 319, 158), 0);
    EXPECT_GT(shot("warned.png").count(warning, 0, 134, 319, 158), 100);
    const FontFile small{dir.read("F6x6A.FNT")};
    EXPECT_EQ(textCheck(shot("warned.png"), small, "UP+CTRL+W HELD: NO P2 FIRE KEY SEEN.", 4, 135, warning, 0,
                        134, 319, 141),
              "");
    // All four groups seen: no more warning.
    EXPECT_EQ(shot("four.png").count(warning, 0, 134, 319, 158), 0);
}

// Presses as people make them: a tap of one retrace, and keys held for six
// and for thirty. Each acts once, on the press.
constexpr long kHolds[] = {1, 6, 30};
// Presses this far apart leave every hold its release before the next.
constexpr long kPressGap = 40;
constexpr int kRightArrow = 77, kLeftArrow = 75, kDownArrow = 80, kA = 30, kTab = 15;

// The keys in turn, kPressGap apart from `t`, each held `hold` retraces;
// the tick after the last one's gap.
long pressAll(Script& s, long t, const std::vector<int>& keys, long hold) {
    for (int k : keys) {
        s.tap(t, k, hold);
        t += kPressGap;
    }
    return t;
}

std::string keyFileValue(const std::string& file, const std::string& name) {
    const std::optional<std::string> v = game::PlayerPrefs::parse(file).get(name);
    return v.value_or("(none)");
}

TEST_F(Controls, ThePageIsUsedFromTheKeyboardAlone) {
    dir.write("BROVA.WLD", worldText(3));
    const Rgb ink = dir.entry(8, 154);
    for (long hold : kHolds) {
        SCOPED_TRACE("keys held " + std::to_string(hold) + " retraces");
        dir.remove("BROVA.KEY");
        Script s = toControlsPage();
        long t = kPageUp;
        // Down from P1 UP to P1 NUKE, across to P2 NUKE; Enter takes its new
        // key, Q.
        t = pressAll(s, t, {kDownArrow, kDownArrow, kDownArrow, kDownArrow, kRightArrow}, hold);
        s.dump(t, "marked.png");
        t = pressAll(s, t, {kEnter, kQ}, hold);
        // Under the controls: P1's driver one on, P2's one back (round to
        // HARD), the music one step down, the effects one step up.
        t = pressAll(s, t, {kDownArrow, kDownArrow, kRightArrow, kDownArrow, kLeftArrow}, hold);
        t = pressAll(s, t, {kDownArrow, kLeftArrow, kDownArrow, kRightArrow}, hold);
        // Down to DEFAULTS, right to BACK: Enter leaves the page, which
        // writes BROVA.KEY.
        t = pressAll(s, t, {kDownArrow, kRightArrow, kEnter}, hold);
        s.dump(t + 200, "left.png");
        ASSERT_EQ(dir.run(s, t + 250).status, 3);
        const std::string file = dir.read("BROVA.KEY");
        EXPECT_EQ(keyFileValue(file, "P2_NUKE"), "16") << file;
        EXPECT_EQ(keyFileValue(file, "P1_NUKE"), "29") << file;
        EXPECT_EQ(keyFileValue(file, "PLAYER1"), "EASY") << file;
        EXPECT_EQ(keyFileValue(file, "PLAYER2"), "HARD") << file;
        EXPECT_EQ(keyFileValue(file, "MUSIC_VOLUME"), "80") << file;
        EXPECT_EQ(keyFileValue(file, "EFFECTS_VOLUME"), "75") << file;
        // The cursor's frame round P2 NUKE's key and pad boxes, nowhere else.
        const Image marked = shot("marked.png");
        EXPECT_GE(marked.count(ink, 189, 71, 303, 82), 2 * 115 + 2 * 10);
        EXPECT_EQ(marked.count(ink, 0, 19, 188, 92), 0);
        // The page is left: the options screen is up.
        EXPECT_EQ(shot("left.png").count(ink, 0, 19, 319, 92), 0);
    }
}

TEST_F(Controls, VolumesStepByFiveSoTheDefaultLevelsAreReachedAgain) {
    dir.write("BROVA.WLD", worldText(3));
    // The music's box and the effects' box (left button up, right down).
    constexpr int kMusicX = 90, kEffectsX = 208, kVolumeY = 114;
    struct Step {
        int key;        // an arrow on the volume's row, or 0 for a click
        bool up = true;  // the click's button: left raises
    };
    struct Case {
        const char* name;
        const char* keyFile;  // BROVA.KEY before
        int column;           // 0 music, 1 effects
        std::vector<Step> steps;
        const char* level;
    };
    const Step down{kLeftArrow}, up{kRightArrow}, clickUp{0, true}, clickDown{0, false};
    const Case cases[] = {
        {"music down and up again: 85", "", 0, {down, up}, "85"},
        {"music clicked down and up: 85", "", 0, {clickDown, clickUp}, "85"},
        {"effects up twice, down once: 75", "", 1, {up, up, down}, "75"},
        {"an old level between steps: 83 up to 85", "MUSIC_VOLUME=83\r\n", 0, {up}, "85"},
        {"no louder than 100", "MUSIC_VOLUME=95\r\n", 0, {up, clickUp, up}, "100"},
        {"no quieter than 0", "EFFECTS_VOLUME=5\r\n", 1, {down, clickDown}, "0"},
    };
    for (const Case& c : cases)
        for (long hold : kHolds) {
            SCOPED_TRACE(std::string(c.name) + ", held " + std::to_string(hold) + " retraces");
            dir.write("BROVA.KEY", c.keyFile);
            Script s = toControlsPage();
            // Down past the controls and the drivers to the volume.
            long t = pressAll(s, kPageUp, {kDownArrow, kDownArrow, kDownArrow, kDownArrow, kDownArrow, kDownArrow,
                                           kDownArrow, kDownArrow},
                              hold);
            if (c.column == 1) t = pressAll(s, t, {kDownArrow}, hold);
            for (const Step& st : c.steps) {
                if (st.key != 0) {
                    s.tap(t, st.key, hold);
                } else {
                    s.mouse(t - 5, c.column == 0 ? kMusicX : kEffectsX, kVolumeY);
                    s.click(t, c.column == 0 ? kMusicX : kEffectsX, kVolumeY, st.up, hold);
                }
                t += kPressGap;
            }
            s.tap(t, kEsc, hold);
            ASSERT_EQ(dir.run(s, t + 100).status, 3);
            EXPECT_EQ(keyFileValue(dir.read("BROVA.KEY"), c.column == 0 ? "MUSIC_VOLUME" : "EFFECTS_VOLUME"),
                      c.level);
        }
}

TEST_F(Controls, ASwapNamesBothControlsAndTheirNewKeys) {
    dir.write("BROVA.WLD", worldText(3));
    const FontFile small{dir.read("F6x6A.FNT")};
    const Rgb colour = dir.entry(8, 146);
    struct Change {
        int player, control;  // chosen with F1..F6 (shift for player 2)
        int key;              // then pressed
        const char* message;
    };
    // One visit; each change starts from the keys the ones before left.
    const Change changes[] = {
        {0, game::CtlNuke, kTab, "P1 NUKE NOW TAB, P2 NUKE NOW CTRL"},
        {0, game::CtlUp, kA, "P1 UP NOW A, P2 LEFT NOW UP"},
        {1, game::CtlMegaNuke, kCtrl, "P2 MEGANUKE NOW CTRL, P2 NUKE NOW CAPS LOCK"},
        {1, game::CtlUp, kQ, "Q TAKEN"},
    };
    for (long hold : kHolds) {
        SCOPED_TRACE("keys held " + std::to_string(hold) + " retraces");
        dir.remove("BROVA.KEY");
        Script s = toControlsPage();
        long t = kPageUp;
        for (std::size_t i = 0; i < std::size(changes); ++i) {
            const Change& c = changes[i];
            if (c.player == 1) s.key(t - 2, kLeftShift, true);
            s.tap(t, kF1 + c.control, hold);
            if (c.player == 1) s.key(t + hold + 1, kLeftShift, false);
            t += kPressGap;
            t = pressAll(s, t, {c.key}, hold);
            s.dump(t, "change" + std::to_string(i) + ".png");
        }
        s.tap(t + 10, kEsc, hold);
        ASSERT_EQ(dir.run(s, t + 100).status, 3);
        for (std::size_t i = 0; i < std::size(changes); ++i)
            EXPECT_EQ(lineCheck(shot("change" + std::to_string(i) + ".png"), small, changes[i].message,
                                kit::kCentreX, 159, colour),
                      "")
                << changes[i].message;
    }
}

}  // namespace
