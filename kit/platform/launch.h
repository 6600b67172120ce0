// Command-line options shared by both programs, and the choice of backend.
//
//   --headless            no window and no devices: virtual clock, scripted input
//   --script FILE         input events for the headless backend
//   --dump TICK:FILE.png  screen dump at a retrace (repeatable)
//   --audio-out FILE.wav  the sound mixer's output
//   --max-ticks N         exit with status 3 after N retraces
//   --clock SECONDS       time of day at start (headless; default 43200)
//   --seed N              random seed instead of the time of day
//   --no-mouse, --no-sound-card, --no-midi
//   --midi-log FILE       a line for every music play and stop request
//   --title-log FILE      a line for every window title
//   --fullscreen, --square-pixels, --integer-scale, --renderer software|gpu,
//   --soundfont FILE (window)
//   --music-volume N, --effects-volume N   output levels 0..100
//   --help
//
// Without options the program runs in a real SDL window. usage() is the full
// description.
#pragma once

#include <string>
#include <vector>

namespace kit::platform {

// How the window shows the frame: through a GPU renderer, or scaled on the
// processor straight into the window (chosen by the renderer found).
enum class RendererChoice { Automatic, Software, Gpu };

struct Options {
    bool headless = false;
    std::string script;
    std::vector<std::pair<long, std::string>> dumps;  // tick, file
    std::string audioOut;
    long maxTicks = -1;
    double clock = 43200.0;
    bool haveSeed = false;
    unsigned long seed = 0;
    bool noMouse = false;
    bool noSoundCard = false;
    bool noMidi = false;
    bool windowed = true;     // SDL: start in a window (F11 toggles fullscreen)
    bool squarePixels = false;
    bool integerScale = false;
    RendererChoice renderer = RendererChoice::Automatic;
    std::string soundFont;    // a soundfont to use instead of the standard ones
    std::string midiLog;      // records the music requests
    std::string titleLog;     // records the window titles
    int musicVolume = -1;     // 0..100, -1 when not given
    int effectsVolume = -1;
    bool version = false;     // --version: say the version and end
};

// Parses argv. On --help prints the usage and on --version the version, and
// exits 0; on a bad option prints a message and exits 2. Installs the chosen backend. programName titles the
// window and the --help text; programUsage follows the kit's own text in
// --help (the program's own options, taken out of argv before this call).
Options start(int argc, char** argv, const std::string& programName,
              const std::string& programUsage = "");

// Reads the options without acting on them. Returns false with `error` set
// for a bad option; `help` tells whether --help was given.
bool parseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);

// The usage text (for --help and the README).
std::string usage(const std::string& programName);

}  // namespace kit::platform
