/*
 * Plays whole rounds of the game without a person and adds up how they went. Arena::open copies
 * the game's files to a temporary folder, makes it the working directory and starts the kit
 * headless; play then runs rounds on the one game state the arena holds. Each tank gets a driver
 * wrapped in a Watch, which passes the driver's commands through and measures how long the tank
 * stands still. A key source supplies no keys and only abandons overlong rounds. An arena must be
 * opened before anything is played, and its destructor leaves and deletes the folder.
 */
#include "duel.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "game/battle/battle.h"
#include "game/battle/battle_internal.h"
#include "game/computer/computer_player.h"
#include "game/battle/game_state.h"
#include "game/match/match.h"
#include "game/screens/screens.h"
#include "kit/kit.h"
#include "kit/platform/launch.h"
#include "worlddata/worlddata.h"

namespace duel {
namespace fs = std::filesystem;

namespace {

// Indexed by the Driver enum, so the order must match it: "easy" is entry 3, as is Driver::Easy. A
// driver added to one needs the same place in the other.
constexpr std::array<const char*, 6> kNames = {"idle", "random", "fleeing", "easy", "normal", "hard"};

// Nothing from the keyboard; a round that runs too long is abandoned.
class NoKeys final : public game::CommandSource {
public:
    // play sets this anew for each round, since the tick count runs on through the match.
    uint32_t roundStartTick = 0;
    uint32_t cap = 40000;
    game::MatchCommand command(const game::Game&, uint32_t tick) override {
        game::MatchCommand c;
        // The unsigned difference stays right even if the tick counter wraps. With a cap of 40000
        // the first tick that abandons the round is the 40001st after its start.
        c.abandon = tick - roundStartTick > cap;
        return c;
    }
};

class IdleDriver final : public game::TankDriver {
public:
    game::TankCommand drive(const game::Game&, int, uint32_t, const game::TankCommand&) override { return {}; }
};

// Random commands, each held for a random number of retraces.
class RandomDriver final : public game::TankDriver {
public:
    explicit RandomDriver(uint32_t seed) : random_(seed) {}
    game::TankCommand drive(const game::Game&, int, uint32_t, const game::TankCommand&) override {
        // The count is tested before it is lowered, so a draw of 1 lasts two calls and a draw of
        // 40 lasts 41.
        if (left_-- <= 0) {
            left_ = 1 + static_cast<int>(random_() % 40);
            current_ = {};
            current_.steer = static_cast<game::Steer>(random_() % 5);
            // One draw decides both weapons, so they are never fired together: 1 is a nuke, 2 a
            // mega nuke, 0 and 3 nothing.
            const uint32_t fire = random_() % 4;
            current_.fireNuke = fire == 1;
            current_.fireMegaNuke = fire == 2;
        }
        return current_;
    }

private:
    std::mt19937 random_;
    int left_ = 0;
    game::TankCommand current_;
};

// Someone who runs from the other tank and never fires: each little while
// the step that takes it farthest away without driving into anything, the
// other tank included (a person running away does not ram the chaser).
class FleeingDriver final : public game::TankDriver {
public:
    explicit FleeingDriver(uint32_t seed) : random_(seed) {}
    game::TankCommand drive(const game::Game& g, int player, uint32_t, const game::TankCommand&) override {
        const game::TankRecord& me = g.tanks[player];
        const game::TankRecord& other = g.tanks[1 - player];
        // The three tables share one index: up, down, left, right. held_ is an index into them, or
        // -1 for standing.
        static constexpr int dx[4] = {0, 0, -1, 1};
        static constexpr int dy[4] = {-1, 1, 0, 0};
        static constexpr game::Steer steer[4] = {game::Steer::Up, game::Steer::Down, game::Steer::Left,
                                                 game::Steer::Right};
        auto clear = [&](int x, int y) { return clearOfObjects(g, x, y) && apart(x, y, other); };
        // Looks one pixel ahead on every call, so a held direction is dropped as soon as the next
        // step would touch something, without waiting for the count to run out.
        const bool blocked = held_ >= 0 && !clear(me.x + dx[held_], me.y + dy[held_]);
        if (left_-- <= 0 || blocked) {
            left_ = 10 + static_cast<int>(random_() % 30);
            int best = -1;
            long bestScore = -1;
            for (int k = 0; k < 4; ++k) {
                const int x = me.x + dx[k] * 10, y = me.y + dy[k] * 10;
                // Both the first pixel and the spot ten pixels on must be free. The points between
                // are not tested here; the check on each call catches what lies there.
                if (!clear(me.x + dx[k], me.y + dy[k]) || !clear(x, y)) continue;
                // Distance is the sum of both axes. The 0 to 7 added at random varies the choice
                // between directions of similar worth: 100 + 7 beats 104 + 2.
                const long score = std::labs(x - other.x) + std::labs(y - other.y) + random_() % 8;
                if (score > bestScore) {
                    bestScore = score;
                    best = k;
                }
            }
            // With no free direction this is -1. That never counts as blocked, so the tank stands
            // until left_ runs out and then looks again.
            held_ = best;
        }
        game::TankCommand c;
        if (held_ >= 0) c.steer = steer[held_];
        return c;
    }

private:
    // A few pixels between its box and the other tank's.
    static bool apart(int x, int y, const game::TankRecord& other) {
        // The boxes are 20 pixels wide, so 24 leaves a gap of 4. One axis is enough: tanks at x
        // 100 and 124 are apart even on the same y.
        return std::abs(x - other.x) >= 24 || std::abs(y - other.y) >= 24;
    }
    // Inside the playfield and touching no object.
    static bool clearOfObjects(const game::Game& g, int x, int y) {
        if (x < 0 || y < 0 || x > game::kMaxX || y > game::kMaxY) return false;
        for (int k = 0; k < 4; ++k) {
            const auto& table = g.area[static_cast<worlddata::ObjectKind>(k)];
            // Trees are 43 pixels wide, the other three kinds 20; all are treated as 20 high.
            const int w = k == static_cast<int>(worlddata::ObjectKind::Trees) ? 43 : 20;
            for (int i = 0; i < table.count && i < worlddata::kMaxObjects; ++i) {
                const int ox = table.positions[i].x, oy = table.positions[i].y;
                // Touching edges do not overlap: against a 20 wide object at x 100, a tank at x 80
                // or 120 is clear, at 81 or 119 it is not.
                if (x < ox + w && ox < x + 20 && y < oy + 20 && oy < y + 20) return false;
            }
        }
        return true;
    }
    std::mt19937 random_;
    int left_ = 0;
    int held_ = -1;
};

// Watches a tank while another driver drives it: the longest run of
// retraces it spent on one spot without launching a projectile. The
// destruction at the end of a round is not counted: the tanks no longer move;
// nor a stall in water, which stops the engine.
class Watch final : public game::TankDriver {
public:
    explicit Watch(std::unique_ptr<game::TankDriver> inner) : inner_(std::move(inner)) {}
    long longestStill = 0;
    void newRound() {
        // The last position is left as it is; first_ keeps it from being compared with the new
        // round's start.
        run_ = 0;
        longestStill = 0;
        first_ = true;
    }

