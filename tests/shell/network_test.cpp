// Network matches: the pieces of the wire format, and two real PX_BROVA
// processes playing each other over the loopback address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "game/match/net_match.h"
#include "game_run.h"

namespace {

using namespace shelltest;
using game::CommandRun;
using game::MatchCommand;

// ---------------------------------------------------------------- wire format

uint32_t steering(game::Steer steer, int tank) {
    MatchCommand c;
    c.tanks[tank].steer = steer;
    return c.pack();
}

TEST(CommandStream, RunsSurviveLossAndRepeats) {
    // The sender's stream: mostly empty ticks, some commands.
    std::vector<uint32_t> sent(40, MatchCommand{}.pack());
    sent[3] = steering(game::Steer::Up, 1);
    sent[17] = steering(game::Steer::Left, 1);
    sent[39] = steering(game::Steer::Right, 1);

    std::vector<uint32_t> received;
    struct Step {
        uint32_t known;  // what the sender has so far
        bool lost;       // the packet never arrives
    };
    for (const Step step : {Step{10, false}, Step{20, true}, Step{25, true}, Step{40, false}, Step{40, false}}) {
        const std::vector<uint32_t> stream(sent.begin(), sent.begin() + step.known);
        // The sender repeats everything the receiver has not said it holds.
        const CommandRun run = game::commandRunOf(stream, static_cast<uint32_t>(received.size()), 0, 1000);
        const std::vector<uint8_t> bytes = game::encodeCommandRun(run);
        if (step.lost) continue;
        CommandRun decoded;
        ASSERT_TRUE(game::decodeCommandRun(bytes, decoded));
        game::takeCommandRun(decoded, received);
    }
    EXPECT_EQ(received, sent);
}

TEST(CommandStream, RunWithTooManyCommandsStopsShortAndDamagedOnesAreRefused) {
    std::vector<uint32_t> stream(30, steering(game::Steer::Down, 0));
    const CommandRun run = game::commandRunOf(stream, 0, 5, 8);
    EXPECT_EQ(run.to, 8u);
    EXPECT_EQ(run.entries.size(), 8u);
    EXPECT_EQ(run.ack, 5u);
    std::vector<uint8_t> bytes = game::encodeCommandRun(run);
    CommandRun out;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() - 1}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(game::decodeCommandRun(shorter, out)) << cut;
    }
    // A listed tick outside its run.
    bytes[13] = 0xff;
    EXPECT_FALSE(game::decodeCommandRun(bytes, out));
    // A run that starts beyond what the receiver has leaves it alone.
    std::vector<uint32_t> held(3, 0);
    CommandRun later = game::commandRunOf(stream, 10, 0, 100);
    EXPECT_FALSE(game::takeCommandRun(later, held));
    EXPECT_EQ(held.size(), 3u);
}

// What a side started again is sent: the match, both streams run-length
// coded; anything cut short, longer than the limit or with bytes after it
// is refused. The match's id follows the start's seed and clock.
TEST(Rejoin, TheMatchCopyReadsBackAndADamagedOneIsRefused) {
    game::MatchCopy copy;
    copy.hello = {game::kNetworkVersion, 77};
    copy.settings.worldName = "BROVA";
    copy.settings.seed = 1234;
    copy.settings.startClock = 4321.5;
    copy.sumsFrom = 48;
    copy.yours.assign(500, steering(game::Steer::Up, 1));
    copy.mine.assign(300, MatchCommand{}.pack());
    copy.mine[299] = steering(game::Steer::Left, 0);
    const std::vector<uint8_t> bytes = game::encodeMatchCopy(copy);
    EXPECT_LT(bytes.size(), 200u);
    game::MatchCopy back;
    ASSERT_TRUE(game::decodeMatchCopy(bytes, back, 1000));
    EXPECT_EQ(back.yours, copy.yours);
    EXPECT_EQ(back.mine, copy.mine);
    EXPECT_EQ(back.sumsFrom, 48u);
    EXPECT_EQ(back.settings.seed, 1234u);
    EXPECT_EQ(game::matchIdOf(back.settings), game::matchIdOf(copy.settings));
    EXPECT_FALSE(game::decodeMatchCopy(bytes, back, 499));  // past the limit
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(game::decodeMatchCopy({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}, back, 1000))
            << cut;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(game::decodeMatchCopy(longer, back, 1000));

    game::MatchSettings other = copy.settings;
    other.seed = 1235;
    EXPECT_NE(game::matchIdOf(other), game::matchIdOf(copy.settings));
    const std::string id = game::matchIdText(game::matchIdOf(copy.settings));
    EXPECT_EQ(game::parseMatchId(id), game::matchIdOf(copy.settings));
    for (const char* bad : {"", "1234567", "123456789", "12345G78", "-1234567"}) EXPECT_FALSE(game::parseMatchId(bad)) << bad;
    uint32_t said = 0;
    bool holds = false;
    ASSERT_TRUE(game::decodeRejoin(game::encodeRejoin(0xA1B2C3D4u, true), said, holds));
    EXPECT_EQ(said, 0xA1B2C3D4u);
    EXPECT_TRUE(holds);
    std::vector<uint8_t> twoFlags = game::encodeRejoin(1, false);
    twoFlags.back() = 2;
    EXPECT_FALSE(game::decodeRejoin(twoFlags, said, holds));
}

