// The game's music. The resident MIDI driver is the kit's synthesizer port:
// when it is there it answers on the first of the driver's interrupt numbers.
// Every operation that talks to the driver does nothing when none was found,
// so switching music on in the options without a driver stays silent.
#include "game/screens/music.h"

#include "safefile/safefile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr int16_t kFirstDriverVector = 0x80;

// The length of a file; a missing one counts as empty. An empty file is
// deleted, so that probing a missing file leaves nothing behind.
uint32_t probeLength(const std::string& name) {
    const std::string path = kit::resolvePath(name);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() != fs::file_type::regular) return 0;
    const auto size = fs::file_size(path, ec);
    if (ec) return 0;
    if (size == 0) {
        fs::remove(path, ec);
        return 0;
    }
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

bool driverPresent(const Music& music) { return music.midiDriverVector != 0; }

}  // namespace

void detectMidiDriver(Music& music) {
    if (kit::midiSynthAvailable()) music.midiDriverVector = kFirstDriverVector;
}

uint32_t midiFileSize(const std::string& name) { return probeLength(name); }

void loadMidiFile(Music& music, const std::string& name, std::vector<uint8_t>& buffer) {
    if (!driverPresent(music)) return;
    // Only the file's own name counts, not a folder it lies in.
    std::string fileName = name;
    const std::size_t base = fileName.find_last_of("/\\");
    if (fileName.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos)
        fileName += ".MID";

    const uint32_t length = probeLength(fileName);
    if (length == 0) {
        music.midiStatus = 1;
        return;
    }
    if (length > kMidiFileLimit) {
        music.midiStatus = 2;
        return;
    }
    // The driver takes at most 65535 bytes: a file of exactly 65536 bytes
    // arrives without its last one.
    const uint32_t wanted = length < kMidiFileLimit ? length : kMidiFileLimit - 1;
    buffer.resize(wanted);
    std::size_t got = 0;
    if (std::FILE* in = safefile::openForReading(kit::resolvePath(fileName))) {
        got = std::fread(buffer.data(), 1, wanted, in);
        std::fclose(in);
    }
    // The driver is handed exactly what arrived.
    buffer.resize(got);
    music.midiStatus = 0;
}

void playMidi(Music& music, std::vector<uint8_t>&& buffer) {
    if (!driverPresent(music)) return;
    // Stop first: only then may the tune that plays give up its bytes.
    kit::midiSynthStop();
    music.playingBuffer = std::move(buffer);
    kit::midiSynthPlay(music.playingBuffer.data(), music.playingBuffer.size());
}

void stopMidi(Music& music) {
    if (!driverPresent(music)) return;
    kit::midiSynthStop();
    music.playingBuffer.clear();
    music.playingBuffer.shrink_to_fit();
}

std::string midiStatusText(const Music& music) {
    switch (music.midiStatus) {
        case 0: return "NO ERROR";
        case 1: return "FILE CONTAINS NO DATA";
        case 2: return "FILE IS TOO LARGE";
        case 3: return "NO MIDI FILE PLAYING";
        default: return "UNKNOWN ERROR";
    }
}

std::vector<uint8_t> midiBufferFor(uint32_t size) {
    if (size > kMidiFileLimit) size = kMidiFileLimit;
    return std::vector<uint8_t>((size / 2 + 1) * 2, 0);
}

}  // namespace game
