/*
 * Turns the text of an input script, or the value of a --dump option, into ScriptEvent records.
 * Text is cut into lines, each line is checked by its verb, and pad lines go on to a checker of
 * their own. The small converters return false for bad input, while the line checkers return a
 * message, with "" meaning success. The first bad line ends the parse and leaves no events, so a
 * caller gets the whole script or an error.
 */
#include "kit/platform/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "kit/kit.h"
#include "safefile/safefile.h"

namespace kit::platform {
namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The whole string must be the number: "12x" fails because from_chars stops before the end, and a
// value too big for long fails through ec. from_chars takes no leading plus, so it is stepped over
// first.
bool toLong(const std::string& s, long& v) {
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') ++first;
    auto [p, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && p == last;
}

// Digits only, so "+5" and "-1", which toLong would take, are refused here. toLong still catches
// overflow.
bool toTick(const std::string& s, long& tick) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           toLong(s, tick);
}

bool toDirection(const std::string& s, bool& down) {
    const std::string l = lower(s);
    if (l == "down") {
        down = true;
        return true;
    }
    if (l == "up") {
        down = false;
        return true;
    }
    return false;
}

// Fills `ev` from the words after "pad" and returns "" or what was expected. The slot goes through
// toTick, which rules out a negative one.
std::string parsePad(const std::vector<std::string>& args, ScriptEvent& ev) {
    long pad = 0;
    if (args.size() < 2 || !toTick(args[0], pad) || pad >= kMaxPads)
        return "expected: TICK pad N connect|disconnect, TICK pad N button NAME down|up or "
               "TICK pad N axis NAME VALUE (N 0.." + std::to_string(kMaxPads - 1) + ")";
    ev.a = static_cast<int>(pad);
    const std::string what = lower(args[1]);
    if (what == "connect" || what == "disconnect") {
        if (args.size() != 2) return "expected: TICK pad N connect|disconnect";
        ev.kind = ScriptEvent::Kind::PadConnect;
        ev.down = what == "connect";
        return "";
    }
    if (what == "button") {
        // The count is tested first because the later operands index args. The button number is
        // stored in ev.b within the test, a negative one meaning an unknown name.
        if (args.size() != 4 || (ev.b = padButtonFromName(args[2])) < 0 || !toDirection(args[3], ev.down))
            return "expected: TICK pad N button NAME down|up (NAME a, b, x, y, back, start, dpup, ...)";
        ev.kind = ScriptEvent::Kind::PadButton;
        return "";
    }
    long value = 0;
    // Any word other than connect, disconnect or button ends up here, so a misspelt one gets the
    // axis message.
    if (what != "axis" || args.size() != 4 || (ev.b = padAxisFromName(args[2])) < 0 ||
        !toLong(args[3], value) || value < -32768 || value > 32767)
        return "expected: TICK pad N axis NAME VALUE (NAME leftx, lefty, rightx, righty, lefttrigger "
               "or righttrigger; VALUE -32768..32767)";
    ev.kind = ScriptEvent::Kind::PadAxis;
    // The value goes in c because b already holds the axis number.
    ev.c = static_cast<int>(value);
    return "";
}

// Reads one non-empty, non-comment line. Returns what is wrong with it, or "".
std::string parseLine(const std::string& line, ScriptEvent& ev) {
    std::istringstream in(line);
    std::string tickText, verb;
    in >> tickText >> verb;
    if (!toTick(tickText, ev.tick)) return "the line must start with a tick number";
    verb = lower(verb);
    std::vector<std::string> args;
    // Handled before the line is split into words, so a file name may contain spaces: "90 dump my
    // shot.png" gives "my shot.png", its case kept.
    if (verb == "dump") {
        std::string rest;
        std::getline(in, rest);
        rest = trim(rest);
        if (rest.empty()) return "dump needs a file name";
        ev.kind = ScriptEvent::Kind::Dump;
        ev.file = rest;
        return "";
    }
    for (std::string w; in >> w;) args.push_back(w);
    if (verb == "key") {
        long code = 0;
        // The range is checked while the code is still a long, so the narrowing to int below
        // cannot change it.
        if (args.size() != 2 || !toLong(args[0], code) || code < 0 || code > 127 ||
            !toDirection(args[1], ev.down))
            return "expected: TICK key CODE down|up (CODE 0..127)";
        ev.kind = ScriptEvent::Kind::Key;
        ev.a = static_cast<int>(code);
        return "";
    }
    if (verb == "mouse") {
        long x = 0, y = 0;
        if (args.size() != 2 || !toLong(args[0], x) || !toLong(args[1], y) || x < -32768 ||
            x > 32767 || y < -32768 || y > 32767)
            return "expected: TICK mouse X Y";
        ev.kind = ScriptEvent::Kind::Mouse;
        ev.a = static_cast<int>(x);
        ev.b = static_cast<int>(y);
        return "";
    }
    if (verb == "button") {
        // args[0] is read before the count is tested, hence the guard for a line with no words
        // after the verb.
        const std::string which = args.empty() ? "" : lower(args[0]);
        if (args.size() != 2 || (which != "left" && which != "right" && which != "middle") ||
            !toDirection(args[1], ev.down))
            return "expected: TICK button left|right|middle down|up";
        ev.kind = ScriptEvent::Kind::Button;
        // Middle becomes 2, following 0 for left and 1 for right.
        ev.a = which == "left" ? 0 : which == "right" ? 1 : 2;
        return "";
    }
    if (verb == "wheel") {
        long steps = 0;
        if (args.size() != 1 || !toLong(args[0], steps) || steps < -100 || steps > 100)
            return "expected: TICK wheel STEPS (-100..100, positive towards the user)";
        ev.kind = ScriptEvent::Kind::Wheel;
        ev.a = static_cast<int>(steps);
        return "";
    }
    if (verb == "pad") return parsePad(args, ev);
    // A line with only a tick also ends here, with an empty verb: "120" gives "unknown event ''".
    return "unknown event '" + verb + "' (key, mouse, button, wheel, pad or dump)";
}

}  // namespace

