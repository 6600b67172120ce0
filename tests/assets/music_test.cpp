// The tunes: Standard MIDI Files the game can hold (at most 65536 bytes)
// that play between one and three minutes, every note ended.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <set>

#include "tests/assets/asset_files.h"

namespace assets_test {
namespace {

// Walks a MIDI file chunk by chunk and event by event, gathers what it finds in one struct, and
// holds each tune to limits on size, playing time, notes and channels. Running status and sounding
// notes belong to a single track, while tempo changes from all tracks go into one shared map. The
// playing time is therefore worked out only after the last track has been read. Broken structure
// ends the reading early with ok false and an error text, so the test requires ok before it looks
// at the other facts.
struct TuneFacts {
    bool ok = false;
    std::string error;
    int format = -1;
    int tracks = 0;
    int division = 0;
    double seconds = 0;
    int notes = 0;
    int hangingNotes = 0;
    std::set<int> channels;
};

// Most significant byte first. The caller must make sure that four bytes exist at that place.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Reads the chunks and events of a format 0 or 1 file and times it with
// its tempo map.
TuneFacts readTune(const std::vector<uint8_t>& f) {
    TuneFacts t;
    // The size is tested first, so the comparisons after it stay inside the file: 8 bytes of chunk
    // header and 6 of data.
    if (f.size() < 14 || std::memcmp(f.data(), "MThd", 4) != 0 || be32(f, 4) != 6) {
        t.error = "no MThd header";
        return t;
    }
    t.format = f[8] << 8 | f[9];
    const int count = f[10] << 8 | f[11];
    t.division = f[12] << 8 | f[13];
    // Microseconds per quarter note by tick. 500000, or 120 beats a minute, is the MIDI default
    // until a file sets a tempo; an event at tick 0 replaces it.
    std::map<long, uint32_t> tempos{{0, 500000}};
    long lastTick = 0;
    std::size_t pos = 14;
    for (int k = 0; k < count; ++k) {
        if (pos + 8 > f.size() || std::memcmp(&f[pos], "MTrk", 4) != 0) {
            t.error = "track " + std::to_string(k) + " has no MTrk chunk";
            return t;
        }
        // The stored length leaves out the 8 bytes of chunk header: a first track of length 20 at
        // 14 ends at 42.
        const std::size_t end = pos + 8 + be32(f, pos + 4);
        if (end > f.size()) {
            t.error = "track " + std::to_string(k) + " runs past the end";
            return t;
        }
        std::size_t i = pos + 8;
        long tick = 0;
        uint8_t status = 0;
        bool ended = false;
        // Notes now sounding, by channel and key. It starts empty for each track, so a note has to
        // be ended in the track that began it.
        std::map<int, int> on;
        while (i < end && !ended) {
            unsigned long delta = 0;
            uint8_t b = 0;
            do {
                b = f[i++];
                // Seven bits per byte, and a set top bit means more follow: 0x81 0x48 gives 1 *
                // 128 + 72 = 200 ticks.
                delta = delta << 7 | (b & 0x7F);
            } while ((b & 0x80) && i < end);
            tick += static_cast<long>(delta);
            // Running status: without the top bit this is already a data byte, so it stays unread
            // and the previous status applies again.
            if (f[i] & 0x80) status = f[i++];
            if (status == 0xFF) {
                const uint8_t type = f[i];
                const uint8_t len = f[i + 1];
                if (type == 0x51 && len == 3) tempos[tick] = f[i + 2] << 16 | f[i + 3] << 8 | f[i + 4];
                if (type == 0x2F) ended = true;
                i += 2 + len;
            } else if ((status & 0xF0) == 0x90 || (status & 0xF0) == 0x80) {
                // Channel and key in one number: key 36 on the tenth channel, stored as 9, gives 9
                // * 256 + 36 = 2340.
                const int key = (status & 0x0F) << 8 | f[i];
                // A note-on with velocity 0 is a note-off by the MIDI standard.
                const bool down = (status & 0xF0) == 0x90 && f[i + 1] > 0;
                if (down) {
                    ++on[key];
                    ++t.notes;
                    t.channels.insert((status & 0x0F) + 1);
                } else if (on[key] > 0) {
                    --on[key];
                }
                i += 2;
            } else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
                // Program change and channel pressure carry one data byte, the remaining channel
                // messages two.
                i += 1;
            } else {
                i += 2;
            }
        }
        if (!ended || i != end) {
            t.error = "track " + std::to_string(k) + " does not end with its end-of-track event";
            return t;
        }
        for (const auto& [key, n] : on) t.hangingNotes += n;
        lastTick = std::max(lastTick, tick);
        pos = end;
        ++t.tracks;
    }
    long from = 0;
    uint32_t tempo = 500000;
    for (const auto& [at, us] : tempos) {
        if (at > lastTick) break;
        // Adds the stretch before this change at the tempo in force until then: 960 ticks at 480
        // per quarter and 500000 microseconds make 1 second. The entry at tick 0 adds nothing.
        t.seconds += static_cast<double>(at - from) / t.division * tempo / 1e6;
        from = at;
        tempo = us;
    }
    // The stretch from the last tempo change to the end of the longest track.
    t.seconds += static_cast<double>(lastTick - from) / t.division * tempo / 1e6;
    t.ok = pos == f.size();
    if (!t.ok) t.error = "bytes after the last track";
    return t;
}

TEST(Tunes, AreGeneralMidiFilesOfOneToThreeMinutes) {
    for (const char* name : {"ZERO.MID", "BULLET.MID", "DISARM1.MID"}) {
        const std::vector<uint8_t> bytes = readBytes(gameFile(name));
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_LE(bytes.size(), 65535u) << name << ": the game reads at most 65535 bytes of a tune";
        const TuneFacts t = readTune(bytes);
        ASSERT_TRUE(t.ok) << name << ": " << t.error;
        EXPECT_EQ(t.format, 1) << name;
        EXPECT_GE(t.tracks, 4) << name;
        EXPECT_EQ(t.division, 480) << name;
        EXPECT_GE(t.seconds, 60.0) << name;
        EXPECT_LE(t.seconds, 180.0) << name;
        EXPECT_GE(t.notes, 500) << name;
        EXPECT_EQ(t.hangingNotes, 0) << name;
        EXPECT_TRUE(t.channels.count(10)) << name << " has drums";
    }
}

}  // namespace
}  // namespace assets_test