TEST(Session, MergeTakesEachSidesTankAndEitherSidesMatchKeys) {
    MatchCommand host, joiner;
    host.tanks[0].steer = game::Steer::Up;
    host.tanks[1].steer = game::Steer::Down;  // not the host's tank: ignored
    joiner.tanks[1].fireNuke = true;
    joiner.pause = true;
    joiner.anyKey = 57;
    const MatchCommand both = game::mergeSides(host, joiner);
    EXPECT_EQ(both.tanks[0].steer, game::Steer::Up);
    EXPECT_EQ(both.tanks[1].steer, game::Steer::None);
    EXPECT_TRUE(both.tanks[1].fireNuke);
    EXPECT_TRUE(both.pause);
    EXPECT_EQ(both.anyKey, 57);
    // A side says only whether its own pad is out.
    joiner.padMissing = true;
    joiner.sidePadMissing = {true, false};
    const MatchCommand pads = game::mergeSides(host, joiner);
    EXPECT_TRUE(pads.padMissing);
    EXPECT_FALSE(pads.sidePadMissing[0]);
    EXPECT_TRUE(pads.sidePadMissing[1]);
    EXPECT_EQ(MatchCommand::unpack(pads.pack()), pads);

    EXPECT_EQ(game::helloMismatch({"A", 1}, {"A", 1}), "");
    EXPECT_EQ(game::helloMismatch({"A", 1}, {"B", 1}), "PROGRAM VERSIONS DIFFER: HOST A, JOINER B");
    EXPECT_NE(game::helloMismatch({"A", 1}, {"A", 2}), "");
}

// ---------------------------------------------------------------- two processes

// A UDP port nobody holds now, as the system hands them out, so tests
// running side by side (and the ports their joiners bind) never meet.
int freshPort() {
    const int port = freeUdpPort();
    EXPECT_NE(port, 0) << "no free UDP port";
    return port;
}

std::string lineWith(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

struct Pair {
    RunResult host;
    RunResult joiner;
};

Pair playPair(const GameDir& host, const Script& hostScript, const std::vector<std::string>& hostOptions,
              const GameDir& joiner, const Script& joinerScript, const std::vector<std::string>& joinerOptions,
              int port, int signalJoinerAfterMs = -1, long hostMaxTicks = 100'000'000) {
    constexpr long kManyTicks = 100'000'000;
    // Another program may take the port between its choice and the host's
    // start: then both runs are made again on another one.
    for (int attempt = 0;; ++attempt, port = freshPort()) {
        std::vector<std::string> h = {"--host", std::to_string(port)};
        h.insert(h.end(), hostOptions.begin(), hostOptions.end());
        std::vector<std::string> j = {"--join", "127.0.0.1:" + std::to_string(port)};
        j.insert(j.end(), joinerOptions.begin(), joinerOptions.end());
        auto hostRun = std::async(std::launch::async, [&] { return host.run(hostScript, hostMaxTicks, h); });
        auto joinerRun = std::async(std::launch::async,
                                    [&] { return joiner.run(joinerScript, kManyTicks, j, signalJoinerAfterMs); });
        Pair p{hostRun.get(), joinerRun.get()};
        if (attempt < 2 && p.host.err.find("CANNOT LISTEN ON PORT") != std::string::npos) continue;
        return p;
    }
}

// Both sides kept the same replay and it verifies like any other (with
// these final wins, unless none are given); both files go after the look.
void expectSameReplayThatVerifies(const GameDir& host, const GameDir& joiner, const std::string& finalWins = "") {
    ASSERT_TRUE(host.exists("LAST.BRP") && joiner.exists("LAST.BRP"));
    EXPECT_EQ(host.read("LAST.BRP"), joiner.read("LAST.BRP"));
    const RunResult verified = host.run(Script{}, 100'000, {"--replay", "LAST.BRP", "--verify"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    if (!finalWins.empty()) {
        EXPECT_NE(verified.out.find("final wins " + finalWins), std::string::npos) << verified.out;
    }
    host.remove("LAST.BRP");
    joiner.remove("LAST.BRP");
}

class NetworkMatch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const GameDir* d : {&host, &joiner}) d->write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1}));
    }
    GameDir host;
    GameDir joiner;
};

