/*
 * Gives each sprite its buffer and both tanks a Nuke, and turns one seed into two separate random
 * streams.
 */
#include "game/battle/game_state.h"

namespace game {

Game::Game() {
    sprites.reserve(SpriteCount);
    // Buffers are appended in index order, so sprites[i] is the one sized for cell i.
    for (int i = 0; i < SpriteCount; ++i) {
        std::size_t bytes = 446;
        if (i == SprEraser20x21 || i == SprEraser21x20) bytes = 502;
        if (i == SprTrees) bytes = 892;
        sprites.emplace_back(bytes);
    }
    tanks[0].weapon = Nuke;
    tanks[1].weapon = Nuke;
}

void seedRandom(Game& game, uint32_t seed) {
    game.menuRandom.seed(seed);
    std::seed_seq battleSeed{seed, 0x4241u};
    game.battleRandom.seed(battleSeed);
}

double rnd(Mt19937& gen) {
    // 24 random bits, so the value is exactly representable and below 1.
    return static_cast<double>(gen() >> 8) / 16777216.0;
}

}  // namespace game
