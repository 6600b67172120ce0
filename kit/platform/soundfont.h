// Where the General MIDI soundfont of the music synthesizer is found.
#pragma once

#include <string>

namespace kit::platform {

// The first readable one of: `chosen` (the --soundfont option), the
// BROVA_SOUNDFONT environment variable, then the standard files in
// /usr/share/sounds/sf2 (default-GM.sf2, TimGM6mb.sf2, FluidR3_GM.sf2).
// Empty when none is there.
std::string findSoundFont(const std::string& chosen);

// The lines that say why there is no music, shared by the backends.
inline constexpr const char* kNoMidiOption = "Music is off for this run (--no-midi)";
inline constexpr const char* kNoSoundFont =
    "No soundfont found: apt-get install fluid-soundfont-gm, or --soundfont FILE";

}  // namespace kit::platform