// Player 1 drives into the top edge and wears his tank out, every round; the
// joiner's keys end the final standings. Whatever the input delay, both
// sides end the same match with the same state and the same replay.
TEST_F(NetworkMatch, ThreeRoundsEndInStepOnBothSides) {
    for (const int delay : {0, 1, 3}) {
        SCOPED_TRACE("input delay " + std::to_string(delay));
        Script hostKeys;
        hostKeys.key(50, 72, true).key(3000, 72, false);
        Script joinerKeys;
        // Player 2 steers about on the way, so the host has guesses to correct.
        for (long t = 300; t < 2600; t += 97) joinerKeys.tap(t, kA, 20).tap(t + 40, kS, 11);
        for (long t = 4000; t < 9000; t += 200) joinerKeys.tap(t, kSpace);
        const std::vector<std::string> options = {"--input-delay", std::to_string(delay)};
        std::vector<std::string> hostOptions = {"--rounds", "3"};
        hostOptions.insert(hostOptions.end(), options.begin(), options.end());
        const Pair p = playPair(host, hostKeys, hostOptions, joiner, joinerKeys, options, freshPort());
        EXPECT_EQ(p.host.status, 0) << p.host.err;
        EXPECT_EQ(p.joiner.status, 0) << p.joiner.err;
        const std::string over = lineWith(p.host.err, "network match over:");
        EXPECT_NE(over.find("wins 0-3"), std::string::npos) << p.host.err;
        EXPECT_EQ(over, lineWith(p.joiner.err, "network match over:"));
        EXPECT_NE(p.host.out.find("WAITING FOR PLAYER 2 ON PORT"), std::string::npos);
        expectSameReplayThatVerifies(host, joiner, "0:3");
    }
}

// The joiner is told to stop in the middle of a round (a signal, as when its
// window is closed): the host hears it quit. The host stops dead instead
// (--max-ticks ends it without a word, as a crash would): the joiner ends by
// itself after 5 s of silence. Either way: status 1 and the reason.
TEST_F(NetworkMatch, PeerThatQuitsOrVanishesEndsTheOtherSide) {
    for (const GameDir* d : {&host, &joiner}) d->write("BROVA.CNF", configText({1, 2, 5, 1, 2, 0, 1}));
    struct Case {
        bool hostVanishes;
        std::string reason;
    };
    for (const Case& c : {Case{false, "THE OTHER PLAYER QUIT THE MATCH"},
                          // The wait for a silent side is a setting (20 s by default).
                          Case{true, "NO WORD FROM THE OTHER PLAYER FOR 3 SECONDS"}}) {
        SCOPED_TRACE(c.reason);
        Script keys;
        keys.key(100, kA, true);
        const Pair p = c.hostVanishes ? playPair(host, keys, {}, joiner, keys, {"--reconnect-wait", "3"}, freshPort(), -1, 1500)
                                      : playPair(host, keys, {}, joiner, keys, {}, freshPort(), 2500);
        const RunResult& other = c.hostVanishes ? p.joiner : p.host;
        EXPECT_EQ(other.status, 1) << other.err;
        EXPECT_NE(other.err.find(c.reason), std::string::npos) << other.err;
        // The side that was left keeps the match up to its last tick with
        // both sides' commands: it verifies, and says it ended early.
        const GameDir& left = c.hostVanishes ? joiner : host;
        ASSERT_TRUE(left.exists("LAST.BRP"));
        // The side left may have spun in the final standings (a headless
        // run's waits take no time) for many thousand ticks before the word
        // came: the check goes as far as the replay does.
        const RunResult verified = left.run(Script{}, 100'000'000, {"--replay", "LAST.BRP", "--verify"});
        EXPECT_EQ(verified.status, 0) << verified.err;
        EXPECT_NE(verified.out.find("the match ended early"), std::string::npos) << verified.out;
        left.remove("LAST.BRP");
    }
}

