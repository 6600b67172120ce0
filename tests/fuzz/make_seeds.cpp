// Writes the seed files of the fuzz targets that read binary formats or
// file sets: small valid files of each kind, and a few near misses, made
// here from scratch.
//   fuzz_make_seeds DIR   (writes DIR/datafile, DIR/font, DIR/sound, DIR/midi,
//                          DIR/config, DIR/script)
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/datafile_writer.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An existing file of that name is replaced. Anything that cannot be opened or written in full
// ends the whole program with status 1, so the callers check nothing.
void save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    // The null test must come first, as it keeps fwrite from being handed a null stream. With no
    // bytes to write, fwrite returns 0, which equals the size and counts as success.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// The text is written byte for byte in binary mode, so the mix of CR LF and LF line ends in the
// seeds below reaches the readers unchanged.
void save(const fs::path& dir, const std::string& name, const std::string& text) {
    save(dir, name, Bytes(text.begin(), text.end()));
}

// Low byte first, as WAV headers need it: 11000 is 0x2AF8 and becomes F8 2A. Bits above the low 16
// are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// High byte first, the order of MIDI chunk lengths, unlike put32: 36 becomes 00 00 00 24.
void put32be(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// ---------------------------------------------------------------- datafile

kit::Palette ramp() {
    // Each component stays within 0 to 63. Entry 70, for example, is 6, 18, 57.
    kit::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i % 64);
        p[3 * i + 1] = static_cast<uint8_t>((i * 3) % 64);
        p[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    return p;
}

// The left half of a row holds one value, which steps up every three rows; the right half changes
// from pixel to pixel. With w 16 and seed 1, row 0 is eight 1s, then 8 to 13, a 255 and 15.
// Products over 255 wrap to a byte.
std::vector<uint8_t> picture(int w, int h, int seed) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            // Runs of equal bytes, 255s and single bytes: every path of the coder.
            px[static_cast<std::size_t>(y * w + x)] =
                static_cast<uint8_t>(x < w / 2 ? (y / 3 + seed) : (x % 7 == 0 ? 255 : x * seed));
    return px;
}

void datafileSeeds(const fs::path& dir) {
    // Five images go in first, then five palettes. The datafile target tries indexes 0, 1, 6, the
    // last and one past it, so both kinds of packet are reached.
    std::vector<kit::DatafilePacket> shipped;
    const std::array<std::array<int, 2>, 5> sizes = {{{16, 10}, {20, 20}, {8, 4}, {3, 3}, {1, 1}}};
    for (int i = 0; i < 5; ++i) {
        const int w = sizes[static_cast<std::size_t>(i)][0];
        const int h = sizes[static_cast<std::size_t>(i)][1];
        shipped.push_back(kit::imagePacket(w, h, picture(w, h, i + 1)));
    }
    for (int i = 0; i < 5; ++i) shipped.push_back(kit::palettePacket(ramp()));
    // The password has to match the one the datafile target opens with first, or its first pass
    // would not decode these packets as they were made.
    save(dir, "TEN.DAT", kit::encodeDatafile(shipped, "PYXIE"));
    save(dir, "NOPASS.DAT", kit::encodeDatafile(shipped, ""));

    // A whole screen, as the menu picture is: long runs, as pictures have.
    std::vector<uint8_t> screen(320 * 200);
    // A 255 at every 64th pixel leaves runs of 63 equal bytes between. The value rises every 960
    // pixels, which is three rows, and ends at 66.
    for (int i = 0; i < 320 * 200; ++i)
        screen[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 64 == 0 ? 255 : i / 960);
    save(dir, "SCREEN.DAT",
         kit::encodeDatafile({kit::imagePacket(320, 200, screen), kit::palettePacket(ramp())}, "PYXIE"));
    // Types the programs never unpack, and an image larger than a layer.
    kit::DatafilePacket font{"FNT", {}, Bytes(2305, 0x18)};
    // The 2305 bytes of the font packet above are the size of a font file: 2048 of glyphs, 256
    // widths and one height.
    kit::DatafilePacket user{"USR", {}, {4, 0, 0, 0, 1, 2, 3, 4}};
    save(dir, "OTHERS.DAT",
         kit::encodeDatafile({font, user, kit::imagePacket(330, 2, picture(330, 2, 5))}, "PYXIE"));
}

