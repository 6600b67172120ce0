// Where the General MIDI soundfont of the music synthesizer is found.
#pragma once

#include <string>

namespace kit::platform {

// The first readable one of: `chosen` (the --soundfont option), the
// BROVA_SOUNDFONT environment variable, then the standard files in
// /usr/share/sounds/sf2 (default-GM.sf2, TimGM6mb.sf2, FluidR3_GM.sf2).
// Empty when none is there.
std::string findSoundFont(const std::string& chosen);

}  // namespace kit::platform
