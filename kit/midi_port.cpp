// The music synthesizer port under the game's resident MIDI driver.
#include "kit/backend.h"

namespace kit {

bool midiSynthAvailable() { return backend().midiAvailable(); }

std::string midiSynthMissingReason() { return backend().midiMissingReason(); }

void midiSynthPlay(const uint8_t* data, std::size_t size) { backend().midiPlay(data, size); }

void midiSynthStop() { backend().midiStop(); }

}  // namespace kit
