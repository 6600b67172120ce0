/*
 * Records a match as its settings, starting state and one packed command per tick, and turns that
 * into bytes and back. ReplayRecorder fills a Replay while the match runs, encodeReplay() packs
 * it, and decodeReplay() checks and unpacks it for applyReplayStart() to put into a game. Writer
 * and Reader handle single values, while WriteStart and ReadStart walk the same state fields in
 * the same order, so the layout depends on that order and any change to it changes the format.
 * State checksums taken along the way let a playback be compared with the recording through
 * checksumAt().
 */
#include "game/replay.h"

#if __has_include(<zlib.h>)
#include <zlib.h>
// Chooses only who computes the CRC-32. Left undefined it counts as 0 in the #if of crcOf(), which
// then uses the kit's own function.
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

#include "game/match_state.h"
#include "safefile/safefile.h"

namespace game {
namespace {

// Exactly eight characters with no closing zero, so it is compared and written by its size, never
// as a C string.
constexpr char kMagic[8] = {'B', 'R', 'O', 'V', 'A', 'R', 'P', 'L'};
// Far above any real replay (a long match is some kilobytes); a bigger file
// is not one of ours and is not read whole.
constexpr std::size_t kMaxReplayBytes = 64u << 20;

class Writer {
public:
    // Writes the lowest byte first whatever the machine's own order, so 0x1234 in 16 bits becomes
    // 34 12. The type of the argument decides how many bytes are written, so changing a field's
    // type changes the format.
    template <typename T>
    void put(T v) {
        static_assert(std::is_integral_v<T>);
        for (std::size_t i = 0; i < sizeof v; ++i)
            out_.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
    }
    // Stores the bit pattern, not a rounded text, so the value read back is exactly the same;
    // putDouble() does likewise.
    void putFloat(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(bits);
    }
    void putDouble(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put(bits);
    }
    // One length byte, then the characters. Anything past 255 characters is cut off, as the length
    // could not hold more.
    void putString(const std::string& s) {
        const std::size_t n = std::min<std::size_t>(s.size(), 255);
        put(static_cast<uint8_t>(n));
        out_.append(s, 0, n);
    }
    void putBytes(const uint8_t* p, std::size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }
    void putGenerator(const Mt19937& g) {
        // Its state words, then its position.
        for (uint32_t w : g.words()) put(w);
        put(g.position());
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote, over bytes it does not own: they must outlive it. Every read checks
// what is left first, so pos_ never passes the end and the subtraction size - pos_ cannot wrap
// round.
class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    template <typename T>
    bool get(T& v) {
        static_assert(std::is_integral_v<T>);
        if (b_.size() - pos_ < sizeof v) return false;
        uint64_t x = 0;
        for (std::size_t i = 0; i < sizeof v; ++i)
            x |= static_cast<uint64_t>(static_cast<uint8_t>(b_[pos_ + i])) << (8 * i);
        pos_ += sizeof v;
        v = static_cast<T>(x);
        return true;
    }
    // Accepts only 0 and 1, the two values a flag is written as.
    bool getBool(bool& v) {
        uint8_t x = 0;
        if (!get(x) || x > 1) return false;
        v = x == 1;
        return true;
    }
    bool getFloat(float& f) {
        uint32_t bits = 0;
        if (!get(bits)) return false;
        std::memcpy(&f, &bits, 4);
        return true;
    }
    bool getDouble(double& d) {
        uint64_t bits = 0;
        if (!get(bits)) return false;
        std::memcpy(&d, &bits, 8);
        return true;
    }
    bool getString(std::string& s) {
        uint8_t n = 0;
        if (!get(n) || b_.size() - pos_ < n) return false;
        s.assign(b_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    bool getBytes(uint8_t* p, std::size_t n) {
        if (b_.size() - pos_ < n) return false;
        std::memcpy(p, b_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // All state words come first, then the position; setState() can still refuse them, and that
    // counts as a failed read.
    bool getGenerator(Mt19937& g) {
        Mt19937::StateWords words;
        for (uint32_t& w : words)
            if (!get(w)) return false;
        uint32_t position = 0;
        return get(position) && g.setState(words, position);
    }
    std::size_t left() const { return b_.size() - pos_; }

private:
    std::string_view b_;
    std::size_t pos_ = 0;
};

// The parts of the state a replay's start records, in the order it writes them.
constexpr std::array<StatePart, 5> kStartOrder = {StatePart::Drawing, StatePart::Tanks, StatePart::Clock,
                                                  StatePart::Objects, StatePart::Generators};

// A record is written kind by kind: its 16-bit words, then its flags, then
// the rest, each in the record's own order.
enum class FieldKind { Word, Flag, Other };
// Sorts a field by its exact type: an int16_t is a word, a bool a flag, and everything else, a
// uint16_t included, goes with the rest.
template <class T>
constexpr FieldKind kindOf() {
    if constexpr (std::is_same_v<T, int16_t>) return FieldKind::Word;
    else if constexpr (std::is_same_v<T, bool>) return FieldKind::Flag;
    else return FieldKind::Other;
}
constexpr std::array<FieldKind, 3> kRecordOrder = {FieldKind::Word, FieldKind::Flag, FieldKind::Other};

// A visitor for visitPart(): called with each field and its uses, it writes those marked as
// recorded. The uses are a template argument, so the choice is made at compile time.
struct WriteStart {
    Writer& w;
    template <unsigned U, class T>
    void operator()(Uses<U>, const T& field) {
        if constexpr ((U & kRecorded) != 0) put(field);
    }
    template <class T>
    void put(const T& v) {
        // The order of the branches matters: bool is an integral type too and must be caught
        // before the general case, and byte arrays must be caught before the loop that goes
        // element by element.
        if constexpr (std::is_same_v<T, bool>) w.put(static_cast<uint8_t>(v));
        else if constexpr (std::is_same_v<T, float>) w.putFloat(v);
        else if constexpr (std::is_integral_v<T>) w.put(v);
        else if constexpr (std::is_same_v<T, std::string>) w.putString(v);
        else if constexpr (std::is_same_v<T, Mt19937>) w.putGenerator(v);
        else if constexpr (IsByteArray<T>::value) w.putBytes(v.data(), v.size());
        else if constexpr (std::is_same_v<T, TankRecord>) {
            // Visits the tank's fields three times and writes one kind each time. Fields declared
            // as word, flag, word thus come out as word, word, flag.
            for (FieldKind kind : kRecordOrder) {
                auto ofKind = [&](auto, const auto& f) {
                    if (kindOf<std::decay_t<decltype(f)>>() == kind) put(f);
                };
                visitTankFields(ofKind, v);
            }
        } else {
            // Writes no element count: the reader goes by the size its own container already has.
            for (const auto& element : v) put(element);
        }
    }
};

// The mirror image of WriteStart; its branches must match that one's, or everything after the
// difference is read from the wrong place.
struct ReadStart {
    Reader& in;
    // Once false it stays false: later fields are skipped, so one look after the last part is
    // enough.
    bool ok = true;
    template <unsigned U, class T>
    void operator()(Uses<U>, T& field) {
        if constexpr ((U & kRecorded) != 0) get(field);
    }
    template <class T>
    void get(T& v) {
        if (!ok) return;
        if constexpr (std::is_same_v<T, bool>) ok = in.getBool(v);
        else if constexpr (std::is_same_v<T, float>) ok = in.getFloat(v);
        else if constexpr (std::is_integral_v<T>) ok = in.get(v);
        else if constexpr (std::is_same_v<T, std::string>) ok = in.getString(v);
        else if constexpr (std::is_same_v<T, Mt19937>) ok = in.getGenerator(v);
        else if constexpr (IsByteArray<T>::value) ok = in.getBytes(v.data(), v.size());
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

uint32_t crcOf(const char* data, std::size_t size) {
#if BROVA_HAVE_ZLIB
    // With a null pointer zlib returns the starting value for a new checksum.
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
    // The reader's reason goes into the message unless the file was too large, which gets words of
    // its own.
    if (safefile::readFile(path, limit, bytes, &why, &reason)) return true;
    error = why == safefile::ReadError::TooLarge ? path + " is too large to be a replay"
                                                 : "cannot open " + path + ": " + reason;
    return false;
}

}  // namespace

// Writes header, starting state, command runs, checksums and final scores, then the CRC-32.
// decodeReplay() reads in exactly this order.
std::string encodeReplay(const Replay& r) {
    Writer w;
    w.putBytes(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    w.put(kReplayVersion);
    w.putString(r.programVersion);
    w.put(r.roundsToPlay);
    w.put(r.skillLevel);
    w.put(r.timeLimitOn);
    w.put(r.detailMode);
    w.put(r.slowdownLoops);
    w.put(static_cast<uint8_t>(r.soundEffectsOn));
    w.put(static_cast<uint8_t>(r.musicOn));
    w.putString(r.worldName);
    w.put(r.worldCrc);
    w.put(r.areaCount);
    w.putDouble(r.startClock);
    WriteStart start{w};
    for (StatePart part : kStartOrder) visitPart(part, start, r.start);

    w.put(static_cast<uint32_t>(r.commands.size()));
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (std::size_t i = 0; i < r.commands.size(); ++i) {
        // The early end has no field of its own: it travels as an extra bit on the last command.
        // That makes the last command differ from its neighbours, so three equal commands c become
        // the runs (2, c) and (1, c with the bit).
        const uint32_t c = r.commands[i] | (r.endedEarly && i + 1 == r.commands.size() ? kEndedEarlyBit : 0u);
        if (!runs.empty() && runs.back().second == c)
            ++runs.back().first;
        else
            runs.emplace_back(1, c);
    }
    w.put(static_cast<uint32_t>(runs.size()));
    for (auto [length, command] : runs) {
        w.put(length);
        w.put(command);
    }
    w.put(static_cast<uint32_t>(r.checksums.size()));
    for (auto [tick, sum] : r.checksums) {
        w.put(tick);
        w.put(sum);
    }
    w.put(r.finalScores.p1Wins);
    w.put(r.finalScores.p1ObjectKills);
    w.put(r.finalScores.p2Wins);
    w.put(r.finalScores.p2ObjectKills);
    std::string& bytes = w.bytes();
    // Taken over everything written so far, the magic included, and then appended, so it does not
    // cover itself.
    const uint32_t crc = crcOf(bytes.data(), bytes.size());
    w.put(crc);
    return bytes;
}

namespace {

// Only what BROVA.CNF (as SETUP writes it) and the options screen can set:
// anything else was made by hand, and a slow-down past SETUP's highest
// would make a check of the file take hours.
bool settingsInRange(const Replay& r) {
    constexpr int kSlowdownStep = 150;
    // That is 32700, and only multiples of 150 up to it are accepted.
    constexpr int kSlowdownHighest = 218 * kSlowdownStep;
    return r.roundsToPlay >= 1 && r.roundsToPlay <= 1000 && r.skillLevel >= 1 && r.skillLevel <= 3 &&
           r.timeLimitOn >= 0 && r.timeLimitOn <= 1 && r.detailMode >= 0 && r.detailMode <= 2 &&
           r.slowdownLoops >= 0 && r.slowdownLoops <= kSlowdownHighest && r.slowdownLoops % kSlowdownStep == 0 &&
           r.areaCount >= 1 && r.areaCount <= worlddata::kMaxAreas;
}

// Checks the recorded state for values that have the right size in the file but that the game
// could not use, such as a palette part above 63 or a tread frame other than 1 and 2.
bool startInRange(const Replay& r) {
    const auto sixBits = [](const kit::Palette& p) {
        return std::all_of(p.begin(), p.end(), [](uint8_t v) { return v <= 63; });
    };
    // The clock test is written as a negated "within the day" on purpose: every comparison with
    // NaN is false, so NaN is refused too. Asking for "below 0 or at least 86400" would let it
    // through.
    if (!(r.startClock >= 0.0 && r.startClock < 86400.0) || !sixBits(r.start.drawing.hardwarePalette) ||
        !sixBits(r.start.paletteBuffer) || r.start.drawing.font.height < 1 || r.start.drawing.font.height > 8)
        return false;
    for (const TankRecord& t : r.start.tanks)
        if ((t.weapon != Nuke && t.weapon != MegaNuke) || t.treadFrame < 1 || t.treadFrame > 2 ||
            !std::isfinite(t.stallStart))
            return false;
    return true;
}

}  // namespace

// Goes from cheap to detailed: magic, CRC-32, version, header, ranges, then the lists. On failure
// `error` holds the reason and `r` may be partly filled, so the caller must not use it.
bool decodeReplay(std::string_view bytes, Replay& r, std::string& error) {
    r = Replay{};
    // Eight bytes of magic, two of version and four of CRC make 14 at least. This allows the
    // subtractions of 4 below and means the reads of magic and version cannot run short.
    if (bytes.size() < sizeof kMagic + 2 + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a BROVA replay";
        return false;
    }
    {
        Reader tail(bytes.substr(bytes.size() - 4));
        uint32_t stored = 0;
        tail.get(stored);
        if (crcOf(bytes.data(), bytes.size() - 4) != stored) {
            error = "damaged replay (its CRC-32 does not match)";
            return false;
        }
    }
    // The CRC is left out of view, so that in.left() == 0 at the end means exactly that the
    // content is used up.
    Reader in(bytes.substr(0, bytes.size() - 4));
    uint8_t skip[sizeof kMagic];
    in.getBytes(skip, sizeof skip);
    uint16_t version = 0;
    in.get(version);
    if (version != kReplayVersion) {
        error = "replay version " + std::to_string(version) + " is not supported (this program reads version " +
                std::to_string(kReplayVersion) + ")";
        return false;
    }
    bool ok = in.getString(r.programVersion) && in.get(r.roundsToPlay) && in.get(r.skillLevel) &&
              in.get(r.timeLimitOn) && in.get(r.detailMode) && in.get(r.slowdownLoops) &&
              in.getBool(r.soundEffectsOn) && in.getBool(r.musicOn) && in.getString(r.worldName) &&
              in.get(r.worldCrc) && in.get(r.areaCount) && in.getDouble(r.startClock);
    // Takes over the result so far: after a failed header the visits below read nothing.
    ReadStart start{in, ok};
    for (StatePart part : kStartOrder) visitPart(part, start, r.start);
    ok = start.ok;
    if (!ok) {
        error = "damaged replay (its header is cut short or out of range)";
        return false;
    }
    if (!settingsInRange(r)) {
        error = "damaged replay (its settings are out of range)";
        return false;
    }
    // The name only ever names a world beside the others, never a path.
    if (!kit::isPlainFileName(r.worldName)) {
        error = "damaged replay (its world name is not a plain file name)";
        return false;
    }
    if (!startInRange(r)) {
        error = "damaged replay (the state it starts from is out of range)";
        return false;
    }

    uint32_t ticks = 0;
    uint32_t runCount = 0;
    // Checks the counts before any memory is reserved for them. A run covers at least one tick, so
    // there cannot be more runs than ticks, and each takes 8 bytes that must really be there. The
    // product is formed in 64 bits, as it could overflow 32.
    if (!in.get(ticks) || !in.get(runCount) || ticks > kMaxReplayTicks || runCount > ticks ||
        static_cast<uint64_t>(runCount) * 8 > in.left()) {
        error = "damaged replay (absurd command counts)";
        return false;
    }
    r.commands.reserve(ticks);
    for (uint32_t i = 0; i < runCount; ++i) {
        uint32_t length = 0;
        uint32_t command = 0;
        if (!in.get(length) || !in.get(command) || length == 0) {
            error = "damaged replay (a command run is cut short or empty)";
            return false;
        }
        // The list never grows past `ticks`, so the subtraction cannot wrap. With 100 ticks and 90
        // commands held, a run of 11 is refused before it is inserted.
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
    // Turns the extra bit back into the flag and removes it, so that playback sees the plain
    // command.
    if (!r.commands.empty() && (r.commands.back() & kEndedEarlyBit) != 0) {
        r.endedEarly = true;
        r.commands.back() &= ~kEndedEarlyBit;
    }
    uint32_t sums = 0;
    // Having made sure of 8 bytes for each entry, the loop below need not check its reads.
    if (!in.get(sums) || sums > ticks / kChecksumInterval + 2 || static_cast<uint64_t>(sums) * 8 > in.left()) {
        error = "damaged replay (absurd checksum count)";
        return false;
    }
    uint32_t last = 0;
    for (uint32_t i = 0; i < sums; ++i) {
        uint32_t tick = 0;
        uint32_t sum = 0;
        in.get(tick);
        in.get(sum);
        // Ticks must strictly rise, since checksumAt() finds them by binary search; a tick equal
        // to the total is still allowed.
        if (tick > ticks || (i > 0 && tick <= last)) {
            error = "damaged replay (checksums out of order)";
            return false;
        }
        last = tick;
        r.checksums.emplace_back(tick, sum);
    }
    if (!in.get(r.finalScores.p1Wins) || !in.get(r.finalScores.p1ObjectKills) || !in.get(r.finalScores.p2Wins) ||
        !in.get(r.finalScores.p2ObjectKills) || in.left() != 0) {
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

// False means that the file could not be read, and `crc` is then left as it was.
bool fileCrc32(const std::string& path, uint32_t& crc) {
    std::string bytes;
    std::string error;
    // A world is at most some megabytes; the limit only keeps a special file out.
    if (!readRegularFile(path, 256u << 20, bytes, error)) return false;
    crc = crcOf(bytes.data(), bytes.size());
    return true;
}

// Must come before the first command(): it throws away any earlier recording and takes settings
// and state as they are at this moment.
void ReplayRecorder::begin(const Game& game) {
    Replay& r = replay_;
    r = Replay{};
    r.programVersion = "1.1";
    const GameSettings& s = game.settings;
    r.roundsToPlay = s.roundsToPlay;
    r.skillLevel = s.skillLevel;
    r.timeLimitOn = s.timeLimitOn;
    r.detailMode = s.detailMode;
    r.slowdownLoops = s.slowdownLoops;
    r.soundEffectsOn = s.soundEffectsOn;
    r.musicOn = s.musicOn;
    r.worldName = s.worldName;
    // A world that cannot be read does not stop the recording; its checksum is then 0.
    if (!fileCrc32(kit::resolvePath(s.worldName + ".WLD"), r.worldCrc)) r.worldCrc = 0;
    r.areaCount = s.areaCount;
    r.startClock = game.input.startClock;
    // Only the recorded fields: a replay in memory is the same as one read back.
    MatchState now;
    captureState(game, now);
    copyFields(r.start, now, kRecorded);
    // Zero makes the very first command bring a checksum with it.
    nextChecksum_ = 0;
}

// Ticks may skip ahead or come again. With three commands held, tick 5 first repeats the last one
// for ticks 3 and 4 and is then appended; a tick already held is overwritten.
void ReplayRecorder::command(uint32_t tick, uint32_t packed, uint32_t checksum) {
    if (tick >= kMaxReplayTicks) return;
    // Retraces in which nothing was read keep the command before: nothing
    // reads them on playback either.
    const uint32_t fill = replay_.commands.empty() ? 0 : replay_.commands.back();
    if (replay_.commands.size() < tick) replay_.commands.resize(tick, fill);
    if (replay_.commands.size() == tick)
        replay_.commands.push_back(packed);
    else
        replay_.commands[tick] = packed;
    if (tick >= nextChecksum_) {
        replay_.checksums.emplace_back(tick, checksum);
        // The next multiple of the interval above this tick: were the interval 16, tick 35 would
        // give 35 - 3 + 16 = 48. Rounding keeps the checksums near the multiples even when ticks
        // are skipped.
        nextChecksum_ = tick - tick % kChecksumInterval + kChecksumInterval;
    }
}

// Brings the list to exactly `ticks` commands, repeating the last one or cutting the surplus, and
// drops checksums taken after the end. The scores are taken last from the finished game.
void ReplayRecorder::finish(const Game& game, uint32_t ticks) {
    ticks = std::min(ticks, kMaxReplayTicks);
    const uint32_t fill = replay_.commands.empty() ? 0 : replay_.commands.back();
    replay_.commands.resize(ticks, fill);
    while (!replay_.checksums.empty() && replay_.checksums.back().first > ticks) replay_.checksums.pop_back();
    replay_.finalScores = game.scores;
}

void applyReplayStart(Game& game, const Replay& r) {
    GameSettings& s = game.settings;
    s.roundsToPlay = r.roundsToPlay;
    s.skillLevel = r.skillLevel;
    s.timeLimitOn = r.timeLimitOn;
    s.detailMode = r.detailMode;
    s.slowdownLoops = r.slowdownLoops;
    // Sound effects come on only if sound is running on this machine, whatever was recorded.
    s.soundEffectsOn = r.soundEffectsOn && kit::soundRunning();
    s.musicOn = r.musicOn;
    s.worldName = r.worldName;
    s.areaCount = r.areaCount;
    MatchState now;
    // The state is captured first and only its recorded fields are replaced, so that restoring it
    // leaves the others as the game has them now.
    captureState(game, now);
    copyFields(now, r.start, kRecorded);
    restoreState(game, now);
}

const std::pair<uint32_t, uint32_t>* checksumAt(const Replay& replay, uint32_t tick) {
    // A sum of 0 is the smallest possible, so the search stops at the first entry for this tick
    // whatever its checksum. The pointer returned leads into the replay and holds only while its
    // checksums are unchanged; null means none was taken at this tick.
    auto it = std::lower_bound(replay.checksums.begin(), replay.checksums.end(), std::make_pair(tick, 0u));
    if (it == replay.checksums.end() || it->first != tick) return nullptr;
    return &*it;
}

}  // namespace game
