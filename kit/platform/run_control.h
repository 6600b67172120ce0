// What both backends do with the command line's test options: scripted
// input applied as the retrace clock reaches each event's tick, screen
// dumps, the --audio-out file, the MIDI log and the --max-ticks limit.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/platform/launch.h"
#include "kit/platform/script.h"
#include "kit/platform/wav_writer.h"
#include "safefile/safefile.h"

namespace kit::platform {

class RunControl {
public:
    // Reads the script and opens the output files. On failure returns null
    // and sets `error` to a message naming the problem.
    static std::unique_ptr<RunControl> create(const Options& options, std::string& error);
    ~RunControl();

    // The retrace clock reached `tick`: applies every event due by then, in
    // the order of the script (--dump options after the script's events of
    // the same tick). Ends the program with status 3 at --max-ticks.
    void reached(long tick);

    // The program waited `seconds` on something outside it at `tick`:
    // --max-ticks counts that time at 70 retraces a second.
    void waitedOutside(long tick, double seconds);

    // The --audio-out file, or null.
    WavWriter* audioOut() { return wav_.isOpen() ? &wav_ : nullptr; }

    // Records a music request (--midi-log): "TICK play SIZE" or "TICK stop".
    void midiEvent(long tick, const char* what, std::size_t size);

    // Records a window title (--title-log): "TICK TITLE".
    void titleEvent(long tick, const std::string& title);

    // Brings the output files up to date; called at kitClose and at exit.
    void flush();

private:
    RunControl() = default;
    void apply(const ScriptEvent& ev);
    void reportMidiLogError();
    [[noreturn]] void stopAtLimit(long tick);

    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
    long maxTicks_ = -1;
    long lastTick_ = 0;
    bool ending_ = false;
    WavWriter wav_;
    safefile::Writer midiLog_;
    bool midiLogErrorShown_ = false;
    safefile::Writer titleLog_;
    bool titleLogErrorShown_ = false;
};

}  // namespace kit::platform
