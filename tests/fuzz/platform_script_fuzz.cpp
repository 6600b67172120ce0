// Input scripts on arbitrary bytes: a script is either accepted with every
// event within its limits, or refused with a message that names the line
// and no events; an accepted script written out again reads back the same.
// The --dump option's value reads by the same rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/kit.h"
#include "kit/platform/script.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kit::platform::ScriptEvent;

// Feeds a script through parseScript twice, with lineOf turning the accepted events back into text
// between the two passes and same comparing the two lists pair by pair. The range checks come
// before lineOf, which relies on them. A refused script leaves no events, so the second pass then
// runs on empty text, which must parse without error. The same bytes are also tried through a file
// and as a dump option. A new event kind needs a case in lineOf, in same and in the range switch.
std::string lineOf(const ScriptEvent& ev) {
    const std::string tick = std::to_string(ev.tick);
    switch (ev.kind) {
        case ScriptEvent::Kind::Key:
            return tick + " key " + std::to_string(ev.a) + (ev.down ? " down" : " up");
        case ScriptEvent::Kind::Mouse:
            return tick + " mouse " + std::to_string(ev.a) + " " + std::to_string(ev.b);
        case ScriptEvent::Kind::Button:
            return tick + " button " + (ev.a == 0 ? "left" : ev.a == 1 ? "right" : "middle") +
                   (ev.down ? " down" : " up");
        case ScriptEvent::Kind::Wheel:
            return tick + " wheel " + std::to_string(ev.a);
        case ScriptEvent::Kind::Dump:
            return tick + " dump " + ev.file;
        case ScriptEvent::Kind::PadConnect:
            return tick + " pad " + std::to_string(ev.a) + (ev.down ? " connect" : " disconnect");
        case ScriptEvent::Kind::PadButton:
            return tick + " pad " + std::to_string(ev.a) + " button " + kit::padButtonName(ev.b) +
                   (ev.down ? " down" : " up");
        case ScriptEvent::Kind::PadAxis:
            return tick + " pad " + std::to_string(ev.a) + " axis " + kit::padAxisName(ev.b) + " " +
                   std::to_string(ev.c);
    }
    return "";
}

// Compares just the fields that lineOf writes for the kind. A difference in the fields left out is
// not a failure, since the text has no place for them.
bool same(const ScriptEvent& a, const ScriptEvent& b) {
    if (a.kind != b.kind || a.tick != b.tick) return false;
    switch (a.kind) {
        case ScriptEvent::Kind::Key: return a.a == b.a && a.down == b.down;
        case ScriptEvent::Kind::Mouse: return a.a == b.a && a.b == b.b;
        case ScriptEvent::Kind::Button: return a.a == b.a && a.down == b.down;
        case ScriptEvent::Kind::Wheel: return a.a == b.a;
        case ScriptEvent::Kind::Dump: return a.file == b.file;
        case ScriptEvent::Kind::PadConnect: return a.a == b.a && a.down == b.down;
        case ScriptEvent::Kind::PadButton: return a.a == b.a && a.b == b.b && a.down == b.down;
        case ScriptEvent::Kind::PadAxis: return a.a == b.a && a.b == b.b && a.c == b.c;
    }
    // A kind without a case differs even from itself, so the round trip fails instead of passing
    // unchecked.
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kit::platform::ScriptResult result = kit::platform::parseScript(text, "in.script");

    // Starts at 1 because text without a newline is still one line: "a\nb" gives 2. The count
    // bounds the reported line number and, at no more than one event a line, the number of events.
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (!result.ok()) {
        fuzz::require(result.events.empty());
        fuzz::require(result.error.rfind("in.script:", 0) == 0);
        // The prefix "in.script:" is 10 characters long, so the number starts right after it.
        // stoul stops at the colon that follows: "in.script:3: bad" gives 3.
        const std::size_t number = std::stoul(result.error.substr(10));
        fuzz::require(number >= 1 && number <= lines);
        fuzz::require(result.error.find(": bad script line \"") != std::string::npos);
    } else {
        fuzz::require(result.events.size() <= lines);
    }

    std::string written;
    for (const ScriptEvent& ev : result.events) {
        fuzz::require(ev.tick >= 0);
        switch (ev.kind) {
            case ScriptEvent::Kind::Key: fuzz::require(ev.a >= 0 && ev.a <= 127); break;
            case ScriptEvent::Kind::Mouse:
                fuzz::require(ev.a >= -32768 && ev.a <= 32767 && ev.b >= -32768 && ev.b <= 32767);
                break;
            // Without the upper limit a button 3 would be written as "middle" by lineOf, hiding
            // the value that was out of range.
            case ScriptEvent::Kind::Button: fuzz::require(ev.a >= 0 && ev.a <= 2); break;
            case ScriptEvent::Kind::Wheel: fuzz::require(ev.a >= -100 && ev.a <= 100); break;
            case ScriptEvent::Kind::Dump: fuzz::require(!ev.file.empty()); break;
            case ScriptEvent::Kind::PadConnect: fuzz::require(ev.a >= 0 && ev.a < kit::kMaxPads); break;
            case ScriptEvent::Kind::PadButton:
                fuzz::require(ev.a >= 0 && ev.a < kit::kMaxPads && ev.b >= 0 && ev.b < kit::kPadButtonCount);
                break;
            case ScriptEvent::Kind::PadAxis:
                fuzz::require(ev.a >= 0 && ev.a < kit::kMaxPads && ev.b >= 0 && ev.b < kit::kPadAxisCount &&
                              ev.c >= -32768 && ev.c <= 32767);
                break;
        }
        written += lineOf(ev) + "\r\n";
    }
    const kit::platform::ScriptResult again = kit::platform::parseScript(written, "again");
    fuzz::require(again.ok() && again.events.size() == result.events.size());
    for (std::size_t i = 0; i < again.events.size(); ++i) {
        fuzz::require(same(again.events[i], result.events[i]));
    }

    // The file reader gives what the text gives.
    const std::string path = fuzz::scratch().file("in.script");
    fuzz::writeFile(path, text);
    const kit::platform::ScriptResult fromFile = kit::platform::readScriptFile(path);
    // Acceptance and the number of events are compared here, not the messages or the events'
    // fields.
    fuzz::require(fromFile.ok() == result.ok() && fromFile.events.size() == result.events.size());

    ScriptEvent dump;
    if (kit::platform::parseDumpOption(text, dump)) {
        fuzz::require(dump.kind == ScriptEvent::Kind::Dump && dump.tick >= 0 && !dump.file.empty());
        // The name runs from the first colon to the end, later colons included: "5:a:b" must give
        // "a:b".
        fuzz::require(dump.file == text.substr(text.find(':') + 1));
    }
    return 0;
}
