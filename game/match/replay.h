// Recorded matches. A replay holds what decides a match: the settings that
// matter, the world's name and CRC-32, the state at its start (the random
// generators, the clock, what carries over from the match before), then
// the command of every retrace, run-length coded, and the state checksum
// every 35 retraces. It ends with a CRC-32 of all the bytes before it, so a
// file changed anywhere is refused as damaged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/battle/game_state.h"
#include "game/battle/match_settings.h"
#include "game/battle/match_state.h"

namespace game {

constexpr const char* kLastReplayFile = "LAST.BRP";
constexpr uint16_t kReplayVersion = 1;
constexpr uint32_t kChecksumInterval = 35;
// Longer than any match can be played (about eight days of play).
constexpr uint32_t kMaxReplayTicks = 50'000'000;
// Set on the last command of a replay whose match ended early (a network
// match lost on the way): it holds the match up to the last tick both
// sides had, and ends there. No command uses the bit, so a program that
// does not know it reads such a file all the same.
constexpr uint32_t kEndedEarlyBit = 1u << 31;

struct Replay {
    std::string programVersion;
    // The header's parts of the settings (kReplayHeaderParts): the seed is
    // not among them, the generators are in the start state.
    MatchSettings settings;
    // The state the match starts from, as far as a replay records it: the
    // drawing state, the tank records (some of what they hold carries over
    // from the match before: the weapon, a stall, a projectile's way), the
    // time the HUD shows from the round before, the objects' animation
    // counters, which run on from the match before, and the generators.
    MatchState start;
    // The command of every retrace of the match, from 0.
    std::vector<uint32_t> commands;
    // (retrace, checksum) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> checksums;
    MatchScores finalScores;  // when the match ended (early: as it stood)
    // The match did not come to its end: the replay stops after its last
    // command (kEndedEarlyBit in the file).
    bool endedEarly = false;
};

std::string encodeReplay(const Replay& replay);
// False with a message for people when the bytes are not a whole, valid replay.
bool decodeReplay(std::string_view bytes, Replay& replay, std::string& error);
// Reads and decodes a file (refusing anything but a regular file of a sane size).
bool readReplayFile(const std::string& path, Replay& replay, std::string& error);

// CRC-32 of a file's bytes; false when it cannot be read.
bool fileCrc32(const std::string& path, uint32_t& crc);

// Records the match in play: the header from the game as the match starts,
// then every command sampled and a checksum every 35 retraces.
class ReplayRecorder {
public:
    void begin(const Game& game);
    // Whether the state checksum of `tick` is to go with its command.
    bool wantsChecksum(uint32_t tick) const { return tick < kMaxReplayTicks && tick >= nextChecksum_; }
    void command(uint32_t tick, uint32_t packed, uint32_t checksum);
    // The final scores and the count of retraces; the replay is then whole.
    void finish(const Game& game, uint32_t ticks);
    const Replay& replay() const { return replay_; }

private:
    Replay replay_;
    uint32_t nextChecksum_ = 0;
};

// Puts the state a replay starts from into the game (settings, generators,
// what carried over, palette and put mode).
void applyReplayStart(Game& game, const Replay& replay);

// The checksum a replay expects at a retrace, if it has one there.
const std::pair<uint32_t, uint32_t>* checksumAt(const Replay& replay, uint32_t tick);

}  // namespace game
