// brova-sfx: a small deterministic synthesizer for the game's sound effects.
// A recipe is a text file of settings and voices; the voices are mixed,
// cleaned of any DC offset, normalised to the requested peak and written as
// an 8-bit unsigned mono PCM WAV file in the canonical 44-byte layout.
//
//   brova-sfx RECIPE.sfx OUT.wav
//
// Recipe lines ('#' starts a comment, indentation is for the reader only):
//   rate HZ                   sample rate of the file (default 11000)
//   length SECONDS            length of the sound
//   file-bytes N              instead of length: the whole file is N bytes
//   peak FRACTION             loudest sample as a fraction of full scale (0.8)
//   squash D                  soft saturation of the whole mix before it is
//                             normalised: brings the body of the sound up
//                             towards its peak, so a sound made with headroom
//                             for the others it is mixed with still hits hard
//   seed N                    seed of the noise generators (1)
//   voice KIND                starts a voice: sine, square, saw, triangle, noise
//     at SECONDS              start time (0)
//     for SECONDS             duration (to the end of the sound)
//     gain G                  level in the mix (1)
//     pitch F [-> F2 [exp]]   frequency in Hz, swept linearly or exponentially
//                             over the voice; for noise the rate at which a new
//                             random value is drawn (default: every sample)
//     vibrato RATE DEPTH      pitch wobble: Hz, and a fraction of the pitch
//     duty D                  square wave: fraction of the period spent high
//     envelope T:L T:L ...    level breakpoints (seconds from the voice's
//                             start : level), linear in between, silent after
//                             the last one
//     lowpass|highpass|bandpass F [-> F2 [exp]] [q Q]
//                             a resonant filter, applied in the order given
//     drive D                 soft saturation
//     crush N                 keeps every Nth sample for N samples (grit)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include "assets/datafile_layout.h"
#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Sweep {
    double from = 0;
    double to = 0;
    bool exponential = false;
    bool set = false;
    double at(double t) const {  // t in 0..1
        if (!exponential || from <= 0 || to <= 0) return from + (to - from) * t;
        return from * std::pow(to / from, t);
    }
};