// ---------------------------------------------------------------- fonts

Bytes fontFile(const kit::Font& font) {
    // The order glyphs, widths, height is the one the font target compares against, byte by byte.
    Bytes b(font.glyphs.begin(), font.glyphs.end());
    b.insert(b.end(), font.widths.begin(), font.widths.end());
    b.push_back(font.height);
    return b;
}

void fontSeeds(const fs::path& dir) {
    const kit::Font system = kit::systemFont();
    save(dir, "SYSTEM.FNT", fontFile(system));
    kit::Font narrow = system;
    // Widths run from 0 to 8, so some characters take no room at all: 9 gives 0, 17 gives 8.
    for (int c = 0; c < 256; ++c) narrow.widths[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c % 9);
    narrow.height = 6;
    save(dir, "NARROW.FNT", fontFile(narrow));
    Bytes cut = fontFile(system);
    // The cut falls inside the 2048 glyph bytes, so loading must keep the later glyphs, all widths
    // and the height of the current font.
    cut.resize(1000);
    save(dir, "CUT.FNT", cut);
}

// ---------------------------------------------------------------- sounds

Bytes wav(int channels, int bits, uint32_t rate, const Bytes& samples, uint32_t declared) {
    // The declared size goes into the header whatever the number of samples, so a file can claim
    // more than it holds. The header is 44 bytes, with the data size at offset 40, where the sound
    // target reads it.
    Bytes b = {'R', 'I', 'F', 'F'};
    // This size leaves out the first 8 bytes of the file: 44 - 8 = 36 of header, plus the data.
    put32(b, 36 + declared);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(channels));
    put32(b, rate);
    put32(b, rate * static_cast<uint32_t>(channels * bits / 8));
    put16(b, static_cast<uint32_t>(channels * bits / 8));
    put16(b, static_cast<uint32_t>(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, declared);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

void soundSeeds(const fs::path& dir) {
    Bytes pcm;
    // A square wave around 128, the silent level of unsigned 8-bit sound: five samples of 68, then
    // five of 188, four times over.
    for (int i = 0; i < 40; ++i) pcm.push_back(static_cast<uint8_t>(128 + ((i / 5) % 2 ? 60 : -60)));
    save(dir, "SHORT.WAV", wav(1, 8, 11000, pcm, static_cast<uint32_t>(pcm.size())));
    save(dir, "EMPTY.WAV", wav(1, 8, 11000, {}, 0));
    // Two channels make the sound target expect code 4, format not supported.
    save(dir, "STEREO.WAV", wav(2, 8, 11000, pcm, static_cast<uint32_t>(pcm.size())));
    save(dir, "LONGER.WAV", wav(1, 8, 22050, pcm, 60000));  // says more than it holds
}

// ---------------------------------------------------------------- tunes

Bytes track(const Bytes& events) {
    Bytes b = {'M', 'T', 'r', 'k'};
    // The length counts the events alone, without the 8 bytes of tag and length.
    put32be(b, static_cast<uint32_t>(events.size()));
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

Bytes midi(int format, const std::vector<Bytes>& tracks, uint32_t division = 96) {
    // Format and track count get only their low byte, so at most 255 tracks fit. The default
    // division of 96 ticks to a quarter note is stored as 00 60.
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0,
               static_cast<uint8_t>(tracks.size()), static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
    for (const Bytes& t : tracks) {
        const Bytes chunk = track(t);
        b.insert(b.end(), chunk.begin(), chunk.end());
    }
    return b;
}

// Delta times carry seven bits a byte, with the top bit set on all but the last: 81 40 is 1 * 128
// + 64 = 192 ticks. Note-ons with velocity 0 end a note without a new status byte.
void midiSeeds(const fs::path& dir) {
    // Tempo, program, notes with running status, a long delta, end of track.
    const Bytes melody = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                          0x00, 0xC0, 0x51,
                          0x00, 0x90, 0x3C, 0x64,
                          0x30, 0x40, 0x64,
                          0x30, 0x80, 0x3C, 0x00,
                          0x00, 0x40, 0x00,
                          0x81, 0x40, 0x90, 0x43, 0x50,
                          0x60, 0x43, 0x00,
                          0x00, 0xFF, 0x2F, 0x00};
    save(dir, "ONE.MID", midi(0, {melody}));
    // Two tracks: a text and time signature track, and drums with a
    // controller, pitch bend and a system exclusive message.
    const Bytes meta = {0x00, 0xFF, 0x03, 0x04, 'Z', 'E', 'R', 'O',
                        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                        0x00, 0xFF, 0x2F, 0x00};
    // The exclusive message's length of 5 includes the closing F7. Status bytes ending in 9
    // address the tenth channel, the usual one for percussion.
    const Bytes drums = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,
                         0x00, 0xB9, 0x07, 0x64,
                         0x00, 0xE0, 0x00, 0x50,
                         0x00, 0x99, 0x24, 0x70,
                         0x18, 0x89, 0x24, 0x00,
                         0x00, 0x99, 0x26, 0x70,
                         0x18, 0x26, 0x00,
                         0x00, 0xFF, 0x2F, 0x00};
    save(dir, "TWO.MID", midi(1, {meta, drums}));
    // A tune of three tracks, one of them empty.
    save(dir, "THREE.MID", midi(1, {meta, melody, {0x00, 0xFF, 0x2F, 0x00}}));
}

