// SETUP for PX_BROVA. Asks in plain words for the seven values of the game's
// configuration file "BROVA.CNF" and writes it into the current directory
// (the game directory). With --defaults it writes the defaults without asking.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "game/screens/config_defaults.h"
#include "kit/kit.h"
#include "kit/out_of_memory.h"
#include "kit/platform/command_line/command_line.h"
#include "safefile/safefile.h"
#include "tools/brova-setup/answers.h"
#include "worlddata/worlddata.h"

namespace {


constexpr const char* kConfigName = "BROVA.CNF";

// Written where the game reads it (an existing file in any case of letters
// keeps its name), beside the old file and put in its place once complete, so
// a failure never leaves a half-written configuration.
bool writeConfig(const std::string& path, const std::array<int, 7>& values, std::string& error) {
    return worlddata::writeFileReplacing(path, game::configFileText(values), &error);
}

void usage() {
    std::cout << "Usage: brova-setup [--defaults]\n"
                 "Asks for the sound, detail, time limit and slow-down settings of PX_BROVA\n"
                 "and writes them to BROVA.CNF in the game directory (the current directory),\n"
                 "or for an installed game in the player's folder ($XDG_DATA_HOME/brova,\n"
                 "by default ~/.local/share/brova).\n"
                 "  --defaults  write the default settings without asking\n"
                 "  --help      show this text\n"
                 "  --version   show the version and the licence\n";
}

}  // namespace

static int run(int argc, char** argv) {
    bool defaults = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            if (i + 1 < argc) return commandline::badArgument(argv[i + 1], true);
            break;
        } else if (arg == "--defaults") {
            defaults = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--version") {
            commandline::printVersion();
            return 0;
        } else {
            return commandline::badArgument(arg);
        }
    }

    if (!kit::fileFolders().problem.empty()) {
        commandline::error(kit::fileFolders().problem);
        return 1;
    }
    using namespace setup;
    const auto qs = questions();
    std::array<int, 7> values{};
    if (!defaults) {
        std::cout << "BROVA SETUP\n"
                     "Answer each question with a number, or press Enter to keep the value in "
                     "brackets.\n";
    }
    for (std::size_t i = 0; i < qs.size(); ++i)
        values[i] = (defaults || !qs[i].asked) ? qs[i].defaultValue : ask(qs[i], std::cin, std::cout);

    std::string error;
    const std::string path = kit::resolvePath(kConfigName, kit::FileUse::Write);
    if (!writeConfig(path, values, error)) {
        commandline::error("cannot write " + path + ": " + error);
        return 1;
    }
    std::cout << (defaults ? "" : "\n") << kConfigName << " written.\n";
    return 0;
}

int main(int argc, char** argv) {
    kit::setOutOfMemoryStyle(kit::OutOfMemoryStyle::CommandLine, argv[0]);
    // A stop signal while asking leaves no half-written file.
    safefile::installStopSignals(false);
    commandline::setProgram(argv[0]);
    safefile::removeStaleTemporaries(kit::fileFolders().player, {kConfigName});
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        kit::endOutOfMemory();
    }
}
