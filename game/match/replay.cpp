/*
 * Turns a match into the bytes of a replay file and back. ReplayRecorder takes the start state in
 * begin(), a command per tick in command() and the scores in finish(); encodeReplay() then lays
 * the result out as bytes. The other way, decodeReplay() checks those bytes step by step, and
 * applyReplayStart() puts the settings and start state into a game before the commands are played.
 * Writer and reader walk the same field visitors and order tables, so the file carries no field
 * names and any change to an order changes the format.
 */
#include "game/match/replay.h"

#if __has_include(<zlib.h>)
#include <zlib.h>
// Left undefined in the other branch, where `#if BROVA_HAVE_ZLIB` then counts as 0.
#define BROVA_HAVE_ZLIB 1
#else
#include "kit/crc32.h"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "game/battle/match_state.h"
#include "safefile/safefile.h"

namespace game {
namespace {

// Eight characters with no terminating zero, so sizeof is exactly the count of bytes written and
// compared.
constexpr char kMagic[8] = {'B', 'R', 'O', 'V', 'A', 'R', 'P', 'L'};
// Far above any real replay (a long match is some kilobytes); a bigger file
// is not one of ours and is not read whole.
constexpr std::size_t kMaxReplayBytes = 64u << 20;

// The final scores, in the order the file holds them.
template <class V, class S>
void visitScores(V&& v, S& s) {
    // This order is the file format. One list serves both directions: S is const when writing and
    // plain when reading.
    v(s.p1Wins);
    v(s.p1ObjectKills);
    v(s.p2Wins);
    v(s.p2ObjectKills);
}
void writeScores(ByteWriter& w, const MatchScores& s) {
    visitScores([&w](int16_t v) { w.i16(v); }, s);
}
bool readScores(ByteReader& in, MatchScores& s) {
    bool ok = true;
    // Once a read fails, `ok &&` skips the reads after it, so the remaining scores keep their
    // values.
    visitScores([&](int16_t& v) { ok = ok && in.i16(v); }, s);
    return ok;
}

void putGenerator(ByteWriter& w, const Mt19937& g) {
    // Its state words, then its position.
    for (uint32_t word : g.words()) w.u32(word);
    w.u32(g.position());
}

bool getGenerator(ByteReader& in, Mt19937& g) {
    Mt19937::StateWords words;
    for (uint32_t& word : words)
        if (!in.u32(word)) return false;
    uint32_t position = 0;
    // setState() is reached only with all words and the position read, and its refusal counts as a
    // failed read like any other.
    return in.u32(position) && g.setState(words, position);
}

// The parts of the state a replay's start records, in the order it writes them.
constexpr std::array<StatePart, 5> kStartOrder = {StatePart::Drawing, StatePart::Tanks, StatePart::Clock,
                                                  StatePart::Objects, StatePart::Generators};

// A record is written kind by kind: its 16-bit words, then its flags, then
// the rest, each in the record's own order.
enum class FieldKind { Word, Flag, Other };
template <class T>
constexpr FieldKind kindOf() {
    // The exact type decides: an integer of another width or an enum is Other, so changing a tank
    // field's type also moves it within the file.
    if constexpr (std::is_same_v<T, int16_t>) return FieldKind::Word;
    else if constexpr (std::is_same_v<T, bool>) return FieldKind::Flag;
    else return FieldKind::Other;
}
constexpr std::array<FieldKind, 3> kRecordOrder = {FieldKind::Word, FieldKind::Flag, FieldKind::Other};

// Called by visitPart() with each field and its tag of uses; put() then picks the encoding from
// the type at compile time. The order of the tests matters: bool is an integral type too, so it
// must be caught first, and byte arrays must be caught before the last branch, which takes other
// containers element by element.
struct WriteStart {
    ByteWriter& w;
    template <unsigned U, class T>
    void operator()(Uses<U>, const T& field) {
        if constexpr ((U & kRecorded) != 0) put(field);
    }
    template <class T>
    void put(const T& v) {
        if constexpr (std::is_same_v<T, bool>) w.flag(v);
        else if constexpr (std::is_same_v<T, float>) w.f32(v);
        else if constexpr (std::is_integral_v<T>) w.whole(v);
        else if constexpr (std::is_same_v<T, std::string>) w.text(v);
        else if constexpr (std::is_same_v<T, Mt19937>) putGenerator(w, v);
        else if constexpr (IsByteArray<T>::value) w.raw(v.data(), v.size());
        else if constexpr (std::is_same_v<T, TankRecord>) {
            // One pass over the fields for each kind: a record declared as word, flag, word is
            // written as word, word, flag.
            for (FieldKind kind : kRecordOrder) {
                auto ofKind = [&](auto, const auto& f) {
                    if (kindOf<std::decay_t<decltype(f)>>() == kind) put(f);
                };
                visitTankFields(ofKind, v);
            }
        } else {
            for (const auto& element : v) put(element);
        }
    }
};

// The mirror of WriteStart. Its type tests must stay matched with those in put(), since a field
// read with another width shifts everything behind it.
struct ReadStart {
    ByteReader& in;
    bool ok = true;
    template <unsigned U, class T>
    void operator()(Uses<U>, T& field) {
        if constexpr ((U & kRecorded) != 0) get(field);
    }
    template <class T>
    void get(T& v) {
        // The first failure sticks: later fields are visited but not read, so decodeReplay() needs
        // to look at `ok` only once, after the last part.
        if (!ok) return;
        if constexpr (std::is_same_v<T, bool>) ok = in.flag(v);
        else if constexpr (std::is_same_v<T, float>) ok = in.f32(v);
        else if constexpr (std::is_integral_v<T>) ok = in.whole(v);
        else if constexpr (std::is_same_v<T, std::string>) ok = in.text(v, 255);
        else if constexpr (std::is_same_v<T, Mt19937>) ok = getGenerator(in, v);
        else if constexpr (IsByteArray<T>::value) ok = in.raw(v.data(), v.size());
        else if constexpr (std::is_same_v<T, TankRecord>) {
            for (FieldKind kind : kRecordOrder) {
                auto ofKind = [&](auto, auto& f) {
                    if (kindOf<std::decay_t<decltype(f)>>() == kind) get(f);
                };
                visitTankFields(ofKind, v);
            }
        } else {
            for (auto& element : v) get(element);
        }
    }
};

// Both branches have to give the same value for the same bytes, or a replay written by one build
// would be refused as damaged by another.
uint32_t crcOf(const char* data, std::size_t size) {
#if BROVA_HAVE_ZLIB
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB a call; the limit above keeps far below.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
#else
    return kit::crc32(0, data, size);
#endif
}

// Reads a whole regular file of at most `limit` bytes, never blocking on a
// FIFO or a device.
bool readRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) {
    safefile::ReadError why = safefile::ReadError::None;
    std::string reason;
    if (safefile::readFile(path, limit, bytes, &why, &reason)) return true;
    error = why == safefile::ReadError::TooLarge ? path + " is too large to be a replay"
                                                 : "cannot open " + path + ": " + reason;
    return false;
}

}  // namespace

