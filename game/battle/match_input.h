// Where a match's commands and time come from. A match runs from its first
// area entry to the end of its final standings; meanwhile every input the
// rules read is the command of the current retrace, sampled once per
// retrace from the match's command source, and the time of day they see is
// the match clock: the time the match started plus 1/70 s a retrace. A
// machine that stalls makes the match run late; it never skips time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/battle/frame.h"
#include "game/battle/match_commands.h"

namespace game {

struct Game;
struct RoundState;
enum class RoundResult : int16_t;

// Plays the frames of a round its own way (network play, which runs ahead
// of the other machine and goes back when it was wrong).
class RoundRunner {
public:
    virtual ~RoundRunner() = default;
    virtual RoundResult playRound(Game& game, RoundState& round) = 0;
};

// Gives the command of each retrace of a match, counted from 0 at its start.
class CommandSource {
public:
    virtual ~CommandSource() = default;
    virtual MatchCommand command(const Game& game, uint32_t tick) = 0;
    // A source that may end the match from outside its frames (the
    // demonstration, left by any key) says so, and then, looked at in the
    // waits between frames, whether it is ending it now.
    virtual bool endsWaits() const { return false; }
    virtual bool ending() { return false; }
};

// The keyboard with a set of keys for each player (the defaults unless the
// player chose others).
class KeyboardSource final : public CommandSource {
public:
    explicit KeyboardSource(const std::array<PlayerKeys, 2>& keys = kDefaultKeys) : keys_(keys) {}
    MatchCommand command(const Game& game, uint32_t tick) override;

private:
    std::array<PlayerKeys, 2> keys_;
};

// Drives one tank instead of (or together with) the keyboard: the computer
// player, a gamepad. Gets the keyboard's command for the tank and returns the
// one to use.
class TankDriver {
public:
    virtual ~TankDriver() = default;
    virtual TankCommand drive(const Game& game, int player, uint32_t tick,
                              const TankCommand& fromKeys) = 0;
};

struct MatchInput {
    bool active = false;
    double startClock = 0.0;      // the time of day when the match started
    uint64_t sampledAt = ~0ull;   // the match tick `current` belongs to
    // A network match starts at the clock the host chose (negative: now).
    double agreedStartClock = -1.0;
    // The source gives whole commands: no tank drivers after it, and the
    // recorders are fed by it (a network match).
    bool sourceIsFinal = false;
    // The match is played from this machine's keyboard and recorded: a
    // screenshot asked for between frames (a destruction, an area's entry)
    // is taken at once from the key, outside the match's commands.
    bool screenshotsBetweenFrames = false;
    RoundRunner* rollback = nullptr;
    MatchCommand current;
    std::unique_ptr<CommandSource> source;
    std::array<std::unique_ptr<TankDriver>, 2> drivers;
    // Called with every command sampled, after it is final (a replay
    // recorder, a replay checked), with the state checksum where the match
    // took it when `wantsChecksum` asks for the tick's (else 0).
    std::function<void(uint32_t tick, const MatchCommand&, uint32_t checksum)> onCommand;
    std::function<bool(uint32_t tick)> wantsChecksum;
    // A frame has the current command and has not passed it on yet.
    bool commandHeld = false;
    // In a network match: the side this machine plays (0 the host, 1 the
    // joiner); -1 in any other match, a replay of a network match too.
    int networkSide = -1;
    // A side whose machine lost its pad and whose opponent chose to play
    // on without it: its pad's absence stops the match no more (it plays
    // with its keys). Part of what the commands decide, so both sides and
    // a replay of the match have the same.
    std::array<bool, 2> padWaived{};
};

// Starts the match clock and the command stream (the keyboard with the
// default keys when no source was set).
void beginMatchInput(Game& game);
void endMatchInput(Game& game);

// Retraces since the match started (Game::tick).
uint32_t matchTick(const Game& game);
// Makes the match clock read `tick` from now on (the next command sampled
// is that tick's): a network match that goes back to an earlier tick and
// plays forward sets the tick it plays.
void setMatchTick(Game& game, uint32_t tick);

// Waits `retraces` retraces of the kit's; during a match each of them is a
// tick of the match's clock. Every wait of a match goes through here (or
// counts its retraces with countMatchRetraces), so the match's tick is the
// number of retraces its own loops waited.
void waitMatchRetraces(Game& game, int retraces);
// Counts retraces the kit waited for the match (a palette fade).
void countMatchRetraces(Game& game, int retraces);

// The command of the current retrace. Outside a match (tests driving a
// frame by hand) the keyboard is read directly.
const MatchCommand& matchCommand(Game& game);

// The commands for a frame in `phase` of the current tick: asked of the
// source only when the frame takes them, and then held until frameDone
// passes them on with the checksum the frame took where it took them.
TickCommands frameCommands(Game& game, FramePhase phase);
void frameDone(Game& game, const FrameOutput& out);

// The time of day as the rules see it: the match clock during a match, the
// kit's clock outside one.
float matchTime(const Game& game);

// Waits for a key with a character to be pressed and released, the way
// kit::readKey does, from the match's commands: "" or the character.
std::string matchReadKey(Game& game);

}  // namespace game