enum class FilterKind { Low, High, Band };
struct Filter {
    FilterKind kind = FilterKind::Low;
    Sweep cutoff;
    double q = 0.707;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct Voice {
    Wave wave = Wave::Sine;
    double start = 0;
    double duration = -1;
    double gain = 1;
    Sweep pitch;
    double vibratoRate = 0;
    double vibratoDepth = 0;
    double duty = 0.5;
    std::vector<std::pair<double, double>> envelope;
    std::vector<Filter> filters;
    double drive = 0;
    int crush = 1;
};

struct Recipe {
    int rate = assets::kEffectsRate;
    double length = 0;
    long fileBytes = -1;
    double peak = 0.8;
    double squash = 0;
    uint32_t seed = 1;
    std::vector<Voice> voices;
};

bool fail(const std::string& file, int line, const std::string& message) {
    std::cerr << file << ":" << line << ": " << message << "\n";
    return false;
}

// "F", "F -> F2" or "F -> F2 exp" from the words after a keyword.
bool readSweep(std::istringstream& in, Sweep& sweep) {
    if (!(in >> sweep.from)) return false;
    sweep.to = sweep.from;
    sweep.set = true;
    std::streampos mark = in.tellg();
    std::string word;
    if (in >> word) {
        if (word == "->") {
            if (!(in >> sweep.to)) return false;
            mark = in.tellg();
            if (in >> word && word == "exp") {
                sweep.exponential = true;
                return true;
            }
        }
        in.clear();
        in.seekg(mark);
    }
    return true;
}

bool parseRecipe(const std::string& path, Recipe& recipe) {
    // Source files are small text files; anything else is refused.
    std::string fileText;
    const bool opened = safefile::readFile(path, 16u << 20, fileText);
    std::istringstream file(fileText);
    if (!opened) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::string raw;
    int lineNo = 0;
    Voice* voice = nullptr;
    while (std::getline(file, raw)) {
        ++lineNo;
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream in(raw);
        std::string key;
        if (!(in >> key)) continue;
        bool ok = true;
        if (key == "rate") {
            ok = static_cast<bool>(in >> recipe.rate) && recipe.rate >= 1000 && recipe.rate <= 23000;
        } else if (key == "length") {
            ok = static_cast<bool>(in >> recipe.length) && recipe.length > 0;
        } else if (key == "file-bytes") {
            ok = static_cast<bool>(in >> recipe.fileBytes) && recipe.fileBytes > 45;
        } else if (key == "peak") {
            ok = static_cast<bool>(in >> recipe.peak) && recipe.peak > 0 && recipe.peak <= 1;
        } else if (key == "squash") {
            ok = static_cast<bool>(in >> recipe.squash) && recipe.squash >= 0 && recipe.squash <= 20;
        } else if (key == "seed") {
            ok = static_cast<bool>(in >> recipe.seed);
        } else if (key == "voice") {
            std::string kind;
            in >> kind;
            Voice v;
            if (kind == "sine") v.wave = Wave::Sine;
            else if (kind == "square") v.wave = Wave::Square;
            else if (kind == "saw") v.wave = Wave::Saw;
            else if (kind == "triangle") v.wave = Wave::Triangle;
            else if (kind == "noise") v.wave = Wave::Noise;
            else return fail(path, lineNo, "unknown voice kind '" + kind + "'");
            recipe.voices.push_back(v);
            voice = &recipe.voices.back();
        } else if (voice == nullptr) {
            return fail(path, lineNo, "'" + key + "' belongs to a voice");
        } else if (key == "at") {
            ok = static_cast<bool>(in >> voice->start) && voice->start >= 0;
        } else if (key == "for") {
            ok = static_cast<bool>(in >> voice->duration) && voice->duration > 0;
        } else if (key == "gain") {
            ok = static_cast<bool>(in >> voice->gain);
        } else if (key == "pitch") {
            ok = readSweep(in, voice->pitch);
        } else if (key == "vibrato") {
            ok = static_cast<bool>(in >> voice->vibratoRate >> voice->vibratoDepth);
        } else if (key == "duty") {
            ok = static_cast<bool>(in >> voice->duty) && voice->duty > 0 && voice->duty < 1;
        } else if (key == "envelope") {
            std::string point;
            while (in >> point) {
                const auto colon = point.find(':');
                if (colon == std::string::npos) return fail(path, lineNo, "envelope points are T:L");
                const double t = std::stod(point.substr(0, colon));
                const double l = std::stod(point.substr(colon + 1));
                if (!voice->envelope.empty() && t < voice->envelope.back().first)
                    return fail(path, lineNo, "envelope times must grow");
                voice->envelope.emplace_back(t, l);
            }
            ok = !voice->envelope.empty();
        } else if (key == "lowpass" || key == "highpass" || key == "bandpass") {
            Filter f;
            f.kind = key == "lowpass" ? FilterKind::Low
                     : key == "highpass" ? FilterKind::High
                                         : FilterKind::Band;
            ok = readSweep(in, f.cutoff);
            std::string word;
            if (ok && in >> word) ok = word == "q" && static_cast<bool>(in >> f.q) && f.q >= 0.5;
            voice->filters.push_back(f);
        } else if (key == "drive") {
            ok = static_cast<bool>(in >> voice->drive) && voice->drive >= 0;
        } else if (key == "crush") {
            ok = static_cast<bool>(in >> voice->crush) && voice->crush >= 1;
        } else {
            return fail(path, lineNo, "unknown setting '" + key + "'");
        }
        if (!ok) return fail(path, lineNo, "bad value for '" + key + "'");
    }
    if (recipe.length <= 0 && recipe.fileBytes < 0) return fail(path, lineNo, "no length given");
    if (recipe.voices.empty()) return fail(path, lineNo, "no voice");
    return true;
}

class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    double next() {  // -1..1
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

double envelopeAt(const Voice& v, double t) {
    if (v.envelope.empty()) return 1.0;
    if (t <= v.envelope.front().first) return v.envelope.front().second;
    for (std::size_t i = 1; i < v.envelope.size(); ++i) {
        const auto& [t1, l1] = v.envelope[i];
        const auto& [t0, l0] = v.envelope[i - 1];
        if (t <= t1) return t1 > t0 ? l0 + (l1 - l0) * (t - t0) / (t1 - t0) : l1;
    }
    return 0.0;
}

// Chamberlin state-variable filter, run four times per sample so that it
// stays stable up to the top of the band.
struct FilterState {
    double low = 0;
    double band = 0;
};

double runFilter(const Filter& f, FilterState& s, double x, double cutoff, int rate) {
    cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
    const double fc = 2.0 * std::sin(kPi * cutoff / (4.0 * rate));
    const double damp = 1.0 / f.q;
    double high = 0;
    for (int pass = 0; pass < 4; ++pass) {
        s.low += fc * s.band;
        high = x - s.low - damp * s.band;
        s.band += fc * high;
    }
    switch (f.kind) {
        case FilterKind::Low: return s.low;
        case FilterKind::High: return high;
        case FilterKind::Band: return s.band;
    }
    return s.low;
}

std::vector<double> render(const Recipe& r, std::size_t samples) {
    std::vector<double> mix(samples, 0.0);
    const double total = static_cast<double>(samples) / r.rate;
    for (std::size_t vi = 0; vi < r.voices.size(); ++vi) {
        const Voice& v = r.voices[vi];
        Noise noise(r.seed * 2654435761u + static_cast<uint32_t>(vi) * 40503u + 1u);
        const double duration = v.duration > 0 ? v.duration : std::max(0.0, total - v.start);
        const auto first = static_cast<std::size_t>(std::llround(v.start * r.rate));
        const auto count = static_cast<std::size_t>(std::llround(duration * r.rate));
        std::vector<FilterState> states(v.filters.size());
        double phase = 0;
        double held = noise.next();
        double crushed = 0;
        for (std::size_t i = 0; i < count && first + i < samples; ++i) {
            const double t = static_cast<double>(i) / r.rate;
            const double progress = duration > 0 ? t / duration : 0;
            double freq = v.pitch.set ? v.pitch.at(progress) : 0;
            if (v.vibratoRate > 0) freq *= 1.0 + v.vibratoDepth * std::sin(2 * kPi * v.vibratoRate * t);
            double x = 0;
            if (v.wave == Wave::Noise) {
                if (!v.pitch.set) {
                    x = noise.next();
                } else {
                    phase += freq / r.rate;
                    while (phase >= 1.0) {
                        phase -= 1.0;
                        held = noise.next();
                    }
                    x = held;
                }
            } else {
                phase += freq / r.rate;
                phase -= std::floor(phase);
                switch (v.wave) {
                    case Wave::Sine: x = std::sin(2 * kPi * phase); break;
                    case Wave::Square: x = phase < v.duty ? 1.0 : -1.0; break;
                    case Wave::Saw: x = 2.0 * phase - 1.0; break;
                    case Wave::Triangle: x = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
                    case Wave::Noise: break;
                }
            }
            for (std::size_t fi = 0; fi < v.filters.size(); ++fi) {
                const Filter& f = v.filters[fi];
                x = runFilter(f, states[fi], x, f.cutoff.at(progress), r.rate);
            }
            if (v.drive > 0) x = std::tanh(v.drive * x) / std::tanh(v.drive);
            if (v.crush > 1) {
                if (i % static_cast<std::size_t>(v.crush) == 0) crushed = x;
                x = crushed;
            }
            mix[first + i] += x * v.gain * envelopeAt(v, t);
        }
    }
    return mix;
}

std::vector<uint8_t> toPcm(std::vector<double> mix, const Recipe& r) {
    // Take out any DC offset so the sound sits on the 128 line.
    const double alpha = 1.0 - 2 * kPi * 25.0 / r.rate;
    double prevIn = 0;
    double prevOut = 0;
    for (double& s : mix) {
        const double out = s - prevIn + alpha * prevOut;
        prevIn = s;
        prevOut = out;
        s = out;
    }
    if (r.squash > 0) {
        double loudest = 0;
        for (double s : mix) loudest = std::max(loudest, std::fabs(s));
        if (loudest > 0 && std::isfinite(loudest)) {
            const double norm = std::tanh(r.squash);
            for (double& s : mix) s = std::tanh(r.squash * s / loudest) / norm;
        }
    }
    // Short fades at both ends keep the start and the cut-off free of clicks.
    const std::size_t fadeIn = std::min<std::size_t>(mix.size() / 4, 8);
    for (std::size_t i = 0; i < fadeIn; ++i) mix[i] *= static_cast<double>(i) / fadeIn;
    const std::size_t fadeOut = std::min<std::size_t>(mix.size() / 4, static_cast<std::size_t>(r.rate / 100));
    for (std::size_t i = 0; i < fadeOut; ++i) mix[mix.size() - 1 - i] *= static_cast<double>(i) / fadeOut;
    double loudest = 0;
    for (double s : mix) {
        if (!std::isfinite(s)) return {};
        loudest = std::max(loudest, std::fabs(s));
    }
    const double scale = loudest > 0 ? r.peak * 127.0 / loudest : 0;
    std::vector<uint8_t> pcm(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const long v = 128 + std::lround(mix[i] * scale);
        pcm[i] = static_cast<uint8_t>(std::clamp(v, 1L, 255L));
    }
    return pcm;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> wavFile(const std::vector<uint8_t>& pcm, int rate) {
    std::vector<uint8_t> b;
    const auto size = static_cast<uint32_t>(pcm.size());
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + size);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate));  // bytes per second
    put16(b, 1);                            // block align
    put16(b, 8);                            // bits per sample
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, size);
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: brova-sfx RECIPE.sfx OUT.wav\n";
        return 2;
    }
    Recipe recipe;
    if (!parseRecipe(argv[1], recipe)) return 1;
    const std::size_t samples = recipe.fileBytes > 0
                                    ? static_cast<std::size_t>(recipe.fileBytes - 44)
                                    : static_cast<std::size_t>(std::llround(recipe.length * recipe.rate));
    if (samples > 65535) {
        std::cerr << argv[1] << ": " << samples << " samples: a sound holds at most 65535\n";
        return 1;
    }
    const std::vector<uint8_t> pcm = toPcm(render(recipe, samples), recipe);
    if (pcm.size() != samples) {
        std::cerr << argv[1] << ": the voices ran out of range (check the filters)\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = wavFile(pcm, recipe.rate);
    const std::string out = argv[2];
    if (!worlddata::writeFileReplacing(
            out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
