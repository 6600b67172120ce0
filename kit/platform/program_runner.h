// Runs another program of the game in the browser (MAPFORGE's test play
// starts PX_BROVA) and waits for its end: the program's page, shown over
// this one and sharing its player's folder. (On the desktop the editor
// starts the game as a process and keeps its own window alive meanwhile.)
#pragma once

#include <string>
#include <vector>

namespace kit::platform {

// `args[0]` is the program (the page's name). False when it cannot be
// started at all.
bool runProgramAndWait(const std::vector<std::string>& args);

}  // namespace kit::platform
