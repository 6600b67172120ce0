// The computer against stand-ins for a person (one who never moves, one who
// presses keys at random, one who runs away) in every area of the shipped
// world and in two mazes, a few rounds each: it never stands on one spot
// for 3 s without firing, and it wins against the one who never moves, at
// EASY not too fast. HARD against HARD is even between the sides.
#include <gtest/gtest.h>

#include "duel.h"

namespace {

using duel::Driver;

class Duel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        arena_ = duel::Arena::open(BROVA_GAME_DIR, error).release();
        ASSERT_NE(arena_, nullptr) << error;
        ASSERT_TRUE(arena_->addWorld(BROVA_DUEL_MAZES, "MAZES.WLD"));
    }
    static void TearDownTestSuite() {
        delete arena_;
        arena_ = nullptr;
    }
    static duel::Arena* arena_;
};
duel::Arena* Duel::arena_ = nullptr;

constexpr Driver kLevels[] = {Driver::Easy, Driver::Normal, Driver::Hard};

TEST_F(Duel, TheComputerNeverParksAndBeatsAnIdleTank) {
    for (const char* world : {"BROVA.WLD", "MAZES.WLD"})
        for (int area = 1; area <= arena_->areaCount(world); ++area)
            for (const Driver other : {Driver::Idle, Driver::Random, Driver::Fleeing})
                for (const Driver level : kLevels)
                    for (int seat = 0; seat < 2; ++seat) {
                        duel::Setup s;
                        s.world = world;
                        s.area = area;
                        s.rounds = 1;
                        s.seed = static_cast<uint32_t>(area * 7 + seat);
                        s.drivers[seat] = level;
                        s.drivers[1 - seat] = other;
                        // A fleeing tank may keep away a long time; parking shows early.
                        if (other == Driver::Fleeing) s.roundCap = 6000;
                        const duel::Figures f = arena_->play(s);
                        SCOPED_TRACE(std::string(world) + " area " + std::to_string(area) + " " +
                                     duel::driverName(level) + " as player " + std::to_string(seat + 1) +
                                     " against " + duel::driverName(other));
                        EXPECT_LT(f.sides[seat].longestStill, duel::kStillLimit);
                        if (other == Driver::Idle) {
                            EXPECT_EQ(f.sides[seat].wins, 1);
                            // At EASY a newcomer has time.
                            if (level == Driver::Easy) {
                                EXPECT_GT(f.sides[seat].winTicks, 15 * 70);
                            }
                        }
                    }
}

// A tank that runs and never fires is caught in every area: across rivers
// and lakes, in the forest and beside the edge (where a projectile fired
// side by side leaves the playfield untested). At NORMAL and HARD within the
// time limit, without a collision; EASY is slower but never wears itself out.
TEST_F(Duel, AFleeingTankIsCaughtInEveryArea) {
    for (const char* world : {"BROVA.WLD", "MAZES.WLD"})
        for (int area = 1; area <= arena_->areaCount(world); ++area)
            for (const Driver level : kLevels) {
                duel::Setup s;
                s.world = world;
                s.area = area;
                s.rounds = 2;
                s.seed = static_cast<uint32_t>(area * 13 + 3);
                s.drivers = {level, Driver::Fleeing};
                const duel::Figures f = arena_->play(s);
                SCOPED_TRACE(std::string(world) + " area " + std::to_string(area) + " " + duel::driverName(level));
                EXPECT_EQ(f.sides[0].wins, 2) << f.timeouts << " time-outs, " << f.collisions << " collisions";
            }
}

TEST_F(Duel, HardAgainstHardIsEvenBetweenTheSides) {
    // Several seeds in one count: a lean of a few points to one seat (a
    // finish in the same frame goes to player 2) hides in one seed's noise.
    duel::Figures total;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        duel::Setup s;
        s.drivers = {Driver::Hard, Driver::Hard};
        s.rounds = 250;
        s.seed = seed;
        const duel::Figures f = arena_->play(s);
        total.rounds += f.rounds;
        for (int p = 0; p < 2; ++p) total.sides[p].wins += f.sides[p].wins;
    }
    EXPECT_EQ(total.rounds, 1000);
    // 1000 rounds of a fair coin fall within 460..540 but for one time in 100.
    for (int p = 0; p < 2; ++p) {
        EXPECT_GE(total.sides[p].wins, 460) << "player " << p + 1;
        EXPECT_LE(total.sides[p].wins, 540) << "player " << p + 1;
    }
}

}  // namespace
