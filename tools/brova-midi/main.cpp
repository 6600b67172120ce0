// brova-midi: compiles a tune written as note lists into a Standard MIDI
// File (format 1, 480 ticks per quarter note) for any General MIDI player.
//
//   brova-midi TUNE.mml OUT.MID        compile
//   brova-midi --info TUNE.mml         print the length of every track
//
// A tune file holds, line by line ('#' starts a comment):
//   title TEXT                 the sequence name
//   tempo BPM [at BAR]         quarter notes per minute, from bar BAR (1-based)
//   time N/D                   the metre that bar lines are checked against (4/4)
//   phrase NAME ... end        a named piece of music, used as @NAME
//   track NAME channel C program P [volume V] [pan P] [reverb R] [chorus C]
//         [drums] ... end      one instrument; channel 1..16, program 1..128
//                              as the General MIDI list counts them
//
// The music language (inside phrases and tracks):
//   c d e f g a b   a note; + or # sharpens, - flattens; then an optional
//                   length (1 whole, 2, 4, 8, 16, 32, or 3, 6, 12, 24 for
//                   triplets) and dots; "^LEN" ties more length on: c4^16
//   r               a rest, with a length like a note
//   n60             a note by its MIDI key number, with a length
//   {c e g}4        notes that sound together for the given length; octave
//                   changes inside the braces end with them
//   o4 > <          set the octave (o4 c is middle C), one octave up, down
//   l8              the default length
//   v100            velocity 1..127 of the following notes
//   q7              the part of each length that sounds, in eighths (1..8)
//   x100            expression (controller 11) from here on
//   [ ... ]3        the music in brackets, three times
//   @NAME           a phrase
//   |               a bar line: it is an error when it is not at the start
//                   of a bar, which keeps the parts in step
// In a track marked "drums" the capital letters play the drum kit:
//   K kick, S snare, X side stick, P clap, H closed hat, O open hat,
//   F pedal hat, C crash, Y splash, R ride, B ride bell, T high tom,
//   M middle tom, L low tom, Q floor tom, W tambourine, N cowbell
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace {

// Compiles in two stages: readTune splits the source into settings, named phrases and tracks whose
// music stays text, then one Compiler per track walks that text and appends timed events to a
// list. Main puts the channel setup in front of each list, finds a common end, adds a conductor
// track with title, metre and tempos, and has trackChunk sort each list and turn it into
// delta-timed bytes. Source errors go through die, which ends the program; as the output is
// written last, such an error leaves the target file untouched. With --info the same work is done,
// but only the figures are printed.
constexpr int kPpq = 480;
// 1920 ticks divide evenly by 1 to 32 in powers of two and by 3, 6, 12 and 24, so those lengths
// are whole ticks: a 32nd is 60, a 24th is 80.
constexpr int kWhole = kPpq * 4;

struct Event {
    long tick = 0;
    // If two notes on the same key meet at one tick, the old note's end has to come first, or it
    // would silence the new one.
    int order = 0;  // at equal ticks: note-offs (0) before controllers (1) before note-ons (2)
    std::vector<uint8_t> bytes;
};

struct TrackDef {
    std::string name;
    int channel = 0;  // 0..15
    int program = 0;  // 0..127
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    int chorus = 0;
    bool drums = false;
    // The music as text, with line markers mixed in by readTune; it is parsed only when a Compiler
    // plays it.
    std::string body;
    int line = 0;
};

struct Tune {
    std::string title;
    std::vector<std::pair<int, double>> tempos;  // bar (1-based), bpm
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::map<std::string, std::string> phrases;
    std::vector<TrackDef> tracks;
};

// Set by main before reading starts, because die puts it in front of its messages.
std::string g_file;

[[noreturn]] void die(int line, const std::string& message) {
    std::cerr << g_file << ":" << line << ": " << message << "\n";
    std::exit(1);
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Goes through the file line by line with a small state: outside a block a line is a setting or
// opens a phrase or track, inside a block it is collected unparsed until a line that is just
// "end". Music errors therefore appear later, when a track is played, and a phrase that no track
// uses is never checked.
Tune readTune(const std::string& path) {
    // Source files are small text files; anything else is refused.
    std::string inText;
    const bool opened = safefile::readFile(path, 16u << 20, inText);
    std::istringstream in(inText);
    if (!opened) {
        std::cerr << path << ": cannot open\n";
        std::exit(1);
    }
    Tune tune;
    std::string raw;
    int lineNo = 0;
    enum class Block { None, Phrase, Track } block = Block::None;
    std::string phraseName;
    int phraseLine = 0;
    std::string body;
    TrackDef track;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Comments are cut before anything else, so they may also stand inside phrases and tracks.
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        const std::string line = trim(raw);
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (block != Block::None) {
            if (key == "end" && line == "end") {
                if (block == Block::Phrase) {
                    tune.phrases[phraseName] = body;
                } else {
                    track.body = body;
                    tune.tracks.push_back(track);
                }
                block = Block::None;
                continue;
            }
            // Keep line numbers for messages: a newline marker per source line.
            body += " \n" + std::to_string(lineNo) + "\n " + line;
            continue;
        }
        if (key == "title") {
            tune.title = trim(line.substr(5));
        } else if (key == "tempo") {
            double bpm = 0;
            int bar = 1;
            std::string at;
            if (!(words >> bpm) || bpm < 20 || bpm > 400) die(lineNo, "tempo must be 20..400");
            if (words >> at) {
                if (at != "at" || !(words >> bar) || bar < 1) die(lineNo, "tempo BPM at BAR");
            }
            // Tempo lines may come in any order, since the list is sorted by bar at the end.
            tune.tempos.emplace_back(bar, bpm);
        } else if (key == "time") {
            std::string sig;
            words >> sig;
            // One metre holds for the whole tune; if several time lines are given, the last one
            // counts.
            if (std::sscanf(sig.c_str(), "%d/%d", &tune.beatsPerBar, &tune.beatUnit) != 2 ||
                tune.beatsPerBar < 1 || (tune.beatUnit != 2 && tune.beatUnit != 4 && tune.beatUnit != 8))
                die(lineNo, "time N/D");
        } else if (key == "phrase") {
            if (!(words >> phraseName)) die(lineNo, "phrase NAME");
            if (tune.phrases.count(phraseName)) die(lineNo, "phrase defined twice");
            block = Block::Phrase;
            phraseLine = lineNo;
            // The body opens with a marker too, so messages have a line number from the first
            // character on.
            body = " \n" + std::to_string(lineNo) + "\n ";
        } else if (key == "track") {
            // Starts from the defaults, so nothing carries over from the track before.
            track = TrackDef{};
            track.line = lineNo;
            if (!(words >> track.name)) die(lineNo, "track NAME ...");
            std::string word;
            bool haveChannel = false;
            bool haveProgram = false;
            while (words >> word) {
                int value = 0;
                // The one setting without a number, so it is handled before the value is read.
                if (word == "drums") {
                    track.drums = true;
                    continue;
                }
                if (!(words >> value)) die(lineNo, "'" + word + "' needs a number");
                // Name and range are tested together: a value out of range falls through to the
                // same message as an unknown word.
                if (word == "channel" && value >= 1 && value <= 16) {
                    track.channel = value - 1;
                    haveChannel = true;
                } else if (word == "program" && value >= 1 && value <= 128) {
                    track.program = value - 1;
                    haveProgram = true;
                } else if (word == "volume" && value >= 0 && value <= 127) {
                    track.volume = value;
                } else if (word == "pan" && value >= 0 && value <= 127) {
                    track.pan = value;
                } else if (word == "reverb" && value >= 0 && value <= 127) {
                    track.reverb = value;
                } else if (word == "chorus" && value >= 0 && value <= 127) {
                    track.chorus = value;
                } else {
                    die(lineNo, "bad track setting '" + word + "'");
                }
            }
            if (!haveChannel || (!haveProgram && !track.drums)) die(lineNo, "a track needs a channel and a program");
            block = Block::Track;
            body = " \n" + std::to_string(lineNo) + "\n ";
        } else {
            die(lineNo, "unknown line '" + key + "'");
        }
    }
    if (block != Block::None) die(phraseLine ? phraseLine : lineNo, "missing 'end'");
    // Without a tempo line the tune runs at 120 from bar 1. The sort puts the changes in bar
    // order, which seconds relies on to find where each tempo ends.
    if (tune.tempos.empty()) tune.tempos.emplace_back(1, 120.0);
    std::sort(tune.tempos.begin(), tune.tempos.end());
    return tune;
}

// Doubles as the test for a drum letter: -1 means the character is something else. The letters are
// all capitals, so they do not collide with the lower-case notes and commands, which still work in
// a drum track.
int drumKey(char c) {
    switch (c) {
        case 'K': return 36;
        case 'X': return 37;
        case 'S': return 38;
        case 'P': return 39;
        case 'H': return 42;
        case 'F': return 44;
        case 'O': return 46;
        case 'L': return 45;
        case 'M': return 47;
        case 'T': return 50;
        case 'Q': return 41;
        case 'C': return 49;
        case 'Y': return 55;
        case 'R': return 51;
        case 'B': return 53;
        case 'W': return 54;
        case 'N': return 56;
        default: return -1;
    }
}

// Interprets the text directly, without a syntax tree. Position, octave, default length, velocity
// and gate are members, so a change made inside a phrase or a repeat stays in force after it; only
// a chord puts the octave back. The tune and track are held by reference and must outlive the
// object, and length and notes are meaningful once run has finished.
class Compiler {
public:
    Compiler(const Tune& tune, const TrackDef& track) : tune_(tune), track_(track) {
        // Ticks in a bar: 4/4 gives 1920, 3/4 and 6/8 both give 1440.
        barTicks_ = kWhole * tune.beatsPerBar / tune.beatUnit;
    }

    void run(std::vector<Event>& events) {
        events_ = &events;
        std::vector<std::string> stack;
        play(track_.body, stack);
    }
    long length() const { return tick_; }
    int notes() const { return notes_; }

private:
    // Refers to the text without copying it, so the string must stay alive while it is played.
    struct Cursor {
        const std::string& s;
        std::size_t i = 0;
        int line = 0;
    };

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Leaves the cursor where it is and returns the fallback when no digit follows, so callers can
    // tell a missing number from a written one by choosing a fallback outside the valid range.
    int readNumber(Cursor& c, int fallback) {
        if (c.i >= c.s.size() || !isDigit(c.s[c.i])) return fallback;
        int v = 0;
        while (c.i < c.s.size() && isDigit(c.s[c.i])) v = v * 10 + (c.s[c.i++] - '0');
        return v;
    }

    // Adds up the parts joined by '^', each with its own dots. c4^16 is 480 + 120 = 600 ticks. The
    // first part may omit its number and take the default length; after '^' a number is required.
    long readLength(Cursor& c) {
        long total = 0;
        bool first = true;
        for (;;) {
            int div = readNumber(c, first ? 0 : -1);
            if (div == -1) die(c.line, "'^' needs a length");
            long ticks = 0;
            if (div == 0) {
                ticks = defaultLength_;
            } else {
                // A length that does not divide 1920 would be rounded and slowly push the track
                // out of step, so 7 is refused.
                if (kWhole % div != 0) die(c.line, "length " + std::to_string(div) + " is not a division of the whole note");
                ticks = kWhole / div;
            }
            long add = ticks;
            while (c.i < c.s.size() && c.s[c.i] == '.') {
                // Each dot adds half of what was added before: a quarter of 480 becomes 720 with
                // one dot and 840 with two.
                add /= 2;
                ticks += add;
                ++c.i;
            }
            total += ticks;
            first = false;
            if (c.i < c.s.size() && c.s[c.i] == '^') {
                ++c.i;
                continue;
            }
            return total;
        }
    }

    int readPitch(Cursor& c, char letter, int octave) {
        static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
        // Octaves start at c, so o4 c is 5 * 12 + 0 = 60 and o4 a is 69.
        int key = (octave + 1) * 12 + base[letter - 'a'];
        while (c.i < c.s.size() && (c.s[c.i] == '+' || c.s[c.i] == '#' || c.s[c.i] == '-')) {
            key += c.s[c.i] == '-' ? -1 : 1;
            ++c.i;
        }
        // '>' and '<' are not limited themselves, so this is where an octave that has run too far
        // is caught.
        if (key < 0 || key > 127) die(c.line, "note out of range");
        return key;
    }

    void emitNote(int key, long start, long length) {
        // The gate shortens the sounding part, not the time until the next note: 480 ticks at q7
        // sound for 420. At q8 one tick is taken off, giving 479, so a repeated key is released
        // before it is struck again. The minimum of 1 keeps the end after the start.
        const long sounding = std::max<long>(1, length * gate_ / 8 - (gate_ < 8 ? 0 : 1));
        const auto ch = static_cast<uint8_t>(track_.channel);
        events_->push_back({start, 2, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                                       static_cast<uint8_t>(velocity_)}});
        // Pushed right after its note-on although other events may lie in between; trackChunk
        // sorts by time later.
        events_->push_back({start + sounding, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 64}});
        ++notes_;
    }

    // A fresh cursor for each text lets a phrase play without disturbing the caller's place in its
    // own text.
    void play(const std::string& text, std::vector<std::string>& stack) {
        Cursor c{text};
        playRange(c, stack, false);
    }

    // Plays until the end of the text, or until the ']' that closes a repeat.
    void playRange(Cursor& c, std::vector<std::string>& stack, bool inRepeat) {
        while (c.i < c.s.size()) {
            const char ch = c.s[c.i];
            if (ch == '\n') {  // line marker: "\nNUMBER\n"
                ++c.i;
                c.line = readNumber(c, c.line);
                if (c.i < c.s.size() && c.s[c.i] == '\n') ++c.i;
                continue;
            }
            if (ch == ' ' || ch == '\t' || ch == '\r') {
                ++c.i;
                continue;
            }
            if (ch == ']') {
                if (!inRepeat) die(c.line, "']' without '['");
                // The ']' is not consumed, as the repeat code that called this steps over it.
                return;
            }
            ++c.i;
            // Tested before the switch, so in a drum track a capital letter is a hit with an
            // ordinary length. In other tracks it ends as an unexpected character.
            if (track_.drums && drumKey(ch) >= 0) {
                const long len = readLength(c);
                emitNote(drumKey(ch), tick_, len);
                tick_ += len;
                continue;
            }
            switch (ch) {
                case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': {
                    const int key = readPitch(c, ch, octave_);
                    const long len = readLength(c);
                    emitNote(key, tick_, len);
                    tick_ += len;
                    break;
                }
                case 'n': {
                    const int key = readNumber(c, -1);
                    if (key < 0 || key > 127) die(c.line, "n needs a key number 0..127");
                    // The comma separates the key from the length: n60,8 is key 60 for 240 ticks,
                    // while n608 would be read as key 608 and refused.
                    if (c.i < c.s.size() && c.s[c.i] == ',') ++c.i;
                    const long len = readLength(c);
                    emitNote(key, tick_, len);
                    tick_ += len;
                    break;
                }
                case 'r': tick_ += readLength(c); break;
                case 'o': {
                    const int o = readNumber(c, -1);
                    if (o < 0 || o > 9) die(c.line, "octave 0..9");
                    octave_ = o;
                    break;
                }
                case '>': ++octave_; break;
                case '<': --octave_; break;
                case 'l': {
                    const int div = readNumber(c, -1);
                    if (div <= 0 || kWhole % div != 0) die(c.line, "bad default length");
                    // Dots work as in readLength, so "l4." makes 720 ticks the default.
                    defaultLength_ = kWhole / div;
                    long add = defaultLength_;
                    while (c.i < c.s.size() && c.s[c.i] == '.') {
                        add /= 2;
                        defaultLength_ += add;
                        ++c.i;
                    }
                    break;
                }
                case 'v': {
                    const int v = readNumber(c, -1);
                    if (v < 1 || v > 127) die(c.line, "velocity 1..127");
                    velocity_ = v;
                    break;
                }
                case 'q': {
                    const int q = readNumber(c, -1);
                    if (q < 1 || q > 8) die(c.line, "gate 1..8");
                    gate_ = q;
                    break;
                }
                case 'x': {
                    const int x = readNumber(c, -1);
                    if (x < 0 || x > 127) die(c.line, "expression 0..127");
                    // Takes effect at the current position and has order 1, so it is in place
                    // before a note that starts on the same tick.
                    events_->push_back({tick_, 1, {static_cast<uint8_t>(0xB0 | track_.channel), 11,
                                                   static_cast<uint8_t>(x)}});
                    break;
                }
                case '{': {
                    const int savedOctave = octave_;
                    // Keys are collected first because the length stands after the closing brace;
                    // all notes then share one start and time advances once. An empty chord passes
                    // like a rest. Line markers are not accepted in here, so a chord has to be
                    // written on one source line.
                    std::vector<int> keys;
                    while (c.i < c.s.size() && c.s[c.i] != '}') {
                        const char k = c.s[c.i++];
                        if (k == ' ' || k == '\t') continue;
                        if (k == '>') { ++octave_; continue; }
                        if (k == '<') { --octave_; continue; }
                        if (track_.drums && drumKey(k) >= 0) { keys.push_back(drumKey(k)); continue; }
                        if (k >= 'a' && k <= 'g') { keys.push_back(readPitch(c, k, octave_)); continue; }
                        die(c.line, std::string("'") + k + "' inside a chord");
                    }
                    if (c.i >= c.s.size()) die(c.line, "'{' without '}'");
                    ++c.i;
                    octave_ = savedOctave;
                    const long len = readLength(c);
                    for (int k : keys) emitNote(k, tick_, len);
                    tick_ += len;
                    break;
                }
                case '[': {
                    const std::size_t start = c.i;
                    const int startLine = c.line;
                    // A copy of the cursor runs ahead to the matching ']' to find the count, which
                    // stands behind the music. The depth counter steps over nested repeats, and a
                    // missing count means two passes.
                    Cursor probe = c;
                    int depth = 1;
                    while (probe.i < probe.s.size() && depth > 0) {
                        if (probe.s[probe.i] == '[') ++depth;
                        if (probe.s[probe.i] == ']') --depth;
                        ++probe.i;
                    }
                    if (depth != 0) die(c.line, "'[' without ']'");
                    const int times = readNumber(probe, 2);
                    if (times < 1) die(c.line, "a repeat plays at least once");
                    for (int t = 0; t < times; ++t) {
                        // The text is parsed again for each pass with the settings the last pass
                        // left: from octave 4, "[c >]3" plays c in octaves 4, 5 and 6.
                        c.i = start;
                        c.line = startLine;
                        playRange(c, stack, true);
                    }
                    ++c.i;  // the ']'
                    // The count was already read through the probe; this only moves past its
                    // digits.
                    readNumber(c, 2);
                    break;
                }
                case '@': {
                    std::string name;
                    while (c.i < c.s.size() && (std::isalnum(static_cast<unsigned char>(c.s[c.i])) || c.s[c.i] == '_'))
                        name += c.s[c.i++];
                    // Looked up while playing, when the whole file has been read, so a phrase may
                    // be defined after the track that uses it.
                    const auto it = tune_.phrases.find(name);
                    if (it == tune_.phrases.end()) die(c.line, "no phrase '" + name + "'");
                    // The stack holds only the phrases being played right now. Using one several
                    // times in a row is fine, but one that leads back to itself would recurse
                    // without end.
                    if (std::find(stack.begin(), stack.end(), name) != stack.end())
                        die(c.line, "phrase '" + name + "' uses itself");
                    stack.push_back(name);
                    play(it->second, stack);
                    stack.pop_back();
                    break;
                }
                case '|':
                    // In 3/4 a bar line met at tick 1560 is reported as 120 ticks into bar 2,
                    // since 1560 is 1440 + 120.
                    if (tick_ % barTicks_ != 0)
                        die(c.line, "bar line " + std::to_string(tick_ % barTicks_) + " ticks into bar " +
                                        std::to_string(tick_ / barTicks_ + 1) + " of track " + track_.name);
                    break;
                default:
                    die(c.line, std::string("unexpected '") + ch + "'");
            }
        }
        if (inRepeat) die(c.line, "'[' without ']'");
    }

    const Tune& tune_;
    const TrackDef& track_;
    std::vector<Event>* events_ = nullptr;
    long tick_ = 0;
    long barTicks_ = kWhole;
    int octave_ = 4;
    long defaultLength_ = kPpq;
    int velocity_ = 96;
    int gate_ = 7;
    int notes_ = 0;
};

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte.
// The groups are gathered lowest first and then emitted backwards: 480 is 3 * 128 + 96 and becomes
// 0x83 0x60.
void putVarLen(std::vector<uint8_t>& out, unsigned long v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = static_cast<uint8_t>(v & 0x7F);
    while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(buf[--n]);
}

