/*
 * Turns the messages of a network match into bytes and back, and holds the small rules both sides
 * must work out alike: the data hash, the match id, the input delays and the merging of two
 * commands. Each encoder has a decoder that reads the same fields in the same order, so the two
 * must be changed together. Decoders return false, or nothing, on a wrong type or short bytes, and
 * may have filled part of their output by then. Command streams are indexed by tick: commandRunOf
 * cuts a run from one, and takeCommandRun appends it to the other side's copy.
 */
#include "game/net/net_wire.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "game/battle/bytes.h"

namespace game {
namespace {

// The emptiness test comes first, since a message of no bytes has no type byte to look at.
bool isType(const std::vector<uint8_t>& message, uint8_t type) { return !message.empty() && message[0] == type; }

}  // namespace

// The name goes in before each file's bytes, and the list's order is part of the hash. A file that
// cannot be opened reads as no bytes, so it raises no error here but gives a different hash from a
// side that has the file.
uint64_t dataHashOf(const std::function<std::string(const std::string&)>& pathOf) {
    XXH64_state_t* h = XXH64_createState();
    XXH64_reset(h, 0);
    for (const char* name : {"BROVA.DAT", "HITECH.FNT", "F6x6.FNT", "F6x6A.FNT"}) {
        std::ifstream in(pathOf(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        XXH64_update(h, name, std::char_traits<char>::length(name));
        XXH64_update(h, bytes.data(), bytes.size());
    }
    const uint64_t digest = XXH64_digest(h);
    XXH64_freeState(h);
    return digest;
}

// Empty ticks cost nothing: with a type byte, four words and eight bytes an entry, a run of 100
// ticks with two commands takes 33 bytes.
std::vector<uint8_t> encodeCommandRun(const CommandRun& run) {
    ByteWriter w(kMsgCommands);
    w.u32(run.from);
    w.u32(run.to);
    w.u32(run.ack);
    w.u32(static_cast<uint32_t>(run.entries.size()));
    for (const auto& [tick, command] : run.entries) {
        w.u32(tick);
        w.u32(command);
    }
    return w.bytes;
}

bool decodeCommandRun(const std::vector<uint8_t>& bytes, CommandRun& run) {
    if (!isType(bytes, kMsgCommands)) return false;
    ByteReader r(bytes);
    uint32_t count = 0;
    if (!r.u32(run.from) || !r.u32(run.to) || !r.u32(run.ack) || !r.u32(count)) return false;
    // The count is held against the bytes that are there before anything
    // is reserved for it.
    if (run.to < run.from || count > run.to - run.from || count > 100000 || count > r.left() / 8) return false;
    run.entries.clear();
    run.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tick = 0, command = 0;
        // takeCommandRun uses the tick as an index after growing the stream to `to`, so a tick
        // outside [from, to) must not get past here.
        if (!r.u32(tick) || !r.u32(command) || tick < run.from || tick >= run.to) return false;
        run.entries.emplace_back(tick, command);
    }
    return true;
}

// A run must join on to what is held: one that starts past the end would leave a gap, and one that
// ends within it brings nothing new. With 10 ticks held, a run 8 to 13 is taken and a run 11 to 13
// is not.
bool takeCommandRun(const CommandRun& run, std::vector<uint32_t>& stream, uint32_t limit) {
    if (run.from > stream.size() || run.to <= stream.size() || !commandRunWithin(run, limit)) return false;
    const std::size_t known = stream.size();
    // Ticks the run does not list keep this filling. Commands already held are not overwritten:
    // with 10 known, entries for ticks 8 and 9 are passed over, as they may have been played.
    stream.resize(run.to, emptyCommand());
    for (const auto& [tick, command] : run.entries)
        if (tick >= known) stream[tick] = command;
    return true;
}

CommandRun commandRunOf(const std::vector<uint32_t>& stream, uint32_t from, uint32_t ack,
                        std::size_t maxEntries) {
    const uint32_t empty = emptyCommand();
    CommandRun run;
    // A `from` past the end gives an empty run at the stream's end, which still carries the ack.
    run.from = std::min(from, static_cast<uint32_t>(stream.size()));
    run.to = static_cast<uint32_t>(stream.size());
    run.ack = ack;
    for (uint32_t t = run.from; t < run.to; ++t) {
        if (stream[t] == empty) continue;
        if (run.entries.size() == maxEntries) {
            // The run must end before the first command that did not fit, or the receiver would
            // take that tick as empty. With commands at 5, 7 and 9 and room for two, the run ends
            // at 9 and tick 8 still goes as empty.
            run.to = t;
            break;
        }
        run.entries.emplace_back(t, stream[t]);
    }
    return run;
}

// Characters left out do not count towards the 60. The unsigned cast keeps bytes above 0x7f from
// turning negative, which toupper does not allow.
std::string shownReason(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (out.size() == 60) break;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) out += static_cast<char>(std::toupper(u));
    }
    return out;
}

