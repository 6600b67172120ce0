// The settings SETUP offers first and writes with --defaults; an installed
// game writes the same file at its first start. Header only: SETUP is a
// program of its own and shares nothing else with the game.
#pragma once

#include <array>
#include <string>

namespace game {

// The seven lines of "BROVA.CNF" in file order: sound and music, (unused),
// sound card IRQ, DMA channel, detail, time limit, slow-down.
inline constexpr std::array<int, 7> kDefaultConfig = {1, 2, 5, 1, 2, 1, 1};

// The file's text: one number a line, each line ended with CR LF.
inline std::string configFileText(const std::array<int, 7>& values) {
    std::string text;
    for (int v : values) text += std::to_string(v) + "\r\n";
    return text;
}

}  // namespace game
