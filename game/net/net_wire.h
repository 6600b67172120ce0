// What the two machines of a network match say to each other, byte for
// byte. Every message is one type byte and its fields (game/battle/bytes.h);
// nothing here knows of a game, a link or a clock, so the same code reads
// a peer's messages, a test's and a fuzzer's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/battle/match_commands.h"
#include "game/battle/match_settings.h"

namespace game {

constexpr const char* kNetworkVersion = "BROVA 1.1 NET 2";
// Ticks a side may run ahead of the other's last known command. A round
// trip of 600 ms is 42 ticks: with three ticks of input delay on each side
// and the sides' clocks evened out, each side runs about 18 ticks ahead of
// what it has heard, and jitter and a lost packet take a few more.
constexpr uint32_t kMaxPrediction = 32;
// Ticks between the state checksums the two sides compare.
constexpr uint32_t kNetChecksumInterval = 16;

// Message types.
constexpr uint8_t kMsgCommands = 'K';
constexpr uint8_t kMsgHello = 'H';
constexpr uint8_t kMsgStart = 'S';
constexpr uint8_t kMsgReady = 'R';
constexpr uint8_t kMsgRefuse = 'X';
constexpr uint8_t kMsgChecksum = 'C';
constexpr uint8_t kMsgBye = 'B';
constexpr uint8_t kMsgTiming = 'T';
// A side that connects again in a match: the match's id and whether it
// still holds the match (the same process after a cut or a stop) or not
// (a process started again with --rejoin).
constexpr uint8_t kMsgRejoin = 'J';
constexpr uint8_t kMsgGoOn = 'A';      // both hold the match: it goes on
constexpr uint8_t kMsgSendMatch = 'N'; // this side holds nothing: send it the match
// The match for a side that holds nothing: the start again, the tick from
// which checksums are compared, and both command streams as the sender
// has them (the receiver's own first).
constexpr uint8_t kMsgMatch = 'W';

inline uint32_t emptyCommand() { return MatchCommand{}.pack(); }

// One side's commands: ticks [from, to) of its stream, with the ticks
// not listed holding the empty command; `ack` is how many of the other
// side's commands this side holds.
struct CommandRun {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t ack = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // tick, packed command
};
std::vector<uint8_t> encodeCommandRun(const CommandRun& run);
bool decodeCommandRun(const std::vector<uint8_t>& bytes, CommandRun& run);
// Ticks a peer's commands may reach beyond this side's own stream. An
// honest peer is never more than the prediction window and its input delay
// ahead; anything further is a damaged or hostile message, refused before
// the stream is grown for it.
constexpr uint32_t kMaxRunAhead = 1024;
// Takes a run into a side's stream (packed commands from tick 0): true
// when the stream grew. A run ending past `limit` is refused (false, the
// stream untouched).
bool takeCommandRun(const CommandRun& run, std::vector<uint32_t>& stream, uint32_t limit = UINT32_MAX);
// Whether a run keeps within `limit` ticks.
inline bool commandRunWithin(const CommandRun& run, uint32_t limit) { return run.to <= limit; }
// The run of `stream` from `from`, at most `maxEntries` listed commands.
CommandRun commandRunOf(const std::vector<uint32_t>& stream, uint32_t from, uint32_t ack,
                        std::size_t maxEntries);

// What a side says of its clock, a few times a second and unreliably: when
// it sent this (milliseconds of its own clock), the last such stamp it heard
// from the other side and how long it held it before this message (so the
// other side can take its round trip), and the tick it is playing.
struct TimingMessage {
    uint32_t stampMs = 0;
    uint32_t echoMs = 0;
    uint32_t heldMs = kNoEcho;
    uint32_t tick = 0;
    static constexpr uint32_t kNoEcho = UINT32_MAX;
};
std::vector<uint8_t> encodeTiming(const TimingMessage& timing);
bool decodeTiming(const std::vector<uint8_t>& message, TimingMessage& timing);

// The input delay for a match whose round trip is `roundTripSeconds`: half
// the one-way time in ticks, 0 to 3. A close peer plays with none; a far
// one hides part of the distance behind the delay and the rest behind the
// prediction.
int autoInputDelay(double roundTripSeconds);
// The input delay of the screens between the rounds (and the final
// standings), which play each tick only with the other side's command of
// it: at least the one-way time and a margin, so that the command is there
// before its tick is (the screens keep their pace, a press there counts a
// one-way time later), and never below the battle's `battleDelay`. A near
// link keeps the battle's; a link slower than a second waits on them.
int screenInputDelay(double roundTripSeconds, int battleDelay);

// The hash of the data files whose bytes reach the state (the pictures and
// sprites, the fonts), each found by `pathOf`; both sides must agree on it.
uint64_t dataHashOf(const std::function<std::string(const std::string&)>& pathOf);

// What the two sides compare before a match; the reason for refusing, or "".
struct SessionHello {
    std::string version;
    uint64_t dataHash = 0;
};
std::string helloMismatch(const SessionHello& host, const SessionHello& joiner);

// The longest world name a start message may carry.
constexpr std::size_t kMaxWorldName = 64;

std::vector<uint8_t> encodeHello(const SessionHello& hello);
std::optional<SessionHello> decodeHello(const std::vector<uint8_t>& message);
// The start: the host's hello again, then the match's settings.
std::vector<uint8_t> encodeStart(const SessionHello& host, const MatchSettings& match);
bool decodeStart(const std::vector<uint8_t>& message, SessionHello& host, MatchSettings& match);
std::vector<uint8_t> encodeChecksum(uint32_t tick, uint32_t sum);
bool decodeChecksum(const std::vector<uint8_t>& message, uint32_t& tick, uint32_t& sum);
// A refusal or a goodbye (kMsgRefuse, kMsgBye) with its reason ("" for none).
std::vector<uint8_t> encodeReason(uint8_t type, const std::string& reason);
// The reason, as it may be shown ("" when there is none or it is damaged).
std::string decodeReason(const std::vector<uint8_t>& message);
// A reason the other side gave, as it may be shown: upper-case printable
// characters, one line, short enough for the screen.
std::string shownReason(const std::string& text);

// The match's id, from what the start message says (the seed, the clock,
// the world): both sides know it, and a side started again names it.
uint32_t matchIdOf(const MatchSettings& m);
std::string matchIdText(uint32_t id);  // eight hex digits
// "" when the text is not eight hex digits, else the id.
std::optional<uint32_t> parseMatchId(const std::string& text);

std::vector<uint8_t> encodeRejoin(uint32_t matchId, bool holdsMatch);
bool decodeRejoin(const std::vector<uint8_t>& message, uint32_t& matchId, bool& holdsMatch);
struct MatchCopy {
    SessionHello hello;
    MatchSettings settings;
    uint32_t sumsFrom = 0;
    std::vector<uint32_t> yours;
    std::vector<uint32_t> mine;
};
// The streams go run-length coded; a copy holds at most `maxTicks` ticks
// in each.
std::vector<uint8_t> encodeMatchCopy(const MatchCopy& copy);
bool decodeMatchCopy(const std::vector<uint8_t>& message, MatchCopy& copy, uint32_t maxTicks);

// The command of both tanks from the host's and the joiner's: each side's
// own tank, the match's keys from either side.
MatchCommand mergeSides(const MatchCommand& host, const MatchCommand& joiner);

}  // namespace game
