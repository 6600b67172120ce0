// brova-preview: draws what the players will see, from the data files of a
// game directory, with the kit's drawing operations, and saves each screen
// as an RGB PNG file (enlarged `scale` times).
//
//   brova-preview GAMEDIR OUTDIR [SCALE]
//
// Writes menu, logoff, help, options, credits, sheet, entering, result,
// standings, editor and battle-1 .. battle-N (one per area of BROVA.WLD),
// and sounds.wav: every sound effect played through the kit's mixer the way
// the game plays it (slot, voice, 11000 Hz), one after the other, then a
// busy moment of battle with five of them at once. The levels are printed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/kit.h"
#include "safefile/safefile.h"
#include "tools/brova-pack/png_io.h"
#include "worlddata/worlddata.h"

namespace {

std::string g_out;
int g_scale = 2;
kit::Palette g_palette{};

bool save(const std::string& name, int layer = 0) {
    const uint8_t* px = kit::layerPixels(layer);
    const int w = kit::kScreenWidth * g_scale;
    const int h = kit::kScreenHeight * g_scale;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t i = px[(y / g_scale) * kit::kScreenWidth + x / g_scale];
            for (int k = 0; k < 3; ++k) {
                const int v = g_palette[i * 3 + k];
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + k] = static_cast<uint8_t>(v * 4 + v / 16);
            }
        }
    const std::string path = g_out + "/" + name + ".png";
    if (!pngio::writeRgbPng(path, w, h, rgb)) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return false;
    }
    return true;
}

void usePalette(int packet) {
    kit::unpackPalette(packet, g_palette);
    kit::setPalette(g_palette);
}

uint8_t look(int r, int g, int b) { return kit::nearestPaletteColour(g_palette, r, g, b); }

void font(const char* name) {
    if (kit::loadFont(name) != 0) std::fprintf(stderr, "cannot load %s\n", name);
}

void button(int layer, int x, int y, const std::string& text) {
    const int x2 = x + 8 * static_cast<int>(text.size()) + 15;
    kit::fillBox(layer, x, y, x2, y + 15, 28);
    kit::drawLine(layer, x, y, x, y + 14, 29);
    kit::drawLine(layer, x, y, x2 - 1, y, 29);
    kit::drawLine(layer, x + 1, y + 15, x2, y + 15, 27);
    kit::drawLine(layer, x2, y + 1, x2, y + 15, 27);
    kit::printText(layer, text, x + 8, y + 4, 31);
}

// The sprites as the game cuts them.
struct Sprites {
    kit::SpriteBuffer tank[2][4][2];  // player, facing, frame
    kit::SpriteBuffer explosion[4];
    kit::SpriteBuffer shot[2];
    kit::SpriteBuffer water[2];
    kit::SpriteBuffer trees{892}, wall{446}, house{446}, eraser{446};
    Sprites() {
        for (auto& p : tank)
            for (auto& f : p)
                for (auto& b : f) b = kit::SpriteBuffer(446);
        for (auto& b : explosion) b = kit::SpriteBuffer(446);
        for (auto& b : shot) b = kit::SpriteBuffer(446);
        for (auto& b : water) b = kit::SpriteBuffer(446);
    }
};

void cut(Sprites& s) {
    static const int rowOfFacing[4] = {3, 1, 2, 0};  // facing 0 up is the fourth row
    for (int p = 0; p < 2; ++p)
        for (int f = 0; f < 4; ++f)
            for (int fr = 0; fr < 2; ++fr) {
                const int x = p * 60 + fr * 20;
                const int y = rowOfFacing[f] * 20;
                kit::getSprite(3, x, y, x + 19, y + 19, s.tank[p][f][fr]);
            }
    for (int i = 0; i < 4; ++i) kit::getSprite(3, i * 20, 80, i * 20 + 19, 99, s.explosion[i]);
    kit::getSprite(3, 120, 80, 139, 99, s.shot[0]);
    kit::getSprite(3, 100, 80, 119, 99, s.shot[1]);
    kit::getSprite(3, 120, 0, 139, 19, s.water[0]);
    kit::getSprite(3, 140, 0, 159, 19, s.water[1]);
    kit::getSprite(3, 120, 20, 162, 39, s.trees);
    kit::getSprite(3, 120, 40, 139, 59, s.wall);
    kit::getSprite(3, 120, 60, 139, 79, s.house);
    kit::getSprite(3, 160, 0, 179, 19, s.eraser);
}

