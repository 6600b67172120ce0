// brova-duel: plays rounds between two drivers of the tanks on the headless
// backend and prints how they went as a table row: wins, collisions,
// time-outs, the mean, fastest and slowest win of each side, and the longest
// time each tank stood on one spot without firing.
//
// The game's data files are copied into a temporary folder that is removed
// afterwards; nothing is written in the game directory.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "duel.h"
#include "kit/kit.h"

namespace {

// BROVA_DUEL_MAZES is a string literal from the build, joined to the text around it by the
// preprocessor's neighbours, so it must stay a quoted macro.
constexpr const char* kUsage =
    "usage: brova-duel [options]\n"
    "  --p1 DRIVER        player 1: easy, normal, hard (the computer), idle, random or\n"
    "                     fleeing (default hard)\n"
    "  --p2 DRIVER        player 2 (default easy)\n"
    "  --rounds N         rounds to play (default 200)\n"
    "  --seed N           seeds the game's generators (default 1)\n"
    "  --world FILE       the world to play (default the game directory's BROVA.WLD);\n"
    "                     'mazes' for the two mazes of " BROVA_DUEL_MAZES "\n"
    "  --area N           every round in area N (default: every area in turn)\n"
    "  --by-area          the rounds in each area of the world, a row for each area\n"
    "  --no-time-limit    rounds end only by destruction (or --round-cap)\n"
    "  --round-cap N      retraces after which a round is given up (default 40000)\n"
    "  --skill N          ammunition table 1..3 (default 1)\n"
    "  --game-dir DIR     the built game directory\n"
    "  --per-round        a line for every round\n"
    "  --no-header        the table's rows only\n"
    "  --help\n";

// Has the signature of RoundReport so that it can be handed to play; the running figures are not
// used.
void printRound(long r, int area, const char* how, long ticks, const duel::Figures&) {
    std::printf("round %ld area %d: %s after %ld retraces\n", r, area, how, ticks);
}

// The share is of all rounds played, not only of those with a winner: 150 wins in 200 rounds give
// "150 (75.0%)".
std::string winText(const duel::Side& s, long rounds) {
    char text[96];
    std::snprintf(text, sizeof text, "%ld (%.1f%%)", s.wins, rounds > 0 ? 100.0 * s.wins / rounds : 0.0);
    return text;
}

// Retraces become seconds at 70 to the second. Two wins of 1400 and 2800 retraces give "30.0 s
// (20.0-40.0)". Without a win there is no time to show, hence the dash.
std::string timeText(const duel::Side& s) {
    if (s.wins == 0) return "-";
    char text[96];
    std::snprintf(text, sizeof text, "%.1f s (%.1f-%.1f)", s.meanWinSeconds(), s.fastestWin / 70.0,
                  s.slowestWin / 70.0);
    return text;
}

// Figures of drivers that are not the computer stand in brackets: 350 retraces in area 2 read
// "5.00 s (area 2)" for the computer and "(5.00 s (area 2))" for an idle tank.
std::string stillText(const duel::Side& s, duel::Driver driver) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%.2f s (area %d)", duel::isComputer(driver) ? "" : "(",
                  s.longestStill / 70.0, s.stillestArea);
    std::string t = text;
    if (!duel::isComputer(driver)) t += ")";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    duel::Setup setup;
    std::string gameDir = BROVA_DEFAULT_GAME_DIR;
    // The environment overrides the built-in directory, and --game-dir, read later, overrides
    // both.
    if (const char* env = std::getenv("BROVA_GAME_DIR")) gameDir = env;
    std::string world;
    bool perRound = false, byArea = false, header = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option. Leaving with exit
        // here is harmless to the temporary folder, as no arena exists yet.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        // p is the index of the side: 0 for player 1, 1 for player 2.
        auto driver = [&](int p) {
            const std::string name = next();
            const auto d = duel::parseDriver(name);
            if (!d) {
                std::fprintf(stderr, "unknown driver %s\n%s", name.c_str(), kUsage);
                std::exit(2);
            }
            setup.drivers[p] = *d;
        };
        if (a == "--p1") driver(0);
        else if (a == "--p2") driver(1);
        else if (a == "--rounds") setup.rounds = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--seed") setup.seed = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
        else if (a == "--round-cap") setup.roundCap = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--skill") setup.skill = static_cast<int>(std::strtol(next().c_str(), nullptr, 10));
        else if (a == "--area") setup.area = static_cast<int>(std::strtol(next().c_str(), nullptr, 10));
        else if (a == "--world") world = next();
        else if (a == "--game-dir") gameDir = next();
        else if (a == "--no-time-limit") setup.timeLimit = false;
        else if (a == "--per-round") perRound = true;
        else if (a == "--by-area") byArea = true;
        else if (a == "--no-header") header = false;
        else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Text that is not a number was read as 0, which is refused here for rounds, skill and cap.
    // For the area 0 is valid and means all in turn; its upper limit is checked once the world has
    // been read.
    if (setup.rounds < 1 || setup.skill < 1 || setup.skill > 3 || setup.roundCap < 1 || setup.area < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // A stop signal ends the run through the kit's quit: the arena's
    // temporary game directory goes on the way out.
    return kit::runProgram([&]() -> int {
        std::string error;
        // Owned inside this function, so each return below destroys the arena and with it the
        // folder. Failures from here on return 1, wrong usage returns 2.
        const std::unique_ptr<duel::Arena> arena = duel::Arena::open(gameDir, error);
        if (!arena) {
            std::fprintf(stderr, "brova-duel: %s\n", error.c_str());
            return 1;
        }
        std::string worldName = "BROVA.WLD";
        if (!world.empty()) {
            // A world given by the user gets a name of its own, so the arena's copy of BROVA.WLD
            // is not overwritten.
            worldName = "DUEL.WLD";
            if (!arena->addWorld(world == "mazes" ? std::string(BROVA_DUEL_MAZES) : world, worldName)) {
                std::fprintf(stderr, "brova-duel: cannot read %s\n", world.c_str());
                return 1;
            }
        }
        setup.world = worldName;
        // An unreadable world counts as 0 areas and is refused by the same test as an area number
        // beyond the last.
        const int areas = arena->areaCount(worldName);
        if (areas < 1 || setup.area > areas) {
            std::fprintf(stderr, "brova-duel: %s has %d areas\n", world.empty() ? "BROVA.WLD" : world.c_str(), areas);
            return 1;
        }

        if (header) {
            std::printf("| player 1 | player 2 | area | rounds | P1 wins | P2 wins | collisions | time-outs | given up "
                        "| both destroyed at once | P1's win: mean (fastest-slowest) | P2's win "
                        "| longest still without firing P1 | P2 | longest round | mean round |\n");
            std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        }
        // Without --by-area the loop runs once, with the chosen area or 0 for all. With it, a
        // world of 3 areas gives three rows of setup.rounds rounds each, and --area no longer
        // selects anything.
        const int first = byArea ? 1 : setup.area, last = byArea ? areas : setup.area;
        for (int area = first; area <= last; ++area) {
            setup.area = area;
            // Every call seeds the game again from setup.seed, so each row starts from the same
            // seed.
            const duel::Figures f = arena->play(setup, perRound ? printRound : nullptr);
            const std::string where = area == 0 ? "all " + std::to_string(areas) : std::to_string(area);
            // The sixteen values follow the order of the header's columns. Wins, collisions,
            // time-outs and given up add up to the rounds; "both destroyed at once" is already
            // part of the wins. The last two are turned from retraces into seconds.
            std::printf("| %s | %s | %s | %ld | %s | %s | %ld | %ld | %ld | %ld | %s | %s | %s | %s | %.1f s | %.1f s |\n",
                        duel::driverName(setup.drivers[0]), duel::driverName(setup.drivers[1]), where.c_str(),
                        f.rounds, winText(f.sides[0], f.rounds).c_str(), winText(f.sides[1], f.rounds).c_str(),
                        f.collisions, f.timeouts, f.givenUp, f.bothDestroyed, timeText(f.sides[0]).c_str(),
                        timeText(f.sides[1]).c_str(), stillText(f.sides[0], setup.drivers[0]).c_str(),
                        stillText(f.sides[1], setup.drivers[1]).c_str(), f.longestRound / 70.0,
                        f.rounds > 0 ? f.totalTicks / 70.0 / f.rounds : 0.0);
            // Shows each row as soon as its rounds are done, even when the output goes to a pipe
            // or a file.
            std::fflush(stdout);
        }
        return 0;
    });
}
