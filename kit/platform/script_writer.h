// Writing input scripts in the format --script reads (script.h): one event a
// line, "TICK key CODE down|up", "TICK mouse X Y", "TICK button left|right
// down|up", "TICK dump FILE", "TICK pad N ...". The lines come out in tick
// order, events of one tick in the order they were added, which is the order
// the run applies them in.
#pragma once

#include <map>
#include <string>

namespace kit::platform {

class ScriptWriter {
public:
    ScriptWriter& key(long tick, int code, bool down) {
        return line(tick, "key " + std::to_string(code) + (down ? " down" : " up"));
    }
    // Down at `tick`, up `hold` retraces later.
    ScriptWriter& tap(long tick, int code, long hold = 3) {
        return key(tick, code, true).key(tick + hold, code, false);
    }
    ScriptWriter& mouse(long tick, int x, int y) {
        return line(tick, "mouse " + std::to_string(x) + " " + std::to_string(y));
    }
    ScriptWriter& button(long tick, bool left, bool down) {
        return line(tick, std::string("button ") + (left ? "left" : "right") + (down ? " down" : " up"));
    }
    // Pointer to (x, y), then the button down for `hold` retraces.
    ScriptWriter& click(long tick, int x, int y, bool left = true, long hold = 3) {
        return mouse(tick, x, y).button(tick, left, true).button(tick + hold, left, false);
    }
    ScriptWriter& dump(long tick, const std::string& file) { return line(tick, "dump " + file); }
    // Gamepad `pad` plugged in (or out), its buttons and axes by name.
    ScriptWriter& pad(long tick, int pad, bool connected) {
        return line(tick, "pad " + std::to_string(pad) + (connected ? " connect" : " disconnect"));
    }
    ScriptWriter& padButton(long tick, int pad, const std::string& name, bool down) {
        return line(tick, "pad " + std::to_string(pad) + " button " + name + (down ? " down" : " up"));
    }
    ScriptWriter& padTap(long tick, int pad, const std::string& name, long hold = 3) {
        return padButton(tick, pad, name, true).padButton(tick + hold, pad, name, false);
    }
    ScriptWriter& padAxis(long tick, int pad, const std::string& name, int value) {
        return line(tick, "pad " + std::to_string(pad) + " axis " + name + " " + std::to_string(value));
    }
    // Any event: the words after the tick.
    ScriptWriter& line(long tick, const std::string& event) {
        lines_.emplace(tick, std::to_string(tick) + " " + event);
        return *this;
    }
    ScriptWriter& add(const ScriptWriter& more) {
        lines_.insert(more.lines_.begin(), more.lines_.end());
        return *this;
    }
    bool empty() const { return lines_.empty(); }

    // The script, every line ended with a newline; `heading` (a comment,
    // with its newline) first.
    std::string text(const std::string& heading = "") const {
        std::string t = heading;
        for (const auto& [tick, event] : lines_) t += event + "\n";
        return t;
    }

private:
    std::multimap<long, std::string> lines_;
};

}  // namespace kit::platform