struct Area {
    std::string title;
    worlddata::AreaObjects objects;
    worlddata::StartPosition t1, t2;
};

std::vector<Area> readWorld(const std::string& path) {
    std::vector<Area> areas;
    const int count = worlddata::readAreaCount(path);
    for (int n = 1; n <= count; ++n) {
        std::FILE* f = safefile::openForReading(path);
        if (!f) break;
        worlddata::LineSource src(f);
        Area a;
        if (worlddata::seekArea(src, n)) {
            src.next(a.title);
            worlddata::readLevelBody(src, a.objects, a.t1, a.t2);
            areas.push_back(a);
        }
        std::fclose(f);
    }
    return areas;
}

void drawObjects(int layer, const Sprites& s, const Area& a) {
    using worlddata::ObjectKind;
    const kit::SpriteBuffer* pictures[4] = {&s.trees, &s.wall, &s.house, &s.water[0]};
    for (ObjectKind k : worlddata::kAllKinds) {
        const auto& t = a.objects[k];
        for (int i = 0; i < t.count; ++i)
            kit::putSprite(layer, t.positions[i].x, t.positions[i].y, *pictures[static_cast<int>(k)]);
    }
}

void hud(int damage1, int damage2, const char* status2, int time, int n1, int m1, int n2, int m2) {
    kit::drawLine(3, 0, 181, 320, 181, 0);
    font("F6x6A.FNT");
    kit::printText(3, "TIME", kit::kCentreX, 183, 86);
    kit::printText(3, "PLAYER 1", 1, 183, 86);
    kit::printText(3, "PLAYER 2", 272, 183, 86);
    font("F6x6.FNT");
    kit::printText(3, "Nuke MegaNuke", 70, 183, 86);
    kit::printText(3, "Nuke MegaNuke", 200, 183, 86);
    const uint8_t white = look(63, 63, 63);
    auto bar = [](int d) {
        int b = static_cast<int>(std::lround(d / 4.0));
        return b > 25 ? 25 : b;
    };
    kit::fillBox(3, 8, 188, 50, 199, white);
    kit::drawBox(3, 9, 189, 36, 199, 0);
    kit::fillBox(3, 10, 190, 10 + bar(damage1), 198, 30);
    kit::printText(3, "DAMAGE", 11, 192, 86);
    kit::fillBox(3, 283, 188, 319, 199, white);
    if (status2[0] != 0) {
        kit::printText(3, status2, 286, 191, 86);
    } else {
        kit::drawBox(3, 284, 189, 311, 199, 0);
        kit::fillBox(3, 285, 190, 285 + bar(damage2), 198, 30);
        kit::printText(3, "DAMAGE", 286, 192, 0);
    }
    kit::fillBox(3, 145, 192, 175, 199, 30);
    kit::printText(3, std::to_string(time), kit::kCentreX, 194, 5);
    kit::fillBox(3, 70, 190, 120, 199, 30);
    kit::printText(3, std::to_string(n1), 71, 193, 5);
    kit::printText(3, std::to_string(m1), 108, 193, 5);
    kit::fillBox(3, 200, 190, 250, 199, 30);
    kit::printText(3, std::to_string(n2), 201, 193, 5);
    kit::printText(3, std::to_string(m2), 238, 193, 5);
}