    game::TankCommand drive(const game::Game& g, int player, uint32_t tick,
                            const game::TankCommand& keys) override {
        const game::TankRecord& t = g.tanks[player];
        const game::TankRecord& o = g.tanks[1 - player];
        // A launch shows as a change of this sum, so a tank that fires from one spot starts a new
        // run.
        const int ammunition = t.nukes + t.megaNukes;
        const bool over = t.damage > 100 || o.damage > 100 ||
                          (std::abs(t.x - o.x) < 20 && std::abs(t.y - o.y) < 20);
        // A stalled engine is water's doing, not a choice to stand.
        if (!over && t.engineRunning) {
            const bool still = !first_ && t.x == x_ && t.y == y_ && ammunition == ammunition_;
            // While the engine is stalled this line is skipped, so the run is neither lengthened
            // nor reset and goes on afterwards.
            run_ = still ? run_ + 1 : 0;
            longestStill = std::max(longestStill, run_);
        }
        first_ = false;
        x_ = t.x;
        y_ = t.y;
        ammunition_ = ammunition;
        return inner_->drive(g, player, tick, keys);
    }

private:
    std::unique_ptr<game::TankDriver> inner_;
    long run_ = 0;
    bool first_ = true;
    int x_ = 0, y_ = 0, ammunition_ = 0;
};

std::unique_ptr<game::TankDriver> makeDriver(Driver driver, const game::Game& g, int player) {
    // Derived from the game's state, so play must seed the game before it makes the drivers. The
    // constants below give the random and fleeing drivers seeds that differ from the plain one.
    const uint32_t seed = game::computerSeed(g, player);
    switch (driver) {
        case Driver::Idle: return std::make_unique<IdleDriver>();
        case Driver::Random: return std::make_unique<RandomDriver>(seed ^ 0x5eedu);
        case Driver::Fleeing: return std::make_unique<FleeingDriver>(seed ^ 0xf1eeu);
        case Driver::Easy: return game::makeComputerPlayer(game::ComputerLevel::Easy, seed);
        case Driver::Normal: return game::makeComputerPlayer(game::ComputerLevel::Normal, seed);
        case Driver::Hard: return game::makeComputerPlayer(game::ComputerLevel::Hard, seed);
    }
    return nullptr;
}

// A copy of the game directory's files (not its folders).
bool copyGameFiles(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the iterator is already at its end: the loop
    // is skipped and the last line returns false.
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), to / entry.path().filename(), ec);
        if (ec) return false;
    }
    return !ec;
}

}  // namespace

