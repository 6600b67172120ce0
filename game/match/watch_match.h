// Watching a match through a relay: the viewer joins a room by its code,
// the relay sends the match's feed from its start (game/match/watch_feed.h), and
// the viewer plays it as a replay that grows, a set delay behind the
// players. A viewer that comes late plays what it missed without showing
// it (in milliseconds) and is then shown the match like the others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/match/replay.h"

namespace game {

struct Game;
class RelayLink;

// A replay played while it is still being recorded elsewhere.
class LiveReplay {
public:
    virtual ~LiveReplay() = default;
    enum class Wait {
        Ready,   // the tick's command may be played (or the replay has ended)
        Behind,  // it may, and the viewer is far behind: played unseen
        Waited,  // it may now: the viewer waited for it at the live edge
    };
    virtual Wait waitFor(uint32_t tick) = 0;
};

class MatchWatch final : public LiveReplay {
public:
    ~MatchWatch() override;
    MatchWatch(const MatchWatch&) = delete;
    MatchWatch& operator=(const MatchWatch&) = delete;

    // Connects to the relay as a viewer of `code`; nothing, with `error`,
    // when it cannot.
    static std::unique_ptr<MatchWatch> open(const std::string& relay, const std::string& code, double delaySeconds,
                                            std::string& error);
    // Waits until the match has started (the relay's feed has its
    // header), saying once what it waits for. False with `error` when the
    // relay refused or went, or `cancelled` said so.
    bool waitForStart(const std::function<void(const std::string&)>& say, const std::function<bool()>& cancelled,
                      std::string& error);

    // The match as far as it has come, the header from the start.
    const Replay& replay() const;
    bool ended() const;
    // Why the feed stopped before the match's end ("" while it goes on or
    // when it ended whole).
    std::string failure() const;

    Wait waitFor(uint32_t tick) override;
    // Takes in what came, waiting for nothing.
    void pump();

private:
    MatchWatch() = default;
    // Takes in what came; false at a damaged feed (failure_ says why).
    void take();
    bool gone() const;

    std::unique_ptr<RelayLink> link_;
    struct Feed;
    std::unique_ptr<Feed> feed_;
    std::string code_;
    uint32_t delayTicks_ = 140;
    bool catchingUp_ = true;
    std::size_t taken_ = 0;  // feed packets taken in
    std::string failure_;
};

// --watch CODE: connects, waits for the match to start (saying so on the
// text screen); nothing when it can be shown, else the exit status (the
// reason on standard error).
std::optional<int> connectWatch(Game& game);

}  // namespace game
