// MAPFORGE: draws areas, saves and loads them as level files and compiles
// them into worlds for PX_BROVA.
#include <cstdio>
#include <new>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/editor.h"
#include "kit/platform/launch.h"

int main(int argc, char** argv) {
    const kit::platform::Options options = kit::platform::start(argc, argv, "MAPFORGE");
    // Running out of memory past the kit's start-up ends the program with a
    // message instead of an abort.
    try {
        editor::EditorState state;
        // F5 starts the game that lies beside the editor, on the same backend.
#ifdef __EMSCRIPTEN__
        // In the browser the game is the page beside this one.
        if (!options.headless) state.gameCommand.push_back("px_brova");
#else
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            state.gameCommand.push_back((self.parent_path() / "px_brova").string());
            if (options.headless) {
                state.gameCommand.push_back("--headless");
                if (options.maxTicks > 0) {
                    state.gameCommand.push_back("--max-ticks");
                    state.gameCommand.push_back(std::to_string(options.maxTicks));
                }
            }
        }
#endif
        return editor::runEditor(state);
    } catch (const std::bad_alloc&) {
        kit::kitClose();
        std::fputs("MAPFORGE: out of memory\n", stderr);
        return 1;
    }
}
