/*
 * Turns the command line into an installed backend. start() has parseOptions() fill an Options,
 * answers --help and --version itself, checks the folders, clears stale temporaries, builds the
 * RunControl and then installs a HeadlessBackend or what openWindowBackend() returns. The window
 * backend is reached through a function pointer, taken from the program when it is linked in and
 * otherwise from a module loaded at run time. parseOptions() reports a bad option through its
 * return value and text, and start() decides to exit. The RunControl has one owner at a time and
 * is passed on to the chosen backend.
 */
#include "kit/platform/launch.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "kit/backend.h"
#include "kit/platform/command_line/command_line.h"
#include "kit/platform/headless/headless_backend.h"
#include "kit/platform/script.h"
#include "kit/platform/run_control.h"
#include "safefile/safefile.h"
#include "kit/platform/window_module.h"

// Defined when the window backend is linked into the program.
extern "C" kit::Backend* brova_open_window(const kit::platform::Options& options, kit::platform::RunControl* run,
                                           const char* title, std::string& error) __attribute__((weak));

namespace kit::platform {
namespace {

// Accepts s only when it is decimal digits from first to last and no more than max. from_chars
// takes no leading blank or plus sign, and for an unsigned type no minus either, so "-1" is
// refused instead of wrapping round. "12x" leaves p short of the end, and a number too big for the
// type shows in ec. v may hold a value over max after a false return, so use it only after true.
bool toUnsigned(const std::string& s, unsigned long long max, unsigned long long& v) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && v <= max;
}

// strtod stops at the first character it cannot use, so comparing end with the end of the string
// refuses "12s". The range is half-open: 86399.5 passes, 86400 does not. A NaN fails both
// comparisons and is refused too. v is overwritten even when the answer is false.
bool toSeconds(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && v >= 0.0 && v < 86400.0;
}

#if !defined(__EMSCRIPTEN__)
// The module next to the program, then where an install puts it, then
// wherever the dynamic linker looks.
OpenWindow loadWindowModule(std::string& error) {
    std::vector<std::string> tries;
    char self[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // On failure the two paths relative to the program are left out and the bare module name is
    // still tried.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        // Keeps the slash: /usr/games/x becomes /usr/games/, ready for a name to be appended.
        dir.erase(dir.find_last_of('/') + 1);
        tries.push_back(dir + kWindowModule);
        // Installed: the programs in games/, the module in lib/games/brova/.
        tries.push_back(dir + "../lib/games/brova/" + kWindowModule);
    }
    tries.emplace_back(kWindowModule);
    // The reason given is that of the first module found: a module that is
    // there but cannot be opened (a missing symbol) says more than the
    // places where there was none.
    std::string foundButRefused;
    for (const std::string& path : tries) {
        // RTLD_NOW resolves the module's functions here, so a missing one makes dlopen fail with a
        // reason instead of stopping the program later. The handle stays open after success,
        // because the entry point returned below lies inside the module.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (module == nullptr) {
            error = dlerror();
            // A bare name is left out of this test: dlopen searches the linker's places for it,
            // while access would look in the current directory.
            if (foundButRefused.empty() && path.find('/') != std::string::npos && access(path.c_str(), F_OK) == 0)
                foundButRefused = error;
            continue;
        }
        if (void* entry = dlsym(module, kOpenWindowSymbol)) return reinterpret_cast<OpenWindow>(entry);
        error = dlerror();
    }
    // Without such a module, error keeps the text of the last failed try.
    if (!foundButRefused.empty()) error = foundButRefused;
    return nullptr;
}
#endif

}  // namespace

// Returns null with no distinction between a missing entry point and an opener that failed; the
// caller has just the text in error to tell them apart. Either way run has been given up by the
// caller.
std::unique_ptr<Backend> openWindowBackend(const Options& options, std::unique_ptr<RunControl> run,
                                           const std::string& title, std::string& error) {
    // The symbol is weak, so its address is null when no window backend is linked in, and the
    // linker does not complain. That makes this comparison with nullptr meaningful.
    OpenWindow open = &brova_open_window;
#if !defined(__EMSCRIPTEN__)
    if (open == nullptr) open = loadWindowModule(error);
#endif
    if (open == nullptr) return nullptr;
    // A unique_ptr cannot cross the extern "C" interface, so ownership of the RunControl leaves
    // here as a raw pointer and the backend's comes back as one. The title's characters are lent
    // for the call.
    return std::unique_ptr<Backend>(open(options, run.release(), title.c_str(), error));
}