void battle(const Sprites& s, const Area& a, int number, bool lively) {
    kit::clearLayer(3);
    kit::floodFill(3, 1, 1, look(63, 63, 63));
    kit::setTransparentPut();
    drawObjects(3, s, a);
    kit::setSolidPut();
    const int f1 = a.t1.facing & 3;
    const int f2 = a.t2.facing & 3;
    kit::putSprite(3, a.t1.x, a.t1.y, s.tank[0][f1][0]);
    kit::putSprite(3, a.t2.x, a.t2.y, s.tank[1][f2][1]);
    if (lively) {
        // A shot on its way, and a tree group burning.
        kit::putSprite(3, a.t1.x + 45, a.t1.y, s.shot[0]);
        kit::putSprite(3, a.t2.x - 60, a.t2.y, s.shot[1]);
        const auto& trees = a.objects[worlddata::ObjectKind::Trees];
        if (trees.count > 0) {
            kit::setTransparentPut();
            kit::putSprite(3, trees.positions[0].x + 23, trees.positions[0].y, s.explosion[2]);
            kit::putSprite(3, trees.positions[0].x + 12, trees.positions[0].y, s.explosion[2]);
            kit::setSolidPut();
        }
    }
    hud(lively ? 37 : 0, 0, lively ? "STALLED" : "", 412, 4987, 96, 4990, 99);
    kit::copyLayer(3, 0);
    save("battle-" + std::to_string(number));
}

void editor(const Sprites& s, const Area& a) {
    kit::clearLayer(1);
    kit::floodFill(1, 1, 1, kit::nearestColour(63, 63, 63));
    kit::setSolidPut();
    drawObjects(1, s, a);
    kit::putSprite(1, a.t1.x, a.t1.y, s.tank[0][a.t1.facing & 3][0]);
    kit::putSprite(1, a.t2.x, a.t2.y, s.tank[1][a.t2.facing & 3][1]);
    font("F6x6A.FNT");
    const uint8_t label = look(30, 30, 30);
    kit::printText(1, "Bricks", 125, 183, label);
    kit::printText(1, "Gas Plants", 170, 183, label);
    kit::printText(1, "Waters", 237, 183, label);
    kit::printText(1, "Houses", 280, 183, label);
    kit::printText(1, "BROVA Level Editor", 2, 183, label);
    kit::fillBox(1, 0, 190, 319, 199, look(45, 45, 45));
    kit::printText(1, "X 152", 1, 192, look(63, 0, 0));
    kit::printText(1, "Y 96", 50, 192, look(63, 0, 0));
    const uint8_t count = look(30, 10, 63);
    using worlddata::ObjectKind;
    kit::printText(1, std::to_string(a.objects[ObjectKind::Walls].count), 141, 192, count);
    kit::printText(1, std::to_string(a.objects[ObjectKind::Trees].count), 195, 192, count);
    kit::printText(1, std::to_string(a.objects[ObjectKind::Water].count), 252, 192, count);
    kit::printText(1, std::to_string(a.objects[ObjectKind::Houses].count), 295, 192, count);
    kit::copyLayer(1, 0);
    save("editor");
    // The tool panel.
    kit::clearLayer(2);
    kit::putSprite(2, 162, 90, s.wall);
    kit::putSprite(2, 160, 111, s.trees);
    kit::putSprite(2, 141, 90, s.water[0]);
    kit::putSprite(2, 141, 111, s.house);
    kit::putSprite(2, 120, 90, s.tank[0][0][0]);
    kit::putSprite(2, 120, 111, s.tank[1][0][0]);
    font("HITECH.FNT");
    button(2, 250, 73, "NEW ");
    button(2, 250, 90, "LOAD");
    button(2, 250, 107, "SAVE");
    button(2, 250, 124, "MAKE");
    button(2, 250, 141, "QUIT");
    kit::copyLayer(2, 0);
    save("editor-panel");
    // A text entry.
    kit::clearLayer(3);
    kit::drawBox(3, 50, 70, 270, 150, look(30, 30, 30));
    kit::fillBox(3, 51, 71, 269, 149, look(0, 0, 40));
    kit::printText(3, "Enter Level Title", kit::kCentreX, 75, look(63, 0, 0));
    kit::fillBox(3, 55, 90, 265, 100, look(40, 40, 40));
    kit::printText(3, "RIVER CROSSING", kit::kCentreX, 92, look(63, 0, 0));
    kit::copyLayer(3, 0);
    save("editor-entry");
}