std::optional<Driver> parseDriver(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Driver>(i);
    return std::nullopt;
}

const char* driverName(Driver driver) { return kNames[static_cast<std::size_t>(driver)]; }

// Relies on the enum's order: the computer's levels come last, starting with Easy.
bool isComputer(Driver driver) { return driver >= Driver::Easy; }

struct Arena::State {
    game::Game g;
};

std::unique_ptr<Arena> Arena::open(const fs::path& gameDir, std::string& error) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<Arena> arena(new Arena);
    std::string pattern = (fs::temp_directory_path() / "brova-duel-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder";
        return nullptr;
    }
    // Set before anything else can fail, so that every later early return removes the folder
    // through the destructor.
    arena->folder_ = pattern;
    if (!copyGameFiles(gameDir, arena->folder_)) {
        error = "cannot copy the game directory " + gameDir.string();
        return nullptr;
    }
    // Comes after the copy, because a relative gameDir would no longer resolve from the new
    // directory.
    fs::current_path(arena->folder_);
    const char* kitArgs[] = {"brova-duel", "--headless", "--no-sound-card", "--no-midi", "--no-mouse"};
    kit::platform::start(5, const_cast<char**>(kitArgs), "brova-duel");
    arena->state_ = std::make_unique<State>();
    game::Game& g = arena->state_->g;
    // The order counts: the kit is started only if the world check reports no problem, and the
    // data file is opened only once the kit runs.
    if (game::checkDefaultWorld(g) || kit::kitInit(4, 6, 0) != 0 ||
        kit::openDatafile(kit::resolvePath("BROVA.DAT"), game::datafilePassword()) != 0) {
        error = "cannot start: " + kit::kitLastErrorText();
        return nullptr;
    }
    kit::setGraphicsMode();
    g.settings.detailMode = 0;
    game::loadBattleAssets(g);
    return arena;
}

Arena::~Arena() {
    std::error_code ec;
    // Steps out first, so that the process is not left in a deleted directory. Errors go to ec
    // because a destructor must not throw.
    fs::current_path(folder_.parent_path(), ec);
    fs::remove_all(folder_, ec);
}

