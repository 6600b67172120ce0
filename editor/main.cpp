// MAPFORGE: draws areas, saves and loads them as level files and compiles
// them into worlds for PX_BROVA.
#include "editor/editor.h"
#include "kit/platform/launch.h"

int main(int argc, char** argv) {
    kit::platform::start(argc, argv, "MAPFORGE");
    editor::EditorState state;
    return editor::runEditor(state);
}