void screensOnBattlePalette(const std::string& title) {
    font("HITECH.FNT");
    kit::clearLayer(0);
    kit::printText(0, "Now Entering " + title, kit::kCentreX, 95, kit::nearestColour(63, 63, 63));
    save("entering");
    kit::clearLayer(0);
    kit::printText(0, "PLAYER 2 WINS ROUND 3", kit::kCentreX, 95, kit::nearestColour(45, 1, 54));
    kit::printText(0, "PLAYER 1 SCORE: 1", kit::kCentreX, 120, kit::nearestColour(63, 10, 10));
    kit::printText(0, "SHOOTING SCORE:  4", kit::kCentreX, 135, kit::nearestColour(63, 30, 30));
    kit::printText(0, "PLAYER 2 SCORE: 2", kit::kCentreX, 150, kit::nearestColour(63, 10, 10));
    kit::printText(0, "SHOOTING SCORE:  7", kit::kCentreX, 165, kit::nearestColour(63, 30, 30));
    save("result");
    kit::clearLayer(0);
    kit::printText(0, "Final Standings", kit::kCentreX, 10, kit::nearestColour(0, 63, 0));
    kit::printText(0, "Player 1", 40, 25, kit::nearestColour(54, 54, 54));
    kit::printText(0, "Player 2", 220, 25, kit::nearestColour(54, 54, 54));
    kit::printText(0, "Wins: 4", 40, 45, kit::nearestColour(10, 14, 54));
    kit::printText(0, "Wins: 6", 220, 45, kit::nearestColour(10, 14, 54));
    kit::printText(0, "Object Kill: 12", 40, 55, kit::nearestColour(10, 14, 54));
    kit::printText(0, "Object Kill: 9", 220, 55, kit::nearestColour(10, 14, 54));
    kit::printText(0, "Player 2 Wins", kit::kCentreX, 100, kit::nearestColour(63, 30, 30));
    save("standings");
    // The editor's welcome box (drawn with the kit's start-up font).
    kit::setCurrentFont(kit::systemFont());
    kit::clearLayer(0);
    kit::fillBox(0, 80, 50, 240, 150, look(63, 0, 0));
    kit::printText(0, "Welcome to Brova", kit::kCentreX, 60, look(0, 63, 0));
    kit::printText(0, "Level Editor", kit::kCentreX, 70, look(0, 63, 0));
    kit::printText(0, "View README.TXT for", kit::kCentreX, 90, look(0, 63, 63));
    kit::printText(0, "Instructions", kit::kCentreX, 100, look(0, 63, 63));
    font("HITECH.FNT");
    button(0, 150, 120, "OK");
    save("editor-welcome");
}

