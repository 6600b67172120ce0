// Runs another program of the game (MAPFORGE's test play starts PX_BROVA)
// and waits for its end. On the desktop it is a process started from the
// program's path; in the browser it is the program's page, shown over this
// one and sharing its player's folder.
#pragma once

#include <string>
#include <vector>

namespace kit::platform {

// `args[0]` is the program (a path on the desktop, the page's name in the
// browser). False when it cannot be started at all.
bool runProgramAndWait(const std::vector<std::string>& args);

}  // namespace kit::platform
