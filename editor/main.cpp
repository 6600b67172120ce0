// MAPFORGE: draws areas, saves and loads them as level files and compiles
// them into worlds for PX_BROVA.
#include <cstdio>
#include <new>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/editor.h"
#include "kit/out_of_memory.h"
#include "kit/platform/launch.h"
#include "safefile/safefile.h"

namespace {

// What `mapforge --help` says beside the options: the editor's own keys.
std::string editorKeys() {
    return "\n"
           "Drawing (the mouse is needed):\n"
           "  left button           put the current picture at the pointer (a tank: place it,\n"
           "                        then turn it with every further click)\n"
           "  right button, Esc     the tool panel: the pictures choose the tool; NEW, LOAD,\n"
           "                        SAVE, MAKE (compile a world) and QUIT\n"
           "  Delete, middle button take away the picture under the pointer\n"
           "  Shift + drag          move the picture under the pointer; on empty canvas,\n"
           "                        select every picture the frame touches; on a selected\n"
           "                        picture, move the whole selection\n"
           "  Ctrl + drag           fill a row or block with the current picture\n"
           "  Delete (selection)    take the selected pictures away\n"
           "  Ctrl+C, Ctrl+V        copy the selection, paste it at the pointer\n"
           "  Ctrl+Z, Ctrl+Y        undo, redo (Ctrl+Shift+Z redoes too)\n"
           "  G, S                  show the grid; snap to it\n"
           "  V                     draw the canvas as the game will (kind after kind)\n"
           "  F1, ?                 the editor's keys over the canvas\n"
           "  F5                    play the area in the game; Esc there comes back\n"
           "  Ctrl+S                save to the level's own file (the first time like SAVE)\n"
           "  Ctrl+Q                quit, asking SAVE CHANGES? when there are unsaved changes\n"
           "LOAD and MAKE list the levels with their titles (arrows, PgUp, PgDn, Home, End,\n"
           "the wheel). The window title names the file, * for unsaved changes, the tool.\n"
           "Levels are LEVELS/NAME.LEV, worlds NAME.WLD; unsaved work is autosaved a minute\n"
           "after a change and offered at the next start (LOAD AUTOSAVE?: Esc keeps it for\n"
           "later). SIGTERM and SIGINT end the editor at once, the unsaved work autosaved.\n"
           "README.TXT, the players' guide, tells more.\n";
}

}  // namespace

int main(int argc, char** argv) {
    safefile::addTemporaryTargets({"*.LEV", "*.WLD"});
    const kit::platform::Options options = kit::platform::start(argc, argv, "MAPFORGE", editorKeys());
    // Running out of memory ends the program with the kit's message; inside
    // kitInit the start-up shows it as its own error.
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
        return kit::runProgram([&state] { return editor::runEditor(state); });
    } catch (const std::bad_alloc&) {
        kit::kitClose();
        kit::endOutOfMemory();
    }
}
