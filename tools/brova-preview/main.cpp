// brova-preview: listening to the sound effects of a game directory through
// the kit's mixer, the way the game plays them (slot, voice, the effects'
// rate): each one alone, then a busy moment of battle with five at once,
// into OUTDIR/sounds.wav, with the length, the peak and the samples at the
// rails of each printed. (Pictures of the screens come from the programs'
// own --dump: scripts/docs-pictures.sh.)
//
//   brova-preview GAMEDIR OUTDIR
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/datafile_layout.h"
#include "kit/backend.h"
#include "kit/kit.h"
#include "worlddata/worlddata.h"

namespace {

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void sounds(const std::string& out) {
    static const char* files[] = {"explode.wav", "explosio.wav", "gun1.wav", "gun2.wav", "timesup.wav", "HCLICK.WAV"};
    for (int i = 0; i < 6; ++i)
        if (kit::loadSound(i + 1, files[i]) != 0) std::fprintf(stderr, "%s--%s\n", files[i], kit::kitLastErrorText().c_str());
    if (kit::loadRawSound(7, "scream2.wav", 0, 16000) != 0) std::fprintf(stderr, "scream2.wav--%s\n", kit::kitLastErrorText().c_str());
    const int rate = kit::hw::mixRate();
    std::vector<uint8_t> all;
    auto run = [&](const char* name, double seconds) {
        std::vector<uint8_t> out(static_cast<std::size_t>(seconds * rate));
        kit::hw::mixAudio(out.data(), out.size());
        int peak = 0;
        std::size_t railed = 0;
        std::size_t last = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int d = std::abs(out[i] - 128);
            peak = std::max(peak, d);
            if (out[i] == 0 || out[i] == 255) ++railed;
            if (d > 1) last = i;
        }
        std::printf("%-34s %5.2f s  peak %3d of 127  %zu samples at the rails\n", name,
                    static_cast<double>(last) / rate, peak, railed);
        all.insert(all.end(), out.begin(), out.end());
        all.insert(all.end(), static_cast<std::size_t>(rate / 4), 128);
    };
    static const char* names[] = {"explode.wav (hit)", "explosio.wav (destruction)", "gun1.wav (Nuke)",
                                  "gun2.wav (MegaNuke)", "timesup.wav", "HCLICK.WAV", "scream2.wav (16000 raw bytes)"};
    for (int slot = 1; slot <= 7; ++slot) {
        kit::playSound(slot, 2, assets::kEffectsRate, 0);
        run(names[slot - 1], slot == 2 || slot == 5 ? 2.3 : 1.6);
    }
    kit::playSound(3, 2, assets::kEffectsRate, 0);
    kit::playSound(4, 4, assets::kEffectsRate, 0);
    kit::playSound(1, 5, assets::kEffectsRate, 0);
    kit::playSound(2, 7, assets::kEffectsRate, 0);
    kit::playSound(7, 11, assets::kEffectsRate, 0);
    run("five at once (two shots, hit, blast, house)", 2.3);
    const std::string path = out + "/sounds.wav";
    std::string wav = "RIFF";
    put32(wav, static_cast<uint32_t>(36 + all.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put32(wav, 0x00010001);  // PCM, mono
    put32(wav, static_cast<uint32_t>(rate));
    put32(wav, static_cast<uint32_t>(rate));
    put32(wav, 0x00080001);  // block align 1, 8 bits
    wav += "data";
    put32(wav, static_cast<uint32_t>(all.size()));
    wav.append(reinterpret_cast<const char*>(all.data()), all.size());
    if (!worlddata::writeFileReplacing(path, wav)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brova-preview GAMEDIR OUTDIR\n");
        return 2;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    const std::string out = argv[2][0] == '/' ? argv[2] : std::string(cwd) + "/" + argv[2];
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "%s: no such game directory\n", argv[1]);
        return 1;
    }
    kit::kitInit(4, 7, 0);
    kit::initSound(0, 16, 23000, 0x220, 5, 1);
    sounds(out);
    kit::kitClose();
    return 0;
}
