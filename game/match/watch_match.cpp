/*
 * Follows a match played elsewhere: packets from the relay link go through take() into a
 * FeedReplay, which grows as they come. The calls go in order: open() joins the room,
 * waitForStart() returns once the header is in, and waitFor() then holds a tick back until enough
 * commands have come. The first failure is kept in failure_ and stops the taking of packets, so a
 * caller whose waiting is over has to ask failure() whether the match came whole.
 */
#include "game/match/watch_match.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "game/battle/game_state.h"
#include "game/net/relay_connect.h"
#include "game/net/relay_link.h"
#include "game/match/watch_feed.h"
#include "kit/kit.h"

namespace game {
namespace {

// How long the relay may take to let a viewer in.
constexpr double kAnswerSeconds = 5.0;
// A viewer more than this far behind the delay catches up unseen.
constexpr uint32_t kCatchUpSlackTicks = 35;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct MatchWatch::Feed {
    FeedReplay replay;
};

// Defined here, where Feed and RelayLink are complete types, which the unique_ptrs need to delete
// them.
MatchWatch::~MatchWatch() = default;

std::unique_ptr<MatchWatch> MatchWatch::open(const std::string& relayText, const std::string& code,
                                             double delaySeconds, std::string& error) {
    std::unique_ptr<RelayLink> link = watchRelayRoom(relayText, code, error);
    if (!link) return nullptr;
    std::unique_ptr<MatchWatch> watch(new MatchWatch);
    watch->link_ = std::move(link);
    watch->feed_ = std::make_unique<Feed>();
    watch->code_ = code;
    // 70 ticks to a second, so a delay of 2.0 seconds makes 140 ticks.
    watch->delayTicks_ = static_cast<uint32_t>(std::lround(delaySeconds * 70));
    return watch;
}

const Replay& MatchWatch::replay() const { return feed_->replay.replay(); }
bool MatchWatch::ended() const { return feed_->replay.ended(); }

bool MatchWatch::gone() const { return !failure_.empty() || link_->failed() || link_->roomClosed(); }

// The order matters: failure_ wins even over an ended match, while a link that fails or a room
// that closes after the end is no failure.
std::string MatchWatch::failure() const {
    if (!failure_.empty()) return failure_;
    if (ended()) return "";
    if (link_->failed()) return link_->failure();
    if (link_->roomClosed()) return "THE MATCH ENDED BEFORE ITS END";
    return "";
}

void MatchWatch::take() {
    std::vector<uint8_t> packet;
    while (failure_.empty() && link_->receiveFeed(packet)) {
        ++taken_;
        // Going from 0 starts to 1 is this viewer's own match; from 1 to 2 is another.
        const int startsBefore = feed_->replay.starts();
        std::string error;
        if (!feed_->replay.take(packet.data(), packet.size(), error)) failure_ = error;
        // A second start is the room's next match: this viewer's ends here.
        if (startsBefore > 0 && feed_->replay.starts() != startsBefore && failure_.empty())
            failure_ = "THE ROOM STARTED ANOTHER MATCH";
    }
}

bool MatchWatch::waitForStart(const std::function<void(const std::string&)>& say,
                              const std::function<bool()>& cancelled, std::string& error) {
    const double start = steadySeconds();
    bool saidWatching = false;
    while (!feed_->replay.started()) {
        link_->service(20);
        take();
        if (!failure_.empty() || link_->failed()) {
            error = failure_.empty() ? link_->failure() : failure_;
            return false;
        }
        if (link_->roomClosed()) {
            error = "ROOM " + code_ + " CLOSED BEFORE ITS MATCH STARTED";
            return false;
        }
        if (link_->watching() && !saidWatching) {
            say("WATCHING ROOM " + code_ + ": WAITING FOR THE MATCH TO START");
            saidWatching = true;
        }
        // The limit holds only until the relay lets the viewer in; after that the wait for the
        // players has no time limit.
        if (!link_->watching() && steadySeconds() - start > kAnswerSeconds) {
            error = "THE RELAY DID NOT ANSWER";
            return false;
        }
        if (cancelled()) {
            error = "CANCELLED";
            return false;
        }
        kit::serviceEvents();
    }
    return true;
}

void MatchWatch::pump() {
    link_->service(0);
    take();
}

// With a delay of 140 ticks, tick 10 may be played once 151 commands are in. An ended or broken
// feed stops the wait at once, so the result does not promise that the tick has a command.
LiveReplay::Wait MatchWatch::waitFor(uint32_t tick) {
    link_->service(0);
    take();
    bool waited = false;
    // Past the replay's last command the replay ends on its own.
    while (!ended() && !gone() && tick + delayTicks_ >= replay().commands.size()) {
        waited = true;
        link_->service(2);
        take();
        kit::serviceEvents();
    }
    // A viewer that came late plays unseen what the relay held for it
    // when it came, until it has to wait for the match as it is played.
    if (catchingUp_) {
        const bool backlogIn = taken_ >= link_->backlog();
        // Twice the larger of delay and slack: at 140 ticks of delay, tick 0 is far behind from
        // 281 commands on.
        const bool farBehind = tick + 2 * std::max(delayTicks_, kCatchUpSlackTicks) < replay().commands.size();
        // While the backlog is still coming in, even a tick that was waited for is Behind. Once
        // catchingUp_ is cleared nothing sets it again, so a viewer that falls back later gets no
        // more Behind.
        if (!ended() && (!backlogIn || (!waited && farBehind))) return Wait::Behind;
        catchingUp_ = false;
    }
    return waited ? Wait::Waited : Wait::Ready;
}

std::optional<int> connectWatch(Game& game) {
    const GameOptions& o = game.options;
    kit::textLocate(22, 1);
    const std::string relay = chosenRelay(o.relay, game.prefs.get(kRelayKey).value_or(""));
    std::string error;
    std::unique_ptr<MatchWatch> watch = MatchWatch::open(relay, o.watchRoom, o.watchDelay, error);
    if (watch) {
        kit::textPrint("WATCHING: JOINING ROOM " + o.watchRoom + " ON THE RELAY " + relay);
        if (watch->waitForStart([](const std::string& line) { kit::textPrint(line); }, [] { return false; }, error)) {
            game.watch = std::move(watch);
            return std::nullopt;
        }
    }
    // Reached when joining or waiting failed; error holds the reason either way.
    kit::kitClose();
    std::cerr << "px_brova: " << error << "\n";
    return kExitStartupFailed;
}

}  // namespace game
