// brova-duel: plays rounds between two computer players, or a computer
// player and random play, in the shipped world on the headless backend, and
// prints how they ended: wins, destructions against time-outs, and the
// longest time a tank was held against a wall or an edge.
//
// The game's data files are copied into a temporary folder that is removed
// afterwards; nothing is written in the game directory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/battle.h"
#include "game/battle_internal.h"
#include "game/computer_player.h"
#include "game/game_state.h"
#include "game/shell.h"
#include "kit/kit.h"
#include "kit/platform/launch.h"

namespace {

namespace fs = std::filesystem;

// Reads the options, copies the game files to a scratch folder, starts the kit headless and then
// runs the game's own round code in a loop, counting the results. One Game object holds the shared
// state: it owns the command source and the two tank drivers, while main keeps raw pointers to
// them to set the start tick and read the stuck counters around each round. Each driver sits
// inside a watcher that passes its commands on unchanged. The order is random seed, settings and
// assets, then the input objects, then for each round enterArea, the counter reset and runRound.
// The totals come out as one Markdown table.
constexpr const char* kUsage =
    "usage: brova-duel [options]\n"
    "  --p1 LEVEL         player 1: easy, normal, hard or random (default hard)\n"
    "  --p2 LEVEL         player 2 (default easy)\n"
    "  --rounds N         rounds to play (default 200)\n"
    "  --seed N           seeds the game's generators (default 1)\n"
    "  --no-time-limit    rounds end only by destruction (or --round-cap)\n"
    "  --round-cap N      retraces after which a round is given up (default 40000)\n"
    "  --skill N          ammunition table 1..3 (default 1)\n"
    "  --game-dir DIR     the built game directory\n"
    "  --area N           every round in area N (default: chosen as in a match)\n"
    "  --per-round        a line for every round\n"
    "  --help\n";

// Nothing from the keyboard; a round that runs too long is abandoned.
class NoKeys final : public game::CommandSource {
public:
    // The age of a round is measured from this tick, so main sets it anew before each runRound.
    uint32_t roundStartTick = 0;
    uint32_t cap = 40000;
    // Sets only the abandon flag. The age is an unsigned difference, so it stays right when the
    // tick counter wraps: start 4294967290 and tick 4 give 10. With a cap of 40000, an age of
    // 40000 still plays on and 40001 gives up.
    game::MatchCommand command(const game::Game&, uint32_t tick) override {
        game::MatchCommand c;
        c.abandon = tick - roundStartTick > cap;
        return c;
    }
};

// Random commands, each held for a random number of retraces.
class RandomDriver final : public game::TankDriver {
public:
    explicit RandomDriver(uint32_t seed) : random_(seed) {}
    // The count is tested before it drops, so a command is returned by the call that draws it and
    // by left_ calls more: a remainder of 0 sets left_ to 1 and holds the command for 2 calls, a
    // remainder of 39 holds it for 41. left_ starts at 0, so the first call draws.
    game::TankCommand drive(const game::Game&, int, uint32_t, const game::TankCommand&) override {
        if (left_-- <= 0) {
            left_ = 1 + static_cast<int>(random_() % 40);
            current_ = {};
            current_.steer = static_cast<game::Steer>(random_() % 5);
            // Values 0 and 3 fire nothing, and no single command asks for both weapons.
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

// Watches a tank while another driver drives it: the longest run of
// retraces it spent steering against a wall or an edge without getting more
// than 10 pixels away from where the run began. (A tank that stands still on
// purpose, to fire, is not stuck.)
class Watch final : public game::TankDriver {
public:
    explicit Watch(std::unique_ptr<game::TankDriver> inner) : inner_(std::move(inner)) {}
    long longestStuck = 0;
    // Breaks the current run, so that it cannot carry over to a tank placed near the old anchor in
    // the next round. longestStuck is left to the caller.
    void newRound() { run_ = 0; }

    game::TankCommand drive(const game::Game& g, int player, uint32_t tick,
                            const game::TankCommand& keys) override {
        // The inner driver decides first, because the test below needs the steering it asks for at
        // the tank's present position.
        const game::TankCommand command = inner_->drive(g, player, tick, keys);
        const game::TankRecord& t = g.tanks[player];
        bool against = t.x == 0 || t.y == 0 || t.x == game::kMaxX || t.y == game::kMaxY;
        const worlddata::ObjectTable& walls = g.area[worlddata::ObjectKind::Walls];
        for (int i = 0; i < walls.count && !against; ++i) {
            const int wx = walls.positions[i].x, wy = walls.positions[i].y;
            // Overlap of two 21-pixel squares given by their corners. For a wall at x 100, tank
            // positions 80 to 120 pass the horizontal test and 79 or 121 do not; the vertical test
            // must pass as well.
            against = t.x < wx + 21 && wx < t.x + 21 && t.y < wy + 21 && wy < t.y + 21;
        }
        against = against && command.steer != game::Steer::None;
        // The distance is taken from the anchor, not from the last position, so slow sliding along
        // a wall still adds up: with the anchor at x 50, x 60 extends the run and x 61 starts a
        // new one there.
        if (against && t.engineRunning && run_ > 0 && std::abs(t.x - anchorX_) <= 10 &&
            std::abs(t.y - anchorY_) <= 10) {
            ++run_;
        } else if (against && t.engineRunning) {
            // Either no run was open or the tank has left the anchor's surroundings, so this call
            // counts as the first of a new run.
            run_ = 1;
            anchorX_ = t.x;
            anchorY_ = t.y;
        } else {
            run_ = 0;
        }
        longestStuck = std::max(longestStuck, run_);
        return command;
    }

private:
    std::unique_ptr<game::TankDriver> inner_;
    long run_ = 0;
    int anchorX_ = 0, anchorY_ = 0;
};

// Gives null for an unknown level name, which the caller has to check. The xor keeps random play
// from getting the same seed as a computer player in the same seat.
std::unique_ptr<game::TankDriver> makeDriver(const std::string& level, const game::Game& g, int player) {
    if (level == "random") return std::make_unique<RandomDriver>(game::computerSeed(g, player) ^ 0x5eedu);
    const auto parsed = game::parseComputerLevel(level);
    if (!parsed) return nullptr;
    return game::makeComputerPlayer(*parsed, game::computerSeed(g, player));
}

// A copy of the game directory's files (not its folders).
bool copyGameFiles(const fs::path& from, const fs::path& to) {
    // A folder that cannot be opened sets ec and yields no entries, so the loop is skipped and the
    // final test reports the failure. The first file that cannot be copied ends the work.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), to / entry.path().filename(), ec);
        if (ec) return false;
    }
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::string p1 = "hard", p2 = "easy";
    std::string gameDir = BROVA_DEFAULT_GAME_DIR;
    // The environment variable replaces the built-in path, and --game-dir, parsed later, replaces
    // both.
    if (const char* env = std::getenv("BROVA_GAME_DIR")) gameDir = env;
    long rounds = 200, cap = 40000;
    unsigned long seed = 1;
    int skill = 1;
    int16_t fixedArea = 0;
    bool timeLimit = true, perRound = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value by moving the loop's own index, so the value is not parsed as
        // an option afterwards. A missing value ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--p1") p1 = next();
        else if (a == "--p2") p2 = next();
        else if (a == "--rounds") rounds = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--seed") seed = std::strtoul(next().c_str(), nullptr, 10);
        else if (a == "--round-cap") cap = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--skill") skill = static_cast<int>(std::strtol(next().c_str(), nullptr, 10));
        else if (a == "--area") fixedArea = static_cast<int16_t>(std::strtol(next().c_str(), nullptr, 10));
        else if (a == "--game-dir") gameDir = next();
        else if (a == "--no-time-limit") timeLimit = false;
        else if (a == "--per-round") perRound = true;
        else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // strtol turns text without a number into 0, so a mistyped round count, skill or cap is caught
    // here as well.
    if (rounds < 1 || skill < 1 || skill > 3 || cap < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // mkdtemp replaces the X characters inside the string, so pattern holds the real folder name
    // from here on.
    std::string pattern = (fs::temp_directory_path() / "brova-duel-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !copyGameFiles(gameDir, pattern)) {
        std::fprintf(stderr, "cannot copy the game directory %s\n", gameDir.c_str());
        return 1;
    }
    const fs::path work = pattern;
    // This has to follow the copy: a relative game directory would otherwise be looked up inside
    // the scratch folder.
    fs::current_path(work);

    // The count passed to start must match the number of entries here.
    const char* kitArgs[] = {"brova-duel", "--headless", "--no-sound-card", "--no-midi", "--no-mouse"};
    kit::platform::start(5, const_cast<char**>(kitArgs), "brova-duel");
    game::Game g;
    // Seeded before the drivers get their seeds and before the first area is chosen.
    game::seedRandom(g, static_cast<uint32_t>(seed));
    int status = 0;
    if (game::checkDefaultWorld(g) || kit::kitInit(4, 6, 0) != 0 ||
        kit::openDatafile(kit::resolvePath("BROVA.DAT"), game::datafilePassword()) != 0) {
        std::fprintf(stderr, "cannot start: %s\n", kit::kitLastErrorText().c_str());
        status = 1;
    } else {
        kit::setGraphicsMode();
        g.settings.timeLimitOn = timeLimit ? 1 : 0;
        g.settings.detailMode = 0;
        g.settings.skillLevel = static_cast<int16_t>(skill);
        // The setting has 16 bits, so larger counts are clamped to 32767 there; the loop below
        // still plays the full number.
        g.settings.roundsToPlay = static_cast<int16_t>(std::min<long>(rounds, INT16_MAX));
        game::loadBattleAssets(g);

        auto source = std::make_unique<NoKeys>();
        // The game takes ownership of the source, and this pointer remains for setting the cap and
        // the start tick.
        NoKeys* keys = source.get();
        keys->cap = static_cast<uint32_t>(cap);
        g.input.source = std::move(source);
        game::beginMatchInput(g);
        std::array<Watch*, 2> watches{};
        for (int p = 0; p < 2; ++p) {
            auto inner = makeDriver(p == 0 ? p1 : p2, g, p);
            if (!inner) {
                std::fprintf(stderr, "unknown level %s\n%s", (p == 0 ? p1 : p2).c_str(), kUsage);
                return 2;
            }
            auto watch = std::make_unique<Watch>(std::move(inner));
            watches[p] = watch.get();
            g.input.drivers[p] = std::move(watch);
        }

        long wins[2] = {0, 0}, collisions = 0, timeouts = 0, givenUp = 0;
        std::array<long, 2> stuck{};
        long longestRound = 0, totalTicks = 0;
        int16_t area = 0;
        for (long r = 1; r <= rounds; ++r) {
            // The previous area is handed to chooseArea, starting with 0. An --area of 0 or below
            // counts as not given.
            area = fixedArea > 0 ? fixedArea : game::chooseArea(g, area);
            if (!game::enterArea(g, "BROVA.WLD", 3, area)) {
                std::fprintf(stderr, "cannot enter area %d\n", area);
                status = 1;
                break;
            }
            // Cleared for each round so that --per-round shows that round's own figure; the
            // maximum over the match is kept in stuck.
            for (Watch* w : watches) {
                w->newRound();
                w->longestStuck = 0;
            }
            keys->roundStartTick = game::matchTick(g);
            const game::RoundResult result = game::runRound(g);
            const long ticks = static_cast<long>(game::matchTick(g) - keys->roundStartTick);
            const char* how = "";
            switch (result) {
                case game::RoundResult::Player1Wins: ++wins[0]; how = "player 1 destroyed player 2"; break;
                case game::RoundResult::Player2Wins: ++wins[1]; how = "player 2 destroyed player 1"; break;
                case game::RoundResult::Nobody:
                    // Nobody covers two endings. With the limit on and no time left it counts as a
                    // time-out, otherwise as both tanks being destroyed together.
                    if (timeLimit && g.timeLeft <= 0) {
                        ++timeouts;
                        how = "time ran out";
                    } else {
                        ++collisions;
                        how = "collision";
                    }
                    break;
                case game::RoundResult::Abandoned: ++givenUp; how = "given up at the cap"; break;
            }
            for (int p = 0; p < 2; ++p) stuck[p] = std::max(stuck[p], watches[p]->longestStuck);
            longestRound = std::max(longestRound, ticks);
            totalTicks += ticks;
            if (perRound)
                std::printf("round %ld area %d: %s after %ld retraces, damage %d/%d, stuck %ld/%ld\n", r,
                            area, how, ticks, g.tanks[0].damage, g.tanks[1].damage,
                            watches[0]->longestStuck, watches[1]->longestStuck);
        }
        game::endMatchInput(g);

        // Percentages refer to the rounds asked for, and collisions count as destruction: with 200
        // rounds, 90 and 60 wins and 10 collisions give 45.0%, 30.0% and 80.0%.
        const double n = static_cast<double>(rounds);
        std::printf("| player 1 | player 2 | rounds | P1 wins | P2 wins | collisions | time-outs | given up "
                    "| ended by destruction | longest stuck P1 / P2 (retraces) | longest round | mean round |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::printf("| %s | %s | %ld | %ld (%.1f%%) | %ld (%.1f%%) | %ld | %ld | %ld | %.1f%% | %ld / %ld | %ld "
                    "| %.0f |\n",
                    p1.c_str(), p2.c_str(), rounds, wins[0], 100.0 * wins[0] / n, wins[1],
                    100.0 * wins[1] / n, collisions, timeouts, givenUp,
                    100.0 * (wins[0] + wins[1] + collisions) / n, stuck[0], stuck[1], longestRound,
                    totalTicks / n);
    }
    // Steps out of the scratch folder before deleting it. A failed deletion is ignored and does
    // not change the exit status.
    fs::current_path(work.parent_path());
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
