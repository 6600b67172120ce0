// Music through the resident MIDI driver: finding it, reading MIDI files into
// memory, play and stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/battle/game_state.h"

namespace game {

// The largest MIDI file the driver takes (a file of exactly this size loads
// without its last byte).
constexpr uint32_t kMidiFileLimit = 65536;

// Sets music.midiDriverVector (0x80..0x8A when a driver answers, else unchanged).
void detectMidiDriver(Music& music);
// Length in bytes; 0 for a missing or empty file (which is then deleted).
uint32_t midiFileSize(const std::string& name);
// Reads the file into buffer (".MID" appended to a name without a dot), sets midiStatus.
void loadMidiFile(Music& music, const std::string& name, std::vector<uint8_t>& buffer);
// Stops the tune that plays and starts the one in buffer (taken over by music).
void playMidi(Music& music, std::vector<uint8_t>&& buffer);
void stopMidi(Music& music);
std::string midiStatusText(const Music& music);

// A buffer for a file of `size` bytes in whole 16-bit words with one to
// spare; never larger than the biggest file the load accepts needs.
std::vector<uint8_t> midiBufferFor(uint32_t size);

}  // namespace game
