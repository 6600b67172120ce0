// MAPFORGE: draws areas, saves and loads them as level files and compiles
// them into worlds for PX_BROVA.
#include <cstdio>
#include <new>

#include "editor/editor.h"
#include "kit/platform/launch.h"

int main(int argc, char** argv) {
    kit::platform::start(argc, argv, "MAPFORGE");
    // Running out of memory past the kit's start-up ends the program with a
    // message instead of an abort.
    try {
        editor::EditorState state;
        return editor::runEditor(state);
    } catch (const std::bad_alloc&) {
        kit::kitClose();
        std::fputs("MAPFORGE: out of memory\n", stderr);
        return 1;
    }
}
