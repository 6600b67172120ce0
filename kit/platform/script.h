// Scripted input for the backends: one event per line,
//   TICK key CODE down|up
//   TICK mouse X Y
//   TICK button left|right down|up
//   TICK dump FILE.png
//   TICK pad N connect|disconnect
//   TICK pad N button NAME down|up
//   TICK pad N axis NAME VALUE
// (N the pad's slot, NAME a game controller button or axis name such as a,
// start, dpup or leftx, VALUE -32768..32767.) Blank lines and lines starting with # are ignored. TICK counts retraces
// since the program started.
#pragma once

#include <string>
#include <vector>

namespace kit::platform {

struct ScriptEvent {
    enum class Kind { Key, Mouse, Button, Wheel, Dump, PadConnect, PadButton, PadAxis };
    long tick = 0;
    Kind kind = Kind::Key;
    int a = 0;  // key: scan code; mouse: x; button: 0 left, 1 right; pad: slot
    int b = 0;  // mouse: y; pad: button or axis number, or the axis value in c
    int c = 0;  // pad axis: value
    bool down = false;  // also: pad connected
    std::string file;  // dump
};

struct ScriptResult {
    std::vector<ScriptEvent> events;  // in the order of the lines
    std::string error;                // names the offending line; empty when all is well
    bool ok() const { return error.empty(); }
};

// sourceName names the script in error messages.
ScriptResult parseScript(const std::string& text, const std::string& sourceName);
ScriptResult readScriptFile(const std::string& path);

// "TICK:FILE.png" of --dump. False for a malformed value.
bool parseDumpOption(const std::string& value, ScriptEvent& event);

}  // namespace kit::platform
