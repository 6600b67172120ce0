#include "kit/platform/headless/headless_backend.h"

#include <cmath>

#include "kit/platform/soundfont.h"
#include "safefile/safefile.h"

namespace kit::platform {

void HeadlessBackend::setTitle(const std::string& title) {
    if (run_) run_->titleEvent(ticks_, title);
}

// SIGINT and SIGTERM end the program through the quit handler at the next
// wait or poll; a second one ends it at once, however busy it is.
HeadlessBackend::HeadlessBackend(const Options& options, std::unique_ptr<RunControl> run)
    : options_(options), run_(std::move(run)) {
    safefile::installStopSignals(true);
}

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::checkSignals() {
    if (safefile::stopRequested()) hw::quitRequested();
}

void HeadlessBackend::advance() {
    polls_ = 0;
    if (audioOpen_) {
        // Retrace f lasts from sample floor(f * rate / 70) to floor((f + 1) * rate / 70).
        const long long f = ticks_;
        const long long n = (f + 1) * mixRate_ / 70 - f * mixRate_ / 70;
        WavWriter* out = run_ ? run_->audioOut() : nullptr;
        // With no voice playing the mixer's output is silence: nothing to
        // mix, and only the file needs the samples.
        if (hw::voicesPlaying()) {
            mixBuffer_.resize(static_cast<std::size_t>(n));
            hw::mixAudio(mixBuffer_.data(), mixBuffer_.size());
            if (out != nullptr) out->append(mixBuffer_.data(), mixBuffer_.size());
        } else if (out != nullptr) {
            mixBuffer_.assign(static_cast<std::size_t>(n), kMixerSilence);
            out->append(mixBuffer_.data(), mixBuffer_.size());
        }
    }
    ++ticks_;
    if (run_) run_->reached(ticks_);
}

void HeadlessBackend::waitTick() {
    checkSignals();
    if (run_) run_->reached(ticks_);
    advance();
}

void HeadlessBackend::poll() {
    checkSignals();
    if (run_) run_->reached(ticks_);
    if (++polls_ >= kPollsPerTick) {
        // A retrace the kit did not wait for: it counts all the same.
        advance();
        hw::retraceDone();
    }
}

double HeadlessBackend::timeOfDay() {
    return std::fmod(options_.clock + static_cast<double>(ticks_) / 70.0, 86400.0);
}

bool HeadlessBackend::openAudio(int mixRateHz) {
    if (options_.noSoundCard) return false;
    audioOpen_ = true;
    mixRate_ = mixRateHz > 0 ? mixRateHz : 23000;
    if (run_ && run_->audioOut()) run_->audioOut()->setRate(mixRate_);
    return true;
}

void HeadlessBackend::closeAudio() {
    audioOpen_ = false;
    if (run_) run_->flush();
}

bool HeadlessBackend::midiAvailable() {
    if (midiState_ < 0) midiState_ = (!options_.noMidi && !findSoundFont(options_.soundFont).empty()) ? 1 : 0;
    return midiState_ == 1;
}

std::string HeadlessBackend::midiMissingReason() {
    if (midiAvailable()) return "";
    return options_.noMidi ? kNoMidiOption : kNoSoundFont;
}

void HeadlessBackend::midiPlay(const uint8_t*, std::size_t size) {
    if (midiAvailable() && run_) run_->midiEvent(ticks_, "play", size);
}

void HeadlessBackend::midiStop() {
    if (midiAvailable() && run_) run_->midiEvent(ticks_, "stop", 0);
}

void HeadlessBackend::shutdown() {
    audioOpen_ = false;
    if (run_) run_->flush();
}

}  // namespace kit::platform