bool Arena::addWorld(const fs::path& from, const std::string& name) {
    std::error_code ec;
    fs::copy_file(from, folder_ / name, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

int Arena::areaCount(const std::string& world) const {
    return std::max(0, static_cast<int>(worlddata::readAreaCount((folder_ / world).string())));
}

Figures Arena::play(const Setup& setup, RoundReport report) {
    game::Game& g = state_->g;
    Figures f;
    const int areas = areaCount(setup.world);
    if (areas < 1 || setup.area > areas) return f;
    game::seedRandom(g, setup.seed);
    g.settings.timeLimitOn = setup.timeLimit ? 1 : 0;
    g.settings.skillLevel = static_cast<int16_t>(setup.skill);
    // Clamped to the 16-bit field: 40000 rounds are stored as 32767, while the loop below still
    // plays all 40000.
    g.settings.roundsToPlay = static_cast<int16_t>(std::min<long>(setup.rounds, INT16_MAX));

    auto source = std::make_unique<NoKeys>();
    // The game takes ownership of the source and the watches; the plain pointers kept here serve
    // to reset them between rounds and read them afterwards.
    NoKeys* keys = source.get();
    keys->cap = static_cast<uint32_t>(setup.roundCap);
    g.input.source = std::move(source);
    game::beginMatchInput(g);
    std::array<Watch*, 2> watches{};
    for (int p = 0; p < 2; ++p) {
        auto watch = std::make_unique<Watch>(makeDriver(setup.drivers[p], g, p));
        watches[p] = watch.get();
        g.input.drivers[p] = std::move(watch);
    }
    for (long r = 1; r <= setup.rounds; ++r) {
        // Area 0 takes the areas in turn: with 3 areas, rounds 1 to 4 are played in 1, 2, 3 and 1.
        const int area = setup.area > 0 ? setup.area : static_cast<int>((r - 1) % areas) + 1;
        // A failure ends the run early; f.rounds then tells how many rounds were really played.
        if (!game::enterArea(g, setup.world, 3, area)) break;
        for (Watch* w : watches) w->newRound();
        keys->roundStartTick = game::matchTick(g);
        const game::RoundResult result = game::runRound(g);
        const long ticks = static_cast<long>(game::matchTick(g) - keys->roundStartTick);
        const char* how = "";
        int winner = -1;
        switch (result) {
            case game::RoundResult::Player1Wins: winner = 0; how = "player 1 destroyed player 2"; break;
            case game::RoundResult::Player2Wins: winner = 1; how = "player 2 destroyed player 1"; break;
            case game::RoundResult::Nobody:
                // Nobody wins in two cases, told apart by the clock: with the limit on and no time
                // left it is a time-out, otherwise a collision.
                if (setup.timeLimit && g.timeLeft <= 0) {
                    ++f.timeouts;
                    how = "time ran out";
                } else {
                    ++f.collisions;
                    how = "collision";
                }
                break;
            case game::RoundResult::Abandoned: ++f.givenUp; how = "given up at the cap"; break;
        }
        // Counted on top of the result, so such a round also appears among the wins.
        if (g.tanks[0].damage > 100 && g.tanks[1].damage > 100) ++f.bothDestroyed;
        if (winner >= 0) {
            Side& s = f.sides[winner];
            ++s.wins;
            s.winTicks += ticks;
            // 0 means no win yet, so the first win is taken as it is rather than compared with 0.
            s.fastestWin = s.fastestWin == 0 ? ticks : std::min(s.fastestWin, ticks);
            s.slowestWin = std::max(s.slowestWin, ticks);
        }
        for (int p = 0; p < 2; ++p)
            if (watches[p]->longestStill > f.sides[p].longestStill) {
                f.sides[p].longestStill = watches[p]->longestStill;
                f.sides[p].stillestArea = area;
            }
        ++f.rounds;
        f.longestRound = std::max(f.longestRound, ticks);
        f.totalTicks += ticks;
        // Called last, so the figures passed on already include this round.
        if (report) report(r, area, how, ticks, f);
    }
    game::endMatchInput(g);
    for (auto& driver : g.input.drivers) driver.reset();
    return f;
}

}  // namespace duel