// From the options screen: N opens the NETWORK page, H hosts, J takes the
// host's address; the match starts at once. Esc on the host abandons it for
// both, a key on the joiner leaves the standings for both, and both go back
// to the menu and log off.
TEST_F(NetworkMatch, HostAndJoinFromTheOptionsScreen) {
    const int port = freshPort();
    auto toNetworkPage = [](Script& s) { s.tap(3, kEnter).tap(100, kO).tap(420, kN); };
    auto logOff = [](Script& s) {
        for (long t = 2500; t < 4000; t += 300) s.tap(t, kL).tap(t + 100, kY);
    };
    Script hostKeys;
    toNetworkPage(hostKeys);
    hostKeys.tap(440, kH).tap(1200, kEsc, 10);
    logOff(hostKeys);
    Script joinerKeys;
    toNetworkPage(joinerKeys);
    constexpr int kJ = 36, kDigit7 = 8, kDigit0 = 11, kDot = 52;
    joinerKeys.tap(440, kJ);
    long t = 460;
    // 127.0.0.1
    for (const int key : {int{kDigit1}, int{kDigit2}, kDigit7, kDot, kDigit0, kDot, kDigit0, kDot, int{kDigit1}})
        joinerKeys.tap(t += 4, key, 2);
    joinerKeys.tap(t + 10, kEnter).tap(1700, kSpace);
    logOff(joinerKeys);
    const std::vector<std::string> options = {"--port", std::to_string(port)};
    auto hostRun = std::async(std::launch::async, [&] { return host.run(hostKeys, 100'000'000, options); });
    auto joinerRun = std::async(std::launch::async, [&] { return joiner.run(joinerKeys, 100'000'000, options); });
    const RunResult h = hostRun.get();
    const RunResult j = joinerRun.get();
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(j.status, 0) << j.err;
    const std::string over = lineWith(h.err, "network match over:");
    EXPECT_NE(over.find("wins 0-0"), std::string::npos) << h.err;
    EXPECT_EQ(over, lineWith(j.err, "network match over:"));
}

// The joiner is told which file differs and gives up; the host turns it
// away and goes on waiting (here until --wait-seconds).
TEST_F(NetworkMatch, JoinerWithAnotherWorldIsToldWhichFile) {
    joiner.write("BROVA.WLD", worldText(3));
    const Pair p = playPair(host, Script{}, {"--wait-seconds", "3"}, joiner, Script{}, {}, freshPort());
    const std::string reason = "THE WORLD FILE BROVA.WLD DIFFERS FROM THE HOST'S";
    EXPECT_EQ(p.joiner.status, 1);
    EXPECT_NE(p.joiner.err.find(reason), std::string::npos) << p.joiner.err;
    EXPECT_EQ(p.host.status, 1);
    EXPECT_NE(p.host.out.find("PLAYER 2 WAS TURNED AWAY: " + reason), std::string::npos) << p.host.out;
    EXPECT_NE(p.host.err.find("NOBODY JOINED WITHIN 3 SECONDS"), std::string::npos) << p.host.err;
}

