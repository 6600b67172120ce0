// The match's generator: the numbers of std::mt19937 from every kind of
// seeding and skipping, and one state form whatever the standard library.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "game/battle/random_engine.h"

namespace {

struct Start {
    const char* name;
    void (*seedBoth)(game::Mt19937&, std::mt19937&);
};

const Start kStarts[] = {
    {"default", [](game::Mt19937&, std::mt19937&) {}},
    {"seed 0", [](game::Mt19937& a, std::mt19937& b) { a.seed(0); b.seed(0); }},
    {"seed 0xFFFFFFFF", [](game::Mt19937& a, std::mt19937& b) { a.seed(0xFFFFFFFFu); b.seed(0xFFFFFFFFu); }},
    {"seed sequence", [](game::Mt19937& a, std::mt19937& b) {
         std::seed_seq s1{7u, 0x4241u}, s2{7u, 0x4241u};
         a.seed(s1);
         b.seed(s2);
     }},
    {"empty seed sequence", [](game::Mt19937& a, std::mt19937& b) {
         std::seed_seq s1, s2;
         a.seed(s1);
         b.seed(s2);
     }},
};

TEST(RandomEngine, GivesTheNumbersOfTheStandardEngine) {
    for (const Start& start : kStarts) {
        SCOPED_TRACE(start.name);
        game::Mt19937 ours;
        std::mt19937 standard;
        start.seedBoth(ours, standard);
        // Across several refills, with skips that end on, before and after
        // a block's end.
        for (unsigned long long skip : {0ull, 1ull, 622ull, 623ull, 624ull, 625ull, 1248ull, 5000ull}) {
            ours.discard(skip);
            standard.discard(skip);
            for (int i = 0; i < 700; ++i) ASSERT_EQ(ours(), standard()) << "after skipping " << skip;
        }
    }
    // The standard's own check: the 10000th number from the default seed.
    game::Mt19937 fresh;
    fresh.discard(9999);
    EXPECT_EQ(fresh(), 4123659995u);
}

TEST(RandomEngine, StateIsTheWordsAndPositionOfTheBlockForm) {
    game::Mt19937 g(99);
    EXPECT_EQ(g.position(), 624u);  // nothing drawn: the first draw refills
    g();
    EXPECT_EQ(g.position(), 1u);
    g.discard(623);
    EXPECT_EQ(g.position(), 624u);

    game::Mt19937 copy;
    ASSERT_TRUE(copy.setState(g.words(), g.position()));
    EXPECT_EQ(copy, g);
    EXPECT_EQ(copy(), g());
    EXPECT_FALSE(copy.setState(g.words(), 625));
    EXPECT_EQ(copy, g);  // a refused state changes nothing
#if defined(__GLIBCXX__)
    // libstdc++ keeps the same form: its text is the words, then the position.
    std::mt19937 standard(99);
    standard.discard(700);
    g.seed(99);
    g.discard(700);
    std::ostringstream ours;
    for (uint32_t w : g.words()) ours << w << ' ';
    ours << g.position();
    std::ostringstream theirs;
    theirs << standard;
    EXPECT_EQ(ours.str(), theirs.str());
#endif
}

}  // namespace