std::string helloMismatch(const SessionHello& host, const SessionHello& joiner) {
    // The versions are shown to the players: only what the screen can show.
    if (host.version != joiner.version)
        return "PROGRAM VERSIONS DIFFER: HOST " + shownReason(host.version) + ", JOINER " + shownReason(joiner.version);
    if (host.dataHash != joiner.dataHash) return "THE DATA FILES (BROVA.DAT AND THE FONTS) DIFFER";
    return "";
}

std::vector<uint8_t> encodeHello(const SessionHello& hello) {
    ByteWriter w(kMsgHello);
    w.text(hello.version);
    w.u64(hello.dataHash);
    return w.bytes;
}

std::optional<SessionHello> decodeHello(const std::vector<uint8_t>& message) {
    if (!isType(message, kMsgHello)) return std::nullopt;
    ByteReader r(message);
    SessionHello hello;
    if (!r.text(hello.version) || !r.u64(hello.dataHash)) return std::nullopt;
    return hello;
}

std::vector<uint8_t> encodeStart(const SessionHello& host, const MatchSettings& m) {
    ByteWriter w(kMsgStart);
    w.text(host.version);
    w.u64(host.dataHash);
    writeSettings(w, m, kStartMessageParts);
    return w.bytes;
}

// The reads run left to right in the order encodeStart wrote them, and the first failure stops the
// rest. A start without a world name is refused even when every field could be read.
bool decodeStart(const std::vector<uint8_t>& message, SessionHello& host, MatchSettings& m) {
    if (!isType(message, kMsgStart)) return false;
    ByteReader r(message);
    return r.text(host.version) && r.u64(host.dataHash) && readSettings(r, m, kStartMessageParts, kMaxWorldName) &&
           !m.worldName.empty();
}

std::vector<uint8_t> encodeChecksum(uint32_t tick, uint32_t sum) {
    ByteWriter w(kMsgChecksum);
    w.u32(tick);
    w.u32(sum);
    return w.bytes;
}

bool decodeChecksum(const std::vector<uint8_t>& message, uint32_t& tick, uint32_t& sum) {
    if (!isType(message, kMsgChecksum)) return false;
    ByteReader r(message);
    return r.u32(tick) && r.u32(sum);
}

std::vector<uint8_t> encodeTiming(const TimingMessage& t) {
    ByteWriter w(kMsgTiming);
    w.u32(t.stampMs);
    w.u32(t.echoMs);
    w.u32(t.heldMs);
    w.u32(t.tick);
    return w.bytes;
}

bool decodeTiming(const std::vector<uint8_t>& message, TimingMessage& t) {
    if (!isType(message, kMsgTiming)) return false;
    ByteReader r(message);
    return r.u32(t.stampMs) && r.u32(t.echoMs) && r.u32(t.heldMs) && r.u32(t.tick);
}

// At 70 ticks a second, a round trip of 0.15 s is 5.25 ticks one way; half of that is 2.625, so
// the delay is 2. The negated test also turns away NaN, which would pass a plain `<= 0`.
int autoInputDelay(double roundTripSeconds) {
    if (!(roundTripSeconds > 0)) return 0;
    const double oneWayTicks = roundTripSeconds / 2 * 70;
    return static_cast<int>(std::clamp(std::floor(oneWayTicks / 2), 0.0, 3.0));
}

int screenInputDelay(double roundTripSeconds, int battleDelay) {
    // Ticks over the one-way time: the jitter, and the retrace in which
    // either side looks at the link once.
    constexpr double kMarginTicks = 4;
    constexpr double kMostTicks = 70;
    const double oneWayTicks = roundTripSeconds > 0 ? roundTripSeconds / 2 * 70 : 0.0;
    // Within half a tick of the battle's delay the screens wait for nobody.
    if (oneWayTicks <= battleDelay + 0.5) return battleDelay;
    // For the same 0.15 s and a battle delay of 2, 5.25 rounds up to 6 and the margin makes it 10.
    // The cap is applied before the cast, so a huge round trip still fits an int.
    return std::max(battleDelay, static_cast<int>(std::min(std::ceil(oneWayTicks) + kMarginTicks, kMostTicks)));
}

std::vector<uint8_t> encodeReason(uint8_t type, const std::string& reason) {
    ByteWriter w(type);
    w.text(reason);
    return w.bytes;
}

// The type is not looked at, so one decoder serves refusals and goodbyes. The text was sent as
// given and is cut down to showable characters only here, on the receiving side.
std::string decodeReason(const std::vector<uint8_t>& message) {
    ByteReader r(message);
    std::string reason;
    if (!r.text(reason)) return "";
    return shownReason(reason);
}

// The order and width of these fields are part of the id, so a change to them makes the two sides
// name the same match differently. Only the low 32 bits of the hash are kept.
uint32_t matchIdOf(const MatchSettings& m) {
    ByteWriter w(ByteForm::Message);
    w.u32(m.seed);
    w.f64(m.startClock);
    w.u32(m.worldCrc);
    w.text(m.worldName);
    return static_cast<uint32_t>(XXH64(w.bytes.data(), w.bytes.size(), 0));
}

