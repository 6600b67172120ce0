#include "kit/platform/run_control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/backend.h"
#include "kit/platform/png_writer.h"

namespace kit::platform {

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
    std::stable_sort(s->events_.begin(), s->events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.tick < b.tick; });
    s->maxTicks_ = options.maxTicks;
    if (!options.audioOut.empty() && !s->wav_.open(options.audioOut)) {
        error = options.audioOut + ": cannot create the audio file";
        return nullptr;
    }
    if (!options.midiLog.empty()) {
        s->midiLog_ = std::fopen(options.midiLog.c_str(), "w");
        if (s->midiLog_ == nullptr) {
            error = options.midiLog + ": cannot create the MIDI log";
            return nullptr;
        }
    }
    return s;
}

RunControl::~RunControl() {
    flush();
    if (midiLog_ != nullptr) std::fclose(midiLog_);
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
    case ScriptEvent::Kind::Wheel:
        hw::mouseWheel(ev.a);
        break;
    case ScriptEvent::Kind::Dump: {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        hw::composeFrame(pixels, w, h);
        if (!writePng(ev.file, pixels, w, h))
            std::fprintf(stderr, "dump at tick %ld: cannot write %s\n", ev.tick, ev.file.c_str());
        break;
    }
    }
}

void RunControl::reached(long tick) {
    lastTick_ = tick;
    while (next_ < events_.size() && events_[next_].tick <= tick) apply(events_[next_++]);
    if (maxTicks_ >= 0 && tick >= maxTicks_ && !ending_) {
        ending_ = true;
        std::fprintf(stderr, "stopped after %ld retraces (--max-ticks)\n", tick);
        kitClose();
        flush();
        std::exit(3);
    }
}

void RunControl::midiEvent(long tick, const char* what, std::size_t size) {
    if (midiLog_ == nullptr) return;
    if (std::strcmp(what, "play") == 0)
        std::fprintf(midiLog_, "%ld %s %zu\n", tick, what, size);
    else
        std::fprintf(midiLog_, "%ld %s\n", tick, what);
    std::fflush(midiLog_);
}

void RunControl::flush() {
    wav_.finalize();
    if (midiLog_ != nullptr) std::fflush(midiLog_);
}

}  // namespace kit::platform