// Sorts its own copy of the events, writes each as the distance from the one before, and closes
// with the end-of-track event at endTick.
std::vector<uint8_t> trackChunk(std::vector<Event> events, long endTick) {
    // The stable sort keeps events with equal tick and order as they were pushed, so the track
    // name stays first and an x command at tick 0 still follows the initial expression value and
    // overrides it.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    long last = 0;
    for (const Event& e : events) {
        putVarLen(data, static_cast<unsigned long>(e.tick - last));
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        last = e.tick;
    }
    // An event later than endTick would make the distance negative, so it is held at 0 and the
    // track ends right after that event.
    putVarLen(data, static_cast<unsigned long>(std::max(0L, endTick - last)));
    data.insert(data.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    // Taken after the end marker is added, because the chunk length has to include it; the eight
    // header bytes are not counted.
    const auto size = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<uint8_t>(size >> s));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

Event metaText(long tick, uint8_t type, const std::string& text) {
    Event e{tick, 1, {0xFF, type}};
    std::vector<uint8_t> len;
    putVarLen(len, text.size());
    e.bytes.insert(e.bytes.end(), len.begin(), len.end());
    e.bytes.insert(e.bytes.end(), text.begin(), text.end());
    return e;
}

// Adds up the time each tempo is in force, from its bar to the next change or to the end. In 4/4,
// eight bars at 120 last 16 seconds; with a change to 60 at bar 5, the two halves take 8 and 16
// seconds, together 24.
double seconds(const Tune& tune, long ticks, long barTicks) {
    double total = 0;
    for (std::size_t i = 0; i < tune.tempos.size(); ++i) {
        const long from = (tune.tempos[i].first - 1) * barTicks;
        const long to = i + 1 < tune.tempos.size() ? (tune.tempos[i + 1].first - 1) * barTicks : ticks;
        // A tempo that starts after the end gets a span of 0 instead of a negative one.
        const long span = std::clamp(std::min(to, ticks) - from, 0L, ticks);
        total += static_cast<double>(span) / kPpq * 60.0 / tune.tempos[i].second;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    bool info = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Recognised only as the first argument.
    if (!args.empty() && args[0] == "--info") {
        info = true;
        args.erase(args.begin());
    }
    if ((info && args.size() != 1) || (!info && args.size() != 2)) {
        std::cerr << "usage: brova-midi TUNE.mml OUT.MID\n       brova-midi --info TUNE.mml\n";
        return 2;
    }
    g_file = args[0];
    const Tune tune = readTune(args[0]);
    if (tune.tracks.empty()) {
        std::cerr << g_file << ": no track\n";
        return 1;
    }
    const long barTicks = kWhole * tune.beatsPerBar / tune.beatUnit;

    std::vector<std::vector<Event>> trackEvents;
    long end = 0;
    for (const TrackDef& t : tune.tracks) {
        std::vector<Event> events;
        // The setup events go in before the music. All have tick 0 and order 1, so they are sent
        // before the first note.
        events.push_back(metaText(0, 0x03, t.name));
        const auto ch = static_cast<uint8_t>(t.channel);
        // A drum track sends no program change, which is why readTune lets it omit the program.
        if (!t.drums) events.push_back({0, 1, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(t.program)}});
        events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(t.volume)}});
        events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(t.pan)}});
        events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 91, static_cast<uint8_t>(t.reverb)}});
        events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 93, static_cast<uint8_t>(t.chorus)}});
        // Expression starts at its maximum, so a track without x commands plays at the level set
        // by its volume.
        events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 11, 127}});
        Compiler compiler(tune, t);
        compiler.run(events);
        if (info)
            std::printf("%-10s %4d notes  %7.2f bars\n", t.name.c_str(), compiler.notes(),
                        static_cast<double>(compiler.length()) / barTicks);
        // The longest track decides the common end, and shorter ones are filled with silence.
        end = std::max(end, compiler.length());
        trackEvents.push_back(std::move(events));
    }
    // Every track ends at the same bar, so the tune loops cleanly.
    end = (end + barTicks - 1) / barTicks * barTicks;
    // Keeps the end from falling before the last event of a track.
    for (const auto& events : trackEvents)
        for (const Event& e : events)
            if (e.tick > end) end = e.tick;

    std::vector<Event> conductor;
    if (!tune.title.empty()) conductor.push_back(metaText(0, 0x03, tune.title));
    int denomPow = 0;
    // The file format stores the lower number of the metre as a power of two: 4 gives 2 and 8
    // gives 3.
    for (int d = tune.beatUnit; d > 1; d /= 2) ++denomPow;
    conductor.push_back({0, 1, {0xFF, 0x58, 0x04, static_cast<uint8_t>(tune.beatsPerBar),
                                static_cast<uint8_t>(denomPow), 24, 8}});
    for (const auto& [bar, bpm] : tune.tempos) {
        // Tempo is stored as microseconds per quarter note in three bytes: 120 gives 500000, the
        // bytes 07 A1 20. The lower limit of 20 set in readTune gives 3000000, which still fits.
        const auto usec = static_cast<uint32_t>(60000000.0 / bpm + 0.5);
        conductor.push_back({(bar - 1) * barTicks, 1,
                             {0xFF, 0x51, 0x03, static_cast<uint8_t>(usec >> 16),
                              static_cast<uint8_t>(usec >> 8), static_cast<uint8_t>(usec)}});
    }

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    // One more than the tracks of the tune, for the conductor, whose chunk has to come first in a
    // format 1 file.
    const auto count = static_cast<uint16_t>(trackEvents.size() + 1);
    file.push_back(static_cast<uint8_t>(count >> 8));
    file.push_back(static_cast<uint8_t>(count));
    file.push_back(static_cast<uint8_t>(kPpq >> 8));
    file.push_back(static_cast<uint8_t>(kPpq & 0xFF));
    auto chunk = trackChunk(conductor, end);
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (auto& events : trackEvents) {
        chunk = trackChunk(events, end);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    const double secs = seconds(tune, end, barTicks);
    if (info) {
        std::printf("total      %7.2f bars, %.1f seconds, %zu bytes\n", static_cast<double>(end) / barTicks,
                    secs, file.size());
        return 0;
    }
    // Checked after the --info exit, so the size of a tune that is too long can still be printed.
    if (file.size() > 65536) {
        std::cerr << g_file << ": " << file.size() << " bytes: a tune may take at most 65536\n";
        return 1;
    }
    const std::string out = args[1];
    if (!worlddata::writeFileReplacing(
            out, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
