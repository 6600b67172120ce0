// Rounds between two drivers of the tanks (the computer at its three levels,
// or a stand-in for a person: idle, random, fleeing), played headless in a
// copy of the game directory, with the figures of how they went: wins, how
// the other rounds ended, how long a win took, and the longest time each
// tank stood still without firing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace duel {

enum class Driver { Idle, Random, Fleeing, Easy, Normal, Hard };

std::optional<Driver> parseDriver(std::string_view name);
const char* driverName(Driver driver);
bool isComputer(Driver driver);

struct Setup {
    std::array<Driver, 2> drivers{Driver::Hard, Driver::Easy};
    std::string world = "BROVA.WLD";  // a file in the arena's folder
    int area = 0;                      // 0: every area of the world in turn
    long rounds = 200;
    uint32_t seed = 1;
    int skill = 1;
    bool timeLimit = true;
    long roundCap = 40000;  // retraces after which a round is given up
};

struct Side {
    long wins = 0;
    long winTicks = 0;     // summed over the rounds this side won
    long fastestWin = 0;   // retraces; 0 when it never won
    long slowestWin = 0;
    long longestStill = 0;  // retraces standing still without firing
    int stillestArea = 0;   // the area of that longest run
    double meanWinSeconds() const { return wins > 0 ? static_cast<double>(winTicks) / wins / 70.0 : 0.0; }
};

struct Figures {
    std::array<Side, 2> sides;
    long rounds = 0, collisions = 0, timeouts = 0, givenUp = 0;
    // Both tanks past 100 damage in the same frame: the rules give the
    // round to player 2.
    long bothDestroyed = 0;
    long longestRound = 0, totalTicks = 0;
};

// Called after every round: its number, area, how it ended and its length.
using RoundReport = void (*)(long round, int area, const char* how, long ticks, const Figures& so_far);

// The game's files copied into a temporary folder (removed again by the
// destructor), the kit started headless and the battle's pictures loaded.
class Arena {
public:
    static std::unique_ptr<Arena> open(const std::filesystem::path& gameDir, std::string& error);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Copies a world file into the arena under `name`.
    bool addWorld(const std::filesystem::path& from, const std::string& name);
    // Areas in a world of the arena (0 when it cannot be read).
    int areaCount(const std::string& world) const;
    Figures play(const Setup& setup, RoundReport report = nullptr);

private:
    Arena() = default;
    struct State;
    std::filesystem::path folder_;
    std::unique_ptr<State> state_;
};

// A retrace is 1/70 s: three seconds.
constexpr long kStillLimit = 3 * 70;

}  // namespace duel