ScriptResult parseScript(const std::string& text, const std::string& sourceName) {
    ScriptResult result;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in an error is the line's place
        // in the source.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        // Tested after trimming, so an indented # also starts a comment. A # further along is an
        // ordinary part of the line.
        if (t.empty() || t[0] == '#') continue;
        // A new event for each line, so no field carries over from the line before.
        ScriptEvent ev;
        const std::string problem = parseLine(t, ev);
        if (!problem.empty()) {
            result.events.clear();
            result.error = sourceName + ":" + std::to_string(number) + ": bad script line \"" + t +
                           "\": " + problem;
            return result;
        }
        // Events keep the order of the lines; ticks are neither sorted nor checked for rising.
        result.events.push_back(ev);
    }
    return result;
}

ScriptResult readScriptFile(const std::string& path) {
    // Only a regular file of a sane size: a folder, a FIFO or a device
    // given by mistake is refused rather than waited on or read for ever.
    constexpr std::size_t kScriptLimit = 64u << 20;
    std::string text;
    std::string why;
    // A read failure comes back as a ScriptResult error like a bad line does, so callers need only
    // test ok().
    if (!safefile::readFile(path, kScriptLimit, text, nullptr, &why)) {
        ScriptResult r;
        r.error = path + ": cannot open the script: " + why;
        return r;
    }
    return parseScript(text, path);
}

// Splits at the first colon, so later ones stay in the name: "120:a:b.png" gives tick 120 and
// "a:b.png". "120:" and ":a.png" are refused, and `event` is left untouched on failure.
bool parseDumpOption(const std::string& value, ScriptEvent& event) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return false;
    long tick = 0;
    if (!toTick(value.substr(0, colon), tick) || colon + 1 >= value.size()) return false;
    // Clears whatever the caller's event held before the dump fields are set.
    event = ScriptEvent{};
    event.kind = ScriptEvent::Kind::Dump;
    event.tick = tick;
    event.file = value.substr(colon + 1);
    return true;
}

}  // namespace kit::platform