// ---------------------------------------------------------------- text files

void textSeeds(const fs::path& root) {
    const fs::path config = root / "config";
    // Seven lines, one for each value the config target compares.
    save(config, "DEFAULT.CNF", "1\r\n5\r\n7\r\n1\r\n1\r\n1\r\n1\r\n");
    save(config, "SHORT.CNF", "2\r\n5\r\n");
    // The blank fifth line still takes a place, so 250 is the seventh value; times 150 that is
    // 37500, past the 32767 the config target caps at. The eighth line lies beyond the values
    // compared.
    save(config, "ODD.CNF", "  3.5\r\n-2\r\n+7x\r\n1E2\r\n\r\n300\r\n250\r\nextra\r\n");
    save(config, "LF.CNF", "1\n5\n7\n1\n2\n0\n0\n");

    const fs::path script = root / "script";
    save(script, "ALL.script",
         "# every kind of event\r\n"
         "0 key 28 down\n"
         "3 key 28 up\n"
         "\n"
         "10 mouse 160 100\n"
         "11 button left down\n"
         "14 button LEFT up\n"
         "15 button right down\n"
         "16 button right up\n"
         "20 dump screen one.png\n"
         "   25   KEY   +57   DOWN   \n"
         "26 key 57 up\n");
    // The axis values are the two ends of the signed 16-bit range.
    save(script, "PADS.script",
         "0 pad 0 connect\n"
         "1 pad 1 CONNECT\n"
         "2 pad 0 button a down\n"
         "3 pad 0 button dpleft up\n"
         "4 pad 1 axis leftx -32768\n"
         "5 pad 1 axis righttrigger 32767\n"
         "6 pad 0 disconnect\n");
    save(script, "BAD.script", "0 key 28 down\n5 key 200 down\n");
    save(script, "EMPTY.script", "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    datafileSeeds(root / "datafile");
    fontSeeds(root / "font");
    soundSeeds(root / "sound");
    midiSeeds(root / "midi");
    // This one takes the root itself, since it fills two folders, config and script.
    textSeeds(root);
    return 0;
}