void options() {
    kit::clearLayer(1);
    kit::unpackImageToLayer(3, 1, 0, 0);
    usePalette(8);
    font("HITECH.FNT");
    const uint8_t label = look(0, 0, 63), value = look(63, 0, 0), box = look(35, 35, 35),
                  arrow = look(42, 42, 42), world = look(40, 40, 40);
    auto arrows = [&](int x, int y) {
        kit::fillTriangle(1, x, y + 3, x + 3, y, x + 6, y + 3, arrow);
        kit::fillTriangle(1, x, y + 5, x + 3, y + 8, x + 6, y + 5, arrow);
    };
    kit::printText(1, "ROUNDS:", 25, 23, label);
    kit::printText(1, "(1 to 1000)", 25, 33, label);
    kit::fillBox(1, 24, 42, 56, 50, box);
    kit::printText(1, "1000", 25, 43, value);
    arrows(80, 22);
    kit::printText(1, "SOUND EFFECTS:", 140, 23, label);
    kit::printText(1, "(ON or OFF)", 140, 33, label);
    kit::fillBox(1, 140, 42, 235, 50, box);
    kit::printText(1, "SOUND IS OFF", 140, 43, value);
    arrows(252, 22);
    kit::printText(1, "MUSIC:", 140, 63, label);
    kit::printText(1, "(ON or OFF)", 140, 73, label);
    kit::fillBox(1, 140, 82, 235, 90, box);
    kit::printText(1, "MUSIC IS ON ", 140, 83, value);
    arrows(183, 62);
    kit::printText(1, "SKILL LEVEL:", 25, 63, label);
    kit::fillBox(1, 24, 82, 106, 90, box);
    kit::printText(1, "INTERMIDIATE", 25, 83, value);
    arrows(116, 62);
    kit::printText(1, "EXTERNAL WORLD NAME", kit::kCentreX, 95, label);
    kit::fillBox(1, 120, 110, 200, 120, world);
    kit::printText(1, "WWWWWWWW", kit::kCentreX, 112, value);
    kit::fillBox(1, 80, 138, 240, 148, world);
    kit::printText(1, "NUMBER OF AREAS: 10", kit::kCentreX, 140, label);
    kit::copyLayer(1, 0);
    save("options");
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void sounds() {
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
        kit::playSound(slot, 2, 11000, 0);
        run(names[slot - 1], slot == 2 || slot == 5 ? 2.3 : 1.6);
    }
    kit::playSound(3, 2, 11000, 0);
    kit::playSound(4, 4, 11000, 0);
    kit::playSound(1, 5, 11000, 0);
    kit::playSound(2, 7, 11000, 0);
    kit::playSound(7, 11, 11000, 0);
    run("five at once (two shots, hit, blast, house)", 2.3);
    const std::string path = g_out + "/sounds.wav";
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
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: brova-preview GAMEDIR OUTDIR [SCALE]\n");
        return 2;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    g_out = argv[2][0] == '/' ? argv[2] : std::string(cwd) + "/" + argv[2];
    if (argc == 4) g_scale = std::atoi(argv[3]);
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "%s: no such game directory\n", argv[1]);
        return 1;
    }
    kit::kitInit(4, 7, 0);
    kit::initSound(0, 16, 23000, 0x220, 5, 1);
    if (kit::openDatafile("BROVA.DAT", BROVA_DATAFILE_PASSWORD) != 0) {
        std::fprintf(stderr, "BROVA.DAT: %s\n", kit::kitLastErrorText().c_str());
        return 1;
    }
    struct Page {
        int image;
        const char* name;
    };
    for (const Page& p : {Page{0, "menu"}, Page{2, "help"}, Page{4, "credits"}, Page{1, "sheet"}}) {
        kit::clearLayer(0);
        if (kit::unpackImageToLayer(p.image, 0, 0, 0) != 0 || kit::unpackPalette(p.image + 5, g_palette) != 0) {
            std::fprintf(stderr, "packet %d: %s\n", p.image, kit::kitLastErrorText().c_str());
            return 1;
        }
        kit::setPalette(g_palette);
        save(p.name);
    }
    // The LOG OFF question over a black screen, with the menu's colours.
    usePalette(5);
    font("HITECH.FNT");
    kit::clearLayer(1);
    kit::fillBox(1, 90, 70, 230, 130, look(0, 0, 50));
    kit::printText(1, "LOG OFF", kit::kCentreX, 95, look(63, 0, 0));
    button(1, 110, 110, "YES");
    button(1, 170, 110, "NO!");
    kit::printText(1, "LOADING... PLEASE WAIT", kit::kCentreX, 150, look(36, 10, 50));
    kit::copyLayer(1, 0);
    save("logoff");
    options();

    kit::unpackImageToLayer(1, 3, 0, 0);
    usePalette(6);
    Sprites sprites;
    cut(sprites);
    const std::vector<Area> areas = readWorld("BROVA.WLD");
    if (areas.empty()) {
        std::fprintf(stderr, "BROVA.WLD: no areas\n");
        return 1;
    }
    for (std::size_t i = 0; i < areas.size(); ++i) battle(sprites, areas[i], static_cast<int>(i) + 1, i == 1);
    editor(sprites, areas[2]);
    screensOnBattlePalette(areas[0].title);
    sounds();
    kit::kitClose();
    return 0;
}
