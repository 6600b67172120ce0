// The in-memory link keeps the promises of the ENet link that network play
// relies on, whatever the conditions: session messages arrive once and in
// order, commands never arrive out of order, closing delivers first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/net/memory_link.h"

namespace {

using game::LinkChannel;
using game::LinkConditions;

std::vector<uint8_t> numbered(uint32_t n) {
    return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0};
}
uint32_t numberOf(const std::vector<uint8_t>& m) { return m[0] | (m[1] << 8) | (m[2] << 16); }

struct Connected {
    explicit Connected(const LinkConditions& c, uint64_t seed = 7) : net(clock, seed) {
        net.setConditions(c, c);
        host = net.listen();
        joiner = net.connect();
        for (int i = 0; i < 200 && !(host->connected() && joiner->connected()); ++i) tick();
    }
    void tick(double seconds = 0.005) {
        clock.advance(seconds);
        host->service(0);
        joiner->service(0);
    }
    game::VirtualClock clock;
    game::MemoryNetwork net;
    std::unique_ptr<game::Link> host;
    std::unique_ptr<game::Link> joiner;
};

struct Row {
    const char* name;
    LinkConditions conditions;
    bool loses = false;  // reliable retries run past the time-out
    double peerTimeout = 5;
};

class ChannelTable : public testing::TestWithParam<Row> {};

TEST_P(ChannelTable, ReliableOnceInOrderCommandsNeverBackwards) {
    Connected c(GetParam().conditions);
    c.net.setPeerTimeout(GetParam().peerTimeout);
    ASSERT_TRUE(c.host->connected() && c.joiner->connected());
    constexpr uint32_t kCount = 400;
    std::vector<uint32_t> reliable, commands;
    std::vector<uint8_t> m;
    for (uint32_t i = 0; i < kCount || c.clock.now() < 600; ++i) {
        if (i < kCount) {
            c.joiner->send(LinkChannel::Session, {'S', numbered(i)[0], numbered(i)[1], numbered(i)[2]});
            c.joiner->send(LinkChannel::Commands, {'K', numbered(i)[0], numbered(i)[1], numbered(i)[2]});
        }
        c.tick();
        while (c.host->receive(m)) {
            const uint32_t n = numberOf({m[1], m[2], m[3], 0});
            (m[0] == 'S' ? reliable : commands).push_back(n);
        }
        if ((reliable.size() == kCount || c.host->lost()) && i >= kCount) break;
    }
    std::vector<uint32_t> all(kCount);
    for (uint32_t i = 0; i < kCount; ++i) all[i] = i;
    // Retries that run past the peer time-out lose the connection, as
    // ENet's do; what came before it came once and in order.
    const bool lost = c.host->lost();
    EXPECT_EQ(lost, GetParam().loses);
    if (lost) {
        EXPECT_LT(reliable.size(), all.size());
        all.resize(reliable.size());
    }
    EXPECT_EQ(reliable, all);
    for (std::size_t i = 1; i < commands.size(); ++i) ASSERT_LT(commands[i - 1], commands[i]) << "at " << i;
    const LinkConditions& k = GetParam().conditions;
    if (k.loss == 0 && k.jitter == 0 && k.reorder == 0) {
        EXPECT_EQ(commands, all);
    }
    if (k.loss > 0 && !lost) {
        EXPECT_LT(commands.size(), kCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ChannelTable,
    testing::Values(Row{"clean", {}}, Row{"delayed", {0.15, 0, 0, 0, 0}},
                    Row{"jitter", {0.05, 0.04, 0, 0, 0}}, Row{"loss20", {0.15, 0, 0.2, 0, 0}, true},
                    Row{"loss20_patient", {0.15, 0, 0.2, 0, 0}, false, 1e9},
                    Row{"loss40_jitter", {0.1, 0.05, 0.4, 0, 0}, true},
                    Row{"loss40_jitter_patient", {0.1, 0.05, 0.4, 0, 0}, false, 1e9}, Row{"duplicates", {0.02, 0, 0, 0.5, 0}},
                    Row{"reordered", {0.02, 0.0, 0, 0, 0.3}},
                    Row{"everything", {0.15, 0.05, 0.2, 0.2, 0.2}, false, 1e9}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(MemoryLink, DelayIsHeldAndSilenceCounted) {
    Connected c({0.2, 0, 0, 0, 0});
    const double sent = c.clock.now();
    c.joiner->send(LinkChannel::Session, {1});
    std::vector<uint8_t> m;
    while (!c.host->receive(m)) c.tick(0.01);
    EXPECT_GE(c.clock.now() - sent, 0.2 - 1e-9);
    EXPECT_LT(c.host->silentSeconds(), 0.011);
    c.tick(3.0);
    EXPECT_NEAR(c.host->silentSeconds(), 3.0, 0.02);
}

TEST(MemoryLink, CloseDeliversWhatWasSentThenTheLoss) {
    Connected c({0.1, 0, 0.3, 0, 0});
    for (uint8_t i = 0; i < 20; ++i) c.joiner->send(LinkChannel::Session, {i});
    c.joiner->close(0);
    EXPECT_FALSE(c.joiner->connected());
    std::vector<uint8_t> m;
    std::vector<uint8_t> got;
    while (!c.host->lost() && c.clock.now() < 30) {
        c.tick(0.01);
        while (c.host->receive(m)) got.push_back(m[0]);
    }
    while (c.host->receive(m)) got.push_back(m[0]);
    EXPECT_TRUE(c.host->lost());
    EXPECT_EQ(got.size(), 20u);
    for (uint8_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i);
}

TEST(MemoryLink, OneJoinerAtATimeAndTheNextAfterADrop) {
    Connected c({0.01, 0, 0, 0, 0});
    std::unique_ptr<game::Link> second = c.net.connect();
    for (int i = 0; i < 20; ++i) {
        c.tick();
        second->service(0);
    }
    EXPECT_FALSE(second->connected());
    EXPECT_TRUE(second->lost());
    EXPECT_TRUE(c.host->connected());

    c.host->dropPeer(0);
    EXPECT_FALSE(c.host->connected());
    for (int i = 0; i < 20; ++i) c.tick();
    EXPECT_TRUE(c.joiner->lost());
    EXPECT_FALSE(c.host->lost());
    std::unique_ptr<game::Link> third = c.net.connect();
    for (int i = 0; i < 20; ++i) {
        c.tick();
        third->service(0);
    }
    EXPECT_TRUE(third->connected());
    EXPECT_TRUE(c.host->connected());
}

TEST(MemoryLink, ReliableRetriesPastThePeerTimeoutLoseTheConnection) {
    Connected c({0.05, 0, 1.0, 0, 0});
    c.net.setPeerTimeout(5.0);
    c.joiner->send(LinkChannel::Session, {1});
    for (int i = 0; i < 700; ++i) c.tick(0.01);
    EXPECT_TRUE(c.host->lost());
    EXPECT_TRUE(c.joiner->lost());
}

}  // namespace
