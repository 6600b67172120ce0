/*
 * Carries out the test options while a backend reports its clock. create() merges script events
 * and --dump requests into one list ordered by tick, and reached() walks it with next_, handing
 * input to hw and writing dumps. Log lines are written as requests arrive, and the destructor
 * finishes the files. Ticks must be reported in rising order, since next_ never goes back.
 */
#include "kit/platform/run_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/backend.h"
#include "kit/platform/png_writer.h"

namespace kit::platform {

// On failure the half-built object is destroyed on return, which also runs the destructor's
// closing work.
std::unique_ptr<RunControl> RunControl::create(const Options& options, std::string& error) {
    std::unique_ptr<RunControl> s(new RunControl());
    if (!options.script.empty()) {
        ScriptResult script = readScriptFile(options.script);
        if (!script.ok()) {
            error = script.error;
            return nullptr;
        }
        s->events_ = std::move(script.events);
    }
    for (const auto& [tick, file] : options.dumps) {
        ScriptEvent ev;
        ev.kind = ScriptEvent::Kind::Dump;
        ev.tick = tick;
        ev.file = file;
        s->events_.push_back(ev);
    }
    // Must be stable: events of one tick keep their order, and dumps, appended last, show the
    // effect of that tick's input.
    std::stable_sort(s->events_.begin(), s->events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.tick < b.tick; });
    s->maxTicks_ = options.maxTicks;
    if (!options.audioOut.empty() && !s->wav_.open(options.audioOut)) {
        error = options.audioOut + ": cannot create the audio file: " + s->wav_.error();
        return nullptr;
    }
    if (!options.midiLog.empty()) {
        // The log is in place from the start and grows as the program runs.
        if (!s->midiLog_.open(options.midiLog) || !s->midiLog_.publish()) {
            error = options.midiLog + ": cannot create the MIDI log: " + s->midiLog_.error();
            return nullptr;
        }
    }
    if (!options.titleLog.empty()) {
        if (!s->titleLog_.open(options.titleLog) || !s->titleLog_.publish()) {
            error = options.titleLog + ": cannot create the title log: " + s->titleLog_.error();
            return nullptr;
        }
    }
    return s;
}

RunControl::~RunControl() {
    flush();
    if (midiLog_.isOpen() && !midiLog_.commit()) reportMidiLogError();
    if (titleLog_.isOpen()) titleLog_.commit();
    // Events from next_ on were never applied. Dumps among them are reported, so that an absent
    // picture has an explanation; leftover input is passed over.
    for (std::size_t i = next_; i < events_.size(); ++i) {
        if (events_[i].kind == ScriptEvent::Kind::Dump)
            std::fprintf(stderr, "dump %s at tick %ld not taken: the program ended at tick %ld\n",
                         events_[i].file.c_str(), events_[i].tick, lastTick_);
    }
}

void RunControl::apply(const ScriptEvent& ev) {
    switch (ev.kind) {
    case ScriptEvent::Kind::Key:
        hw::keyEvent(ev.a, ev.down);
        break;
    case ScriptEvent::Kind::Mouse:
        hw::mouseMoveTo(ev.a, ev.b);
        break;
    case ScriptEvent::Kind::Button:
        hw::mouseButton(ev.a, ev.down);
        break;
    case ScriptEvent::Kind::PadConnect:
        hw::padConnection(ev.a, ev.down);
        break;
    case ScriptEvent::Kind::PadButton:
        hw::padButton(ev.a, ev.b, ev.down);
        break;
    case ScriptEvent::Kind::PadAxis:
        hw::padAxis(ev.a, ev.b, ev.c);
        break;
    case ScriptEvent::Kind::Wheel:
        hw::mouseWheel(ev.a);
        break;
    case ScriptEvent::Kind::Dump: {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // Composed at this moment, so it shows the state after the events applied before it. A
        // failed dump is reported and the run goes on.
        hw::composeFrame(pixels, w, h);
        std::string why;
        if (!writePng(ev.file, pixels, w, h, &why))
            std::fprintf(stderr, "dump at tick %ld: cannot write %s: %s\n", ev.tick, ev.file.c_str(),
                         why.c_str());
        break;
    }
    }
}

void RunControl::reached(long tick) {
    lastTick_ = tick;
    while (next_ < events_.size() && events_[next_].tick <= tick) apply(events_[next_++]);
    // Tested after the events, so with --max-ticks 100 a dump at tick 100 is still taken.
    if (maxTicks_ >= 0 && tick >= maxTicks_ && !ending_) stopAtLimit(tick);
}

// At tick 100 a wait of 2.5 s counts as 100 + 175 = 275, which ends a run limited to 200. Nothing
// is stored: lastTick_ and the events do not move, and each wait is judged alone. The negated test
// also turns away a NaN.
void RunControl::waitedOutside(long tick, double seconds) {
    if (maxTicks_ < 0 || ending_ || !(seconds >= 0.0)) return;
    const double reached = static_cast<double>(tick) + seconds * 70.0;
    if (reached >= static_cast<double>(maxTicks_)) stopAtLimit(static_cast<long>(reached));
}

void RunControl::stopAtLimit(long tick) {
    // Set before endProgram, so that a tick or wait reported during closing does not start the
    // ending again.
    ending_ = true;
    std::fprintf(stderr, "stopped after %ld retraces (--max-ticks)\n", tick);
    // Closing the kit finishes the recordings.
    endProgram(3);
}

void RunControl::midiEvent(long tick, const char* what, std::size_t size) {
    if (!midiLog_.isOpen()) return;
    std::string line = std::to_string(tick) + " " + what;
    // Only "play" carries a size; for other requests the argument is ignored.
    if (std::strcmp(what, "play") == 0) line += " " + std::to_string(size);
    line += "\n";
    if (!midiLog_.write(line)) reportMidiLogError();
}

void RunControl::titleEvent(long tick, const std::string& title) {
    if (!titleLog_.isOpen()) return;
    if (!titleLog_.write(std::to_string(tick) + " " + title + "\n") && !titleLogErrorShown_) {
        titleLogErrorShown_ = true;
        std::fprintf(stderr, "%s: cannot write the title log: %s\n", titleLog_.path().c_str(),
                     titleLog_.error().c_str());
    }
}

// Shared by midiEvent and the destructor, so a log that keeps failing is reported once.
void RunControl::reportMidiLogError() {
    if (midiLogErrorShown_) return;
    midiLogErrorShown_ = true;
    std::fprintf(stderr, "%s: cannot write the MIDI log: %s\n", midiLog_.path().c_str(),
                 midiLog_.error().c_str());
}

void RunControl::flush() {
    wav_.finalize();
}

}  // namespace kit::platform