// The literals after the second programName are joined at compile time into one. An option added
// to parseOptions() needs its lines here as well; the exit statuses at the end are those used by
// start() and by RunControl's tick limit.
std::string usage(const std::string& programName) {
    return "Usage: " + programName + " [OPTION]...\n"
           "Without options " + programName + " runs in a window (F11 switches to full screen).\n"
           "\n"
           "Window:\n"
           "  --fullscreen          start in full screen\n"
           "  --square-pixels       show 320x200 with square pixels instead of 4:3\n"
           "  --integer-scale       scale by whole multiples only (with black borders)\n"
           "  --renderer software|gpu\n"
           "                        scale the picture on the processor, or upload it and let\n"
           "                        the graphics card scale it (default: the graphics card\n"
           "                        when there is one)\n"
           "  --soundfont FILE      General MIDI soundfont for the music (also BROVA_SOUNDFONT;\n"
           "                        default: the first of default-GM.sf2, TimGM6mb.sf2,\n"
           "                        FluidR3_GM.sf2 in /usr/share/sounds/sf2)\n"
           "  --music-volume N      level of the music, 0 to 100 (default 85)\n"
           "  --effects-volume N    level of the sound effects, 0 to 100 (default 70);\n"
           "                        either wins over the level kept in BROVA.KEY for this run\n"
           "\n"
           "Testing (these work with the window too):\n"
           "  --headless            no window and no devices; the retrace clock is virtual\n"
           "                        (each retrace waited for is 1/70 s, and 100 input reads\n"
           "                        without a wait are one retrace); the text screen goes to\n"
           "                        standard output\n"
           "  --script FILE         input events, one a line: 'TICK key CODE down|up',\n"
           "                        'TICK mouse X Y', 'TICK button left|right|middle down|up',\n"
           "                        'TICK wheel STEPS' (positive towards the user),\n"
           "                        'TICK pad N connect|disconnect', 'TICK pad N button NAME\n"
           "                        down|up', 'TICK pad N axis NAME VALUE' (N the pad's slot,\n"
           "                        NAME a game controller name such as a, start, dpup, leftx),\n"
           "                        'TICK dump FILE.png'; TICK counts retraces from the start,\n"
           "                        CODE is a keyboard scan code 0..127; blank lines and lines\n"
           "                        starting with # are ignored\n"
           "  --dump TICK:FILE.png  save the screen as the player sees it at that retrace\n"
           "                        (may be given several times)\n"
           "  --audio-out FILE.wav  write the sound effects as mixed (8-bit mono)\n"
           "  --midi-log FILE       write a line for every music play and stop request\n"
           "  --title-log FILE      write a line for every window title the program sets\n"
           "  --max-ticks N         end with exit status 3 when still running after N retraces\n"
           "  --clock SECONDS       time of day at the start, headless (default 43200 = noon)\n"
           "  --seed N              seed the random generator with N instead of the time\n"
           "  --no-mouse            behave as if no mouse were present\n"
           "  --no-sound-card       behave as if no sound card were present\n"
           "  --no-midi             behave as if no MIDI driver were loaded\n"
           "  --help                show this text and exit\n"
           "  --version             show the version and the licence and exit\n"
           "\n"
           "Exit status: 0 normal end, 1 start-up failure, 2 bad option or script,\n"
           "3 --max-ticks reached.\n";
}