// The order of the writes here is the order decodeReplay() reads in; neither can change without
// the other, and a changed layout needs a new kReplayVersion.
std::string encodeReplay(const Replay& r) {
    ByteWriter w(ByteForm::File);
    w.raw(kMagic, sizeof kMagic);
    w.whole(kReplayVersion);
    w.text(r.programVersion);
    writeSettings(w, r.settings, kReplayHeaderParts);
    WriteStart start{w};
    for (StatePart part : kStartOrder) visitPart(part, start, r.start);

    w.u32(static_cast<uint32_t>(r.commands.size()));
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (std::size_t i = 0; i < r.commands.size(); ++i) {
        // The early-end bit goes on the last command only, which splits it from its run: commands
        // 5, 5, 5 become the runs (2, 5) and (1, 5 with the bit).
        const uint32_t c = r.commands[i] | (r.endedEarly && i + 1 == r.commands.size() ? kEndedEarlyBit : 0u);
        if (!runs.empty() && runs.back().second == c)
            ++runs.back().first;
        else
            runs.emplace_back(1, c);
    }
    w.u32(static_cast<uint32_t>(runs.size()));
    for (auto [length, command] : runs) {
        w.u32(length);
        w.u32(command);
    }
    w.u32(static_cast<uint32_t>(r.checksums.size()));
    for (auto [tick, sum] : r.checksums) {
        w.u32(tick);
        w.u32(sum);
    }
    writeScores(w, r.finalScores);
    const std::vector<uint8_t>& bytes = w.bytes;
    // The CRC is worked out before u32() appends it, so it covers everything before itself.
    // `bytes` refers to the writer's own buffer, so the string returned below includes the CRC.
    w.u32(crcOf(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// Only what BROVA.CNF (as SETUP writes it) and the options screen can set:
// anything else was made by hand, and a slow-down past SETUP's highest
// would make a check of the file take hours.
bool settingsInRange(const MatchSettings& r) {
    constexpr int kSlowdownStep = 150;
    // 218 * 150 = 32700. A value must also be a multiple of the step: 32700 passes, 32650 does
    // not.
    constexpr int kSlowdownHighest = 218 * kSlowdownStep;
    return r.roundsToPlay >= 1 && r.roundsToPlay <= 1000 && r.skillLevel >= 1 && r.skillLevel <= 3 &&
           r.timeLimitOn >= 0 && r.timeLimitOn <= 1 && r.detailMode >= 0 && r.detailMode <= 2 &&
           r.slowdownLoops >= 0 && r.slowdownLoops <= kSlowdownHighest && r.slowdownLoops % kSlowdownStep == 0 &&
           r.areaCount >= 1 && r.areaCount <= worlddata::kMaxAreas;
}

bool startInRange(const Replay& r) {
    const auto sixBits = [](const kit::Palette& p) {
        return std::all_of(p.begin(), p.end(), [](uint8_t v) { return v <= 63; });
    };
    // The clock test is written as a negated range so that NaN, which fails every comparison, is
    // refused as well.
    if (!(r.settings.startClock >= 0.0 && r.settings.startClock < 86400.0) || !sixBits(r.start.drawing.hardwarePalette) ||
        !sixBits(r.start.paletteBuffer) || r.start.drawing.font.height < 1 || r.start.drawing.font.height > 8)
        return false;
    for (const TankRecord& t : r.start.tanks)
        if ((t.weapon != Nuke && t.weapon != MegaNuke) || t.treadFrame < 1 || t.treadFrame > 2 ||
            !std::isfinite(t.stallStart))
            return false;
    return true;
}

}  // namespace

// On false, `r` may be partly filled and must not be used. The CRC is checked before anything
// behind the magic is interpreted, yet the ranges are still checked afterwards, since a matching
// CRC says only that the bytes are unchanged, not that the values make sense.
bool decodeReplay(std::string_view bytes, Replay& r, std::string& error) {
    r = Replay{};
    // The least size is magic, version and CRC, 8 + 2 + 4 = 14 bytes; without this test `size() -
    // 4` below could wrap around.
    if (bytes.size() < sizeof kMagic + 2 + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a BROVA replay";
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    {
        ByteReader tail(data, bytes.size(), bytes.size() - 4, ByteForm::File);
        uint32_t stored = 0;
        tail.u32(stored);
        if (crcOf(bytes.data(), bytes.size() - 4) != stored) {
            error = "damaged replay (its CRC-32 does not match)";
            return false;
        }
    }
    // This reader ends before the CRC, so left() counts only content bytes and must come to 0
    // after the scores.
    ByteReader in(data, bytes.size() - 4, sizeof kMagic, ByteForm::File);
    uint16_t version = 0;
    in.whole(version);
    if (version != kReplayVersion) {
        error = "replay version " + std::to_string(version) + " is not supported (this program reads version " +
                std::to_string(kReplayVersion) + ")";
        return false;
    }
    bool ok = in.text(r.programVersion, 255) && readSettings(in, r.settings, kReplayHeaderParts, 255);
    // Takes over `ok`, so after a failed header no field of the start state is read.
    ReadStart start{in, ok};
    for (StatePart part : kStartOrder) visitPart(part, start, r.start);
    ok = start.ok;
    if (!ok) {
        error = "damaged replay (its header is cut short or out of range)";
        return false;
    }
    if (!settingsInRange(r.settings)) {
        error = "damaged replay (its settings are out of range)";
        return false;
    }
    // The name only ever names a world beside the others, never a path.
    if (!kit::isPlainFileName(r.settings.worldName)) {
        error = "damaged replay (its world name is not a plain file name)";
        return false;
    }
    if (!startInRange(r)) {
        error = "damaged replay (the state it starts from is out of range)";
        return false;
    }

    uint32_t ticks = 0;
    uint32_t runCount = 0;
    // Each run takes 8 bytes and covers at least one tick, so 10 ticks in 3 runs need 24 bytes
    // still unread. Checking this first keeps a made-up count from deciding how much memory
    // reserve() asks for.
    if (!in.u32(ticks) || !in.u32(runCount) || ticks > kMaxReplayTicks || runCount > ticks ||
        static_cast<uint64_t>(runCount) * 8 > in.left()) {
        error = "damaged replay (absurd command counts)";
        return false;
    }
    r.commands.reserve(ticks);
    for (uint32_t i = 0; i < runCount; ++i) {
        uint32_t length = 0;
        uint32_t command = 0;
        if (!in.u32(length) || !in.u32(command) || length == 0) {
            error = "damaged replay (a command run is cut short or empty)";
            return false;
        }
        // Compared with the ticks still open, before inserting: with 10 ticks and 7 filled, a run
        // of 3 fits and one of 4 is refused. The size never passes `ticks`, so the subtraction
        // cannot wrap.
        if (length > ticks - r.commands.size()) {
            error = "damaged replay (more commands than its retrace count)";
            return false;
        }
        r.commands.insert(r.commands.end(), length, command);
    }
    if (r.commands.size() != ticks) {
        error = "damaged replay (fewer commands than its retrace count)";
        return false;
    }
    // The bit is taken off again, so the commands in memory are plain ones and encoding this
    // replay again sets it anew.
    if (!r.commands.empty() && (r.commands.back() & kEndedEarlyBit) != 0) {
        r.endedEarly = true;
        r.commands.back() &= ~kEndedEarlyBit;
    }
    uint32_t sums = 0;
    // Room for one checksum per interval and a little over: 70 ticks allow 70 / 35 + 2 = 4, where
    // recording gives at most three (0, 35, 70). As the bytes are known to be there, the reads in
    // the loop go unchecked.
    if (!in.u32(sums) || sums > ticks / kChecksumInterval + 2 || static_cast<uint64_t>(sums) * 8 > in.left()) {
        error = "damaged replay (absurd checksum count)";
        return false;
    }
    uint32_t last = 0;
    for (uint32_t i = 0; i < sums; ++i) {
        uint32_t tick = 0;
        uint32_t sum = 0;
        in.u32(tick);
        in.u32(sum);
        // Strictly rising ticks are what the binary search in checksumAt() relies on. A checksum
        // at `ticks` itself is allowed, as finish() keeps one there.
        if (tick > ticks || (i > 0 && tick <= last)) {
            error = "damaged replay (checksums out of order)";
            return false;
        }
        last = tick;
        r.checksums.emplace_back(tick, sum);
    }
    if (!readScores(in, r.finalScores) || in.left() != 0) {
        error = "damaged replay (its end is cut short or followed by more bytes)";
        return false;
    }
    return true;
}

bool readReplayFile(const std::string& path, Replay& replay, std::string& error) {
    std::string bytes;
    if (!readRegularFile(path, kMaxReplayBytes, bytes, error)) return false;
    if (!decodeReplay(bytes, replay, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// On failure `crc` is left untouched, so the caller must choose its own value for that case.
bool fileCrc32(const std::string& path, uint32_t& crc) {
    std::string bytes;
    std::string error;
    // A world is at most some megabytes; the limit only keeps a special file out.
    if (!readRegularFile(path, 256u << 20, bytes, error)) return false;
    crc = crcOf(bytes.data(), bytes.size());
    return true;
}

void ReplayRecorder::begin(const Game& game) {
    Replay& r = replay_;
    r = Replay{};
    r.programVersion = "1.1";
    const GameSettings& s = game.settings;
    copySettings(r.settings, s, kReplayHeaderParts);
    // A world that cannot be read does not stop the recording; its CRC is then stored as 0.
    if (!fileCrc32(kit::resolvePath(s.worldName + ".WLD"), r.settings.worldCrc)) r.settings.worldCrc = 0;
    r.settings.startClock = game.input.startClock;
    // Only the recorded fields: a replay in memory is the same as one read back.
    MatchState now;
    captureState(game, now);
    copyFields(r.start, now, kRecorded);
    nextChecksum_ = 0;
}

void ReplayRecorder::command(uint32_t tick, uint32_t packed, uint32_t checksum) {
    if (tick >= kMaxReplayTicks) return;
    // Retraces in which nothing was read keep the command before: nothing
    // reads them on playback either.
    const uint32_t fill = replay_.commands.empty() ? 0 : replay_.commands.back();
    // Fills a gap: after ticks 0 to 2, a command for tick 5 first gives ticks 3 and 4 the command
    // of tick 2. A tick already recorded is overwritten instead.
    if (replay_.commands.size() < tick) replay_.commands.resize(tick, fill);
    if (replay_.commands.size() == tick)
        replay_.commands.push_back(packed);
    else
        replay_.commands[tick] = packed;
    if (tick >= nextChecksum_) {
        replay_.checksums.emplace_back(tick, checksum);
        // Goes to the next multiple of the interval, even from a late tick: 72 - 2 + 35 = 105. The
        // test above is the one wantsChecksum() makes, so the caller must ask it before this call
        // and pass a real checksum when it says yes.
        nextChecksum_ = tick - tick % kChecksumInterval + kChecksumInterval;
    }
}

void ReplayRecorder::finish(const Game& game, uint32_t ticks) {
    ticks = std::min(ticks, kMaxReplayTicks);
    const uint32_t fill = replay_.commands.empty() ? 0 : replay_.commands.back();
    // Works both ways: commands past the end are cut off, and ticks at the end without a command
    // repeat the last one.
    replay_.commands.resize(ticks, fill);
    while (!replay_.checksums.empty() && replay_.checksums.back().first > ticks) replay_.checksums.pop_back();
    replay_.finalScores = game.scores;
}

void applyReplayStart(Game& game, const Replay& r) {
    // The replay's settings but its world's CRC-32 and clock (the match
    // input starts from the clock); effects only where sound runs.
    GameSettings& s = game.settings;
    // Kept aside because copySettings() may overwrite them with the replay's values.
    const uint32_t crc = s.worldCrc;
    const double clock = s.startClock;
    copySettings(s, r.settings, kReplayHeaderParts);
    s.worldCrc = crc;
    s.startClock = clock;
    s.soundEffectsOn = r.settings.soundEffectsOn && kit::soundRunning();
    MatchState now;
    // The game's present state is taken first and only the recorded fields are laid over it, so
    // the fields a replay does not hold keep their present values when the whole is restored.
    captureState(game, now);
    copyFields(now, r.start, kRecorded);
    restoreState(game, now);
}

const std::pair<uint32_t, uint32_t>* checksumAt(const Replay& replay, uint32_t tick) {
    // Pairs compare by tick, then by sum, and 0 is the lowest sum, so this finds the entry of
    // `tick` whatever its checksum. The pointer returned goes into the replay's own vector and
    // holds only while that is unchanged.
    auto it = std::lower_bound(replay.checksums.begin(), replay.checksums.end(), std::make_pair(tick, 0u));
    if (it == replay.checksums.end() || it->first != tick) return nullptr;
    return &*it;
}

}  // namespace game