std::string matchIdText(uint32_t id) {
    char text[16];
    // Leading zeros are kept because parseMatchId takes exactly eight digits: 0x1A2B is shown as
    // 00001A2B.
    std::snprintf(text, sizeof text, "%08X", id);
    return text;
}

std::optional<uint32_t> parseMatchId(const std::string& text) {
    // std::stoul alone would accept a sign, leading spaces or a 0x, and throws on text with no
    // number. After this test it can do neither, and eight digits always fit 32 bits.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

std::vector<uint8_t> encodeRejoin(uint32_t matchId, bool holdsMatch) {
    ByteWriter w(kMsgRejoin);
    w.u32(matchId);
    w.u8(holdsMatch ? 1 : 0);
    return w.bytes;
}

bool decodeRejoin(const std::vector<uint8_t>& message, uint32_t& matchId, bool& holdsMatch) {
    if (!isType(message, kMsgRejoin)) return false;
    ByteReader r(message);
    uint8_t holds = 0;
    // Only 0 and 1 are accepted for the flag, and holdsMatch is left alone unless the whole
    // message is good.
    if (!r.u32(matchId) || !r.u8(holds) || holds > 1) return false;
    holdsMatch = holds == 1;
    return true;
}

namespace {

// Each pair is a length and the command repeated for it: the stream A A A B goes as (3, A), (1,
// B), and an empty stream as a count of 0.
void putStream(ByteWriter& w, const std::vector<uint32_t>& stream) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const uint32_t c : stream) {
        if (!runs.empty() && runs.back().second == c) ++runs.back().first;
        else runs.emplace_back(1, c);
    }
    w.u32(static_cast<uint32_t>(runs.size()));
    for (const auto& [length, command] : runs) {
        w.u32(length);
        w.u32(command);
    }
}

bool takeStream(ByteReader& r, std::vector<uint32_t>& stream, uint32_t maxTicks) {
    uint32_t runs = 0;
    if (!r.u32(runs) || runs > r.left() / 8) return false;
    stream.clear();
    for (uint32_t i = 0; i < runs; ++i) {
        uint32_t length = 0, command = 0;
        // A run of a few bytes can claim millions of ticks, so its length is held against the room
        // left before the stream grows. With maxTicks 100 and 60 ticks taken, 41 is refused. The
        // stream never passes maxTicks, so the subtraction cannot wrap.
        if (!r.u32(length) || !r.u32(command) || length == 0 || length > maxTicks - stream.size()) return false;
        stream.insert(stream.end(), length, command);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> encodeMatchCopy(const MatchCopy& c) {
    std::vector<uint8_t> start = encodeStart(c.hello, c.settings);
    ByteWriter w(kMsgMatch);
    // The start goes in as a whole message, type byte included, with its size in front, so
    // decodeStart can read it unchanged.
    w.u32(static_cast<uint32_t>(start.size()));
    w.bytes.insert(w.bytes.end(), start.begin(), start.end());
    w.u32(c.sumsFrom);
    putStream(w, c.yours);
    putStream(w, c.mine);
    return w.bytes;
}

bool decodeMatchCopy(const std::vector<uint8_t>& message, MatchCopy& c, uint32_t maxTicks) {
    if (!isType(message, kMsgMatch)) return false;
    ByteReader r(message);
    uint32_t startSize = 0;
    if (!r.u32(startSize) || startSize > r.left() || startSize > 4096) return false;
    // The nested start is copied out by its stated size and a second reader begins right after it,
    // so the fields that follow do not depend on how far decodeStart read.
    const std::size_t at = message.size() - r.left();
    const std::vector<uint8_t> start(message.begin() + static_cast<std::ptrdiff_t>(at),
                                     message.begin() + static_cast<std::ptrdiff_t>(at + startSize));
    if (!decodeStart(start, c.hello, c.settings)) return false;
    ByteReader rest(message.data(), message.size(), at + startSize);
    // `yours` and `mine` keep the sender's point of view after decoding: the receiver's own
    // commands are in `yours`. Bytes left over at the end make the copy bad.
    return rest.u32(c.sumsFrom) && takeStream(rest, c.yours, maxTicks) && takeStream(rest, c.mine, maxTicks) &&
           rest.left() == 0;
}

MatchCommand mergeSides(const MatchCommand& host, const MatchCommand& joiner) {
    MatchCommand c;
    c.tanks[0] = host.tanks[0];
    c.tanks[1] = joiner.tanks[1];
    c.abandon = host.abandon || joiner.abandon;
    c.pause = host.pause || joiner.pause;
    c.screenshot = host.screenshot || joiner.screenshot;
    c.keepReplay = host.keepReplay || joiner.keepReplay;
    // Each side's own pad only: whatever else a side's command says of
    // pads is not its to say.
    c.padMissing = host.padMissing || joiner.padMissing;
    c.sidePadMissing = {host.padMissing, joiner.padMissing};
    // The host's key wins when both sides press one in the same tick. The shift state comes from
    // the same side as the key, so one side's shift cannot alter the other's key.
    const MatchCommand& key = host.anyKey != 0 ? host : joiner;
    c.anyKey = key.anyKey;
    c.shifted = key.shifted;
    return c;
}

}  // namespace game