// Goes through argv once and stops at the first bad option, leaving in o what was read before it.
// A repeated option overwrites its earlier value, except --dump, which adds to a list. --help does
// not end the loop, so "--help --bogus" is still an error.
bool parseOptions(int argc, char** argv, Options& o, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first '=' only, so --dump=10:a=b.png keeps "10:a=b.png" whole as its
            // value.
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // Takes the text after '=' or else the next argument, stepping i past it so that the loop
        // does not read it as an option. The next argument is taken whatever it looks like:
        // "--script --headless" names a file called --headless.
        auto takeValue = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Refuses "--no-mouse=0", which would otherwise switch on what it seems to switch off.
        auto flag = [&](bool& target) {
            if (hasValue) {
                error = "option " + arg + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        std::string v;
        if (arg == "--") {
            // The end of the options; the programs take no other arguments.
            if (i + 1 < argc) {
                error = commandline::badArgumentMessage(argv[i + 1], true);
                return false;
            }
            break;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            if (!flag(o.version)) return false;
        } else if (arg == "--headless") {
            if (!flag(o.headless)) return false;
        } else if (arg == "--no-mouse") {
            if (!flag(o.noMouse)) return false;
        } else if (arg == "--no-sound-card") {
            if (!flag(o.noSoundCard)) return false;
        } else if (arg == "--no-midi") {
            if (!flag(o.noMidi)) return false;
        } else if (arg == "--square-pixels") {
            if (!flag(o.squarePixels)) return false;
        } else if (arg == "--integer-scale") {
            if (!flag(o.integerScale)) return false;
        } else if (arg == "--fullscreen") {
            // The local flag serves just to refuse a value; the option is stored inverted, as
            // windowed.
            bool full = false;
            if (!flag(full)) return false;
            o.windowed = false;
        } else if (arg == "--script") {
            if (!takeValue(o.script)) return false;
        } else if (arg == "--audio-out") {
            if (!takeValue(o.audioOut)) return false;
        } else if (arg == "--midi-log") {
            if (!takeValue(o.midiLog)) return false;
        } else if (arg == "--title-log") {
            if (!takeValue(o.titleLog)) return false;
        } else if (arg == "--renderer") {
            if (!takeValue(v)) return false;
            if (v == "software") {
                o.renderer = RendererChoice::Software;
            } else if (v == "gpu") {
                o.renderer = RendererChoice::Gpu;
            } else {
                error = "--renderer " + v + ": expected software or gpu";
                return false;
            }
        } else if (arg == "--soundfont") {
            if (!takeValue(o.soundFont)) return false;
        } else if (arg == "--dump") {
            if (!takeValue(v)) return false;
            ScriptEvent ev;
            if (!parseDumpOption(v, ev)) {
                error = "--dump " + v + ": expected TICK:FILE.png";
                return false;
            }
            // RunControl::create() turns each pair back into a dump event and sorts it in among
            // the script's events.
            o.dumps.emplace_back(ev.tick, ev.file);
        } else if (arg == "--max-ticks") {
            unsigned long long n = 0;
            if (!takeValue(v)) return false;
            // The bound is 2147483647, which fits a long even where that has 32 bits. A minus sign
            // is refused, so -1 stays free to mean no limit, while 0 is a real limit that the
            // first tick reported reaches.
            if (!toUnsigned(v, 0x7FFFFFFFull, n)) {
                error = "--max-ticks " + v + ": expected a number of retraces";
                return false;
            }
            o.maxTicks = static_cast<long>(n);
        } else if (arg == "--seed") {
            unsigned long long n = 0;
            if (!takeValue(v)) return false;
            if (!toUnsigned(v, 0xFFFFFFFFull, n)) {
                error = "--seed " + v + ": expected a number 0..4294967295";
                return false;
            }
            // Kept apart from the number so that --seed 0 counts as a seed given. The bound above
            // lets start() narrow the value to 32 bits without loss.
            o.haveSeed = true;
            o.seed = static_cast<unsigned long>(n);
        } else if (arg == "--music-volume" || arg == "--effects-volume") {
            unsigned long long n = 0;
            if (!takeValue(v)) return false;
            // 0 is a level like the others; -1, the default, marks an option that was not given.
            if (!toUnsigned(v, 100, n)) {
                error = arg + " " + v + ": expected a level 0..100";
                return false;
            }
            (arg == "--music-volume" ? o.musicVolume : o.effectsVolume) = static_cast<int>(n);
        } else if (arg == "--clock") {
            if (!takeValue(v)) return false;
            if (!toSeconds(v, o.clock)) {
                error = "--clock " + v + ": expected seconds since midnight, 0 to 86399";
                return false;
            }
        } else {
            // Uses argv[i] and not arg, which may have been cut at '=', so the message can show
            // what was typed.
            error = commandline::badArgumentMessage(argv[i]);
            return false;
        }
    }
    return true;
}

// Returns only when a backend is installed; the other ways out end the process. The order matters:
// the texts for --help and --version need neither usable folders nor output files, so they come
// first.
Options start(int argc, char** argv, const std::string& programName, const std::string& programUsage) {
    Options options;
    bool help = false;
    std::string error;
    // Set before parsing, since the help text below asks for the program's name again.
    commandline::setProgram(argc > 0 ? argv[0] : nullptr);
    if (!parseOptions(argc, argv, options, help, error)) std::exit(commandline::badUsage(error));
    if (help) {
        std::fputs(usage(commandline::program()).c_str(), stdout);
        std::fputs(programUsage.c_str(), stdout);
        std::exit(0);
    }
    if (options.version) {
        commandline::printVersion();
        std::exit(0);
    }
    // Must come before the folders are used for cleaning and for resolving paths.
    if (!fileFolders().problem.empty()) {
        commandline::error(fileFolders().problem);
        std::exit(1);
    }
    // Temporaries of an earlier run that was killed while writing: only in
    // the folders this program writes to (never the current directory of
    // an installed program, which is anybody's), only of the names it writes.
    safefile::removeStaleTemporaries(fileFolders().player, safefile::temporaryTargets());
    safefile::removeStaleTemporaries(resolvePath("LEVELS", FileUse::Write), safefile::temporaryTargets());
    // Reads the script and opens the output files before any backend exists, so a bad script ends
    // the program with status 2 without a window appearing.
    std::unique_ptr<RunControl> run = RunControl::create(options, error);
    if (!run) {
        commandline::error(error);
        std::exit(2);
    }
    if (options.haveSeed) hw::setRandomSeed(static_cast<uint32_t>(options.seed));
    // Passed on even when neither option was given; -1 then says so.
    hw::setVolumesFromCommandLine(options.musicVolume, options.effectsVolume);
    if (options.headless) {
        setBackend(std::make_unique<HeadlessBackend>(options, std::move(run)));
    } else {
        std::unique_ptr<Backend> b = openWindowBackend(options, std::move(run), programName, error);
        if (!b) {
            commandline::error("cannot open a window: " + error + " (--headless runs without one)");
            std::exit(1);
        }
        setBackend(std::move(b));
    }
    return options;
}

}  // namespace kit::platform