// --computer for this side's tank drives it over the network: the joiner's
// computer beats a host who never touches a key, and both sides keep the
// same replay of it. For the other side's tank the option is refused.
TEST_F(NetworkMatch, TheComputerDrivesOnlyThisSidesTank) {
    Script joinerKeys;
    for (long t = 6000; t < 12000; t += 200) joinerKeys.tap(t, kSpace);
    // Without the computer the round would run to its time limit.
    const Pair p = playPair(host, Script{}, {"--rounds", "1"}, joiner, joinerKeys, {"--computer", "2:hard"},
                            freshPort(), -1, 9000);
    EXPECT_EQ(p.host.status, 0) << p.host.err;
    EXPECT_EQ(p.joiner.status, 0) << p.joiner.err;
    const std::string over = lineWith(p.host.err, "network match over:");
    EXPECT_NE(over.find("wins 0-1"), std::string::npos) << p.host.err;
    EXPECT_EQ(over, lineWith(p.joiner.err, "network match over:"));
    expectSameReplayThatVerifies(host, joiner);

    struct Refused {
        std::vector<std::string> options;
        std::string message;
    };
    for (const Refused& c : {Refused{{"--host", "7070", "--computer", "2:easy"}, "tank 2 is the other machine's"},
                             Refused{{"--join", "127.0.0.1", "--computer", "1:hard"}, "tank 1 is the other machine's"}}) {
        const RunResult r = host.run(Script{}, 100, c.options);
        EXPECT_EQ(r.status, 2) << c.options[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A line of the pad's wait box: the text's pixels all of one colour that
// is not black, and nothing else on its rows.
std::string boxLine(const GameDir& dir, const Image& img, const std::string& text, int y) {
    // The battle's font.
    const FontFile font{dir.read("F6x6.FNT")};
    const std::vector<std::pair<int, int>> at = font.pixels(text, kit::kCentreX, y);
    if (!img.ok() || at.empty()) return "no picture";
    const Rgb colour = img.at(at[0].first, at[0].second);
    if (colour == Rgb{0, 0, 0}) return "black where the text begins";
    return textCheck(img, font, text, kit::kCentreX, y, colour, 41, y, 278, y + font.height() - 1);
}

// The host's pad goes out in the first round. Both sides stop in step: the
// host sees its own pad's message, the joiner "PLAYER 1'S GAMEPAD
// UNPLUGGED" and the seconds left. The pad comes back and the match goes
// on; or after 30 s the joiner chooses: fire plays on (the host with its
// keys, its tank wears out on the edge and the joiner wins), Esc ends the
// match. Both sides keep the same replay, and it verifies.
TEST_F(NetworkMatch, TheOtherSidesPadStopsBothAndTheOtherPlayerChooses) {
    struct Case {
        const char* what;
        long padBack;      // the host's pad plugged in again (-1: never)
        int choiceKey;     // the joiner's key after the 30 s (0: none)
        const char* wins;
    };
    constexpr long kOut = 300;
    for (const Case& c : {Case{"pad back", 1400, 0, "wins 0-1"}, Case{"play on", -1, kTab, "wins 0-1"},
                          Case{"end", -1, kEsc, "wins 0-0"}}) {
        SCOPED_TRACE(c.what);
        Script hostKeys;
        hostKeys.pad(10, 0, true).key(50, 72, true).pad(kOut, 0, false).key(9000, 72, false);
        if (c.padBack > 0) hostKeys.pad(c.padBack, 0, true);
        hostKeys.dump(1000, "wait.png");
        Script joinerKeys;
        joinerKeys.dump(1000, "wait.png").dump(kOut + 2300, "choice.png");
        // Fire before the 30 s are up chooses nothing (Esc would end the
        // match at any time, as it always does).
        if (c.choiceKey == kTab) joinerKeys.tap(1200, kTab, 6);
        if (c.choiceKey) joinerKeys.tap(kOut + 2400, c.choiceKey, 30);
        for (long t = 5000; t < 12000; t += 200) joinerKeys.tap(t, kSpace);
        const Pair p = playPair(host, hostKeys, {"--rounds", "1"}, joiner, joinerKeys, {}, freshPort());
        EXPECT_EQ(p.host.status, 0) << p.host.err;
        EXPECT_EQ(p.joiner.status, 0) << p.joiner.err;
        const std::string over = lineWith(p.host.err, "network match over:");
        EXPECT_NE(over.find(c.wins), std::string::npos) << p.host.err;
        EXPECT_EQ(over, lineWith(p.joiner.err, "network match over:"));

        const Image hostWait = readPng(host.file("wait.png"));
        EXPECT_EQ(boxLine(host, hostWait, "GAMEPAD UNPLUGGED", 84), "");
        EXPECT_EQ(boxLine(host, hostWait, "PLUG IT BACK IN TO GO ON", 98), "");
        const Image joinerWait = readPng(joiner.file("wait.png"));
        EXPECT_EQ(boxLine(joiner, joinerWait, "PLAYER 1'S GAMEPAD UNPLUGGED", 84), "");
        // About 30 s less the 10 s or so since the pad went out.
        bool countdown = false;
        for (int left = 15; left <= 25; ++left)
            countdown = countdown || boxLine(joiner, joinerWait, "WAITING " + std::to_string(left) + " S", 98).empty();
        EXPECT_TRUE(countdown);
        if (c.padBack < 0) {
            const Image choice = readPng(joiner.file("choice.png"));
            EXPECT_EQ(boxLine(joiner, choice, "FIRE: PLAY ON WITHOUT IT", 98), "");
            EXPECT_EQ(boxLine(joiner, choice, "ESC: END THE MATCH", 110), "");
        }

        expectSameReplayThatVerifies(host, joiner);
        for (const GameDir* d : {&host, &joiner})
            for (const char* f : {"wait.png", "choice.png"})
                if (d->exists(f)) d->remove(f);
    }
}

// One side stops dead in the first round (--max-ticks: no word, as a crash
// or kill -9 leaves it) and is started again with --rejoin and the id its
// start said: it catches up from the other side's copy of the match and
// both finish the same match, with the same replay, which verifies. An id
// of another match is refused.
TEST_F(NetworkMatch, ASideStartedAgainRejoinsByTheMatchId) {
    for (const bool hostDies : {false, true}) {
        SCOPED_TRACE(hostDies ? "the host dies" : "the joiner dies");
        Script hostKeys;
        hostKeys.key(50, 72, true).key(3000, 72, false);
        Script joinerKeys;
        for (long t = 300; t < 2600; t += 97) joinerKeys.tap(t, kA, 20).tap(t + 40, kS, 11);
        for (long t = 4000; t < 9000; t += 200) joinerKeys.tap(t, kSpace);
        const int port = freshPort();
        const std::vector<std::string> hostOptions = {"--host", std::to_string(port), "--rounds", "2"};
        const std::vector<std::string> joinerOptions = {"--join", "127.0.0.1:" + std::to_string(port)};
        const GameDir& dying = hostDies ? host : joiner;
        const GameDir& staying = hostDies ? joiner : host;
        const Script& dyingKeys = hostDies ? hostKeys : joinerKeys;
        const std::vector<std::string>& dyingOptions = hostDies ? hostOptions : joinerOptions;
        auto stayingRun = std::async(std::launch::async, [&] {
            return staying.run(hostDies ? joinerKeys : hostKeys, 100'000'000, hostDies ? joinerOptions : hostOptions);
        });
        if (hostDies) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const RunResult first = dying.run(dyingKeys, 900, dyingOptions);
        EXPECT_EQ(first.status, 3) << first.err;
        const std::string said = lineWith(first.err, "px_brova: match ");
        ASSERT_GE(said.size(), 24u) << first.err;
        const std::string id = said.substr(16, 8);
        if (!hostDies) {
            // Not this match: turned away, and the host waits on.
            std::vector<std::string> wrong = dyingOptions;
            wrong.insert(wrong.end(), {"--rejoin", id == "00000000" ? "00000001" : "00000000"});
            const RunResult refused = dying.run(dyingKeys, 100'000'000, wrong);
            EXPECT_EQ(refused.status, 1) << refused.err;
            EXPECT_NE(refused.err.find("THE HOST IS IN ANOTHER MATCH"), std::string::npos) << refused.err;
        }
        std::vector<std::string> again = dyingOptions;
        again.insert(again.end(), {"--rejoin", id});
        const RunResult second = dying.run(dyingKeys, 100'000'000, again);
        const RunResult other = stayingRun.get();
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_NE(second.err.find("px_brova: rejoined match " + id), std::string::npos) << second.err;
        const std::string over = lineWith(other.err, "network match over:");
        EXPECT_NE(over.find("wins 0-2"), std::string::npos) << other.err;
        EXPECT_EQ(over, lineWith(second.err, "network match over:"));
        expectSameReplayThatVerifies(host, joiner, "0:2");
    }
}

TEST_F(NetworkMatch, JoinerWithNobodyThereGivesUp) {
    const RunResult r = joiner.run(Script{}, 1000, {"--join", "127.0.0.1:" + std::to_string(freshPort())});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CANNOT CONNECT TO 127.0.0.1"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Random commands over the shipped world, every tick played again from a
// few ticks back: any state the saved match leaves out shows up as a
// difference. With full detail and without.
TEST(SyncTest, ShippedWorldPlaysTheSameWhenPlayedAgain) {
    struct Case {
        int detail;
        int seed;
    };
    for (const Case c : {Case{2, 1}, Case{2, 2}, Case{1, 3}}) {
        SCOPED_TRACE("detail " + std::to_string(c.detail) + " seed " + std::to_string(c.seed));
        GameDir dir;
        dir.write("BROVA.CNF", configText({1, 2, 5, 1, c.detail, 1, 1}));
        const RunResult r =
            dir.run(Script{}, 10'000'000, {"--sync-test", "--rounds", "2", "--seed", std::to_string(c.seed)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("ticks played again, no difference"), std::string::npos) << r.err;
    }
}

}  // namespace
