// brova-art: draws the datafile's five pictures and their palettes.
//
//   brova-art OUTDIR FONTDIR [--zoom N]
//   brova-art --icon game|editor SIZE OUT.png
//
// Writes OUTDIR/menu.png, sheet.png, help.png, options.png, credits.png
// (8-bit palette-indexed, 320x200) and OUTDIR/menu.pal.txt ... the palettes
// as "INDEX R G B" lines of 6-bit values. FONTDIR holds the compiled
// HITECH.FNT, F6x6.FNT and F6x6A.FNT the pictures are lettered with. With
// --zoom, RGB copies enlarged N times are written as NAME.zoom.png, for
// looking at. --icon draws the desktop icon of the game (player 1's tank) or
// of the editor (a house) as a SIZE x SIZE RGBA picture, the sprite's white
// ground left transparent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/brova-art/art.h"
#include "tools/brova-art/palettes.h"
#include "tools/brova-art/pictures.h"
#include "tools/brova-art/sheet.h"
#include "tools/brova-pack/png_io.h"
#include "worlddata/worlddata.h"

namespace {

bool writeText(const std::string& path, const std::string& text) {
    return worlddata::writeFileReplacing(path, text);
}

bool writeZoom(const std::string& path, const art::Canvas& c, const art::Palette& p, int zoom) {
    const auto pal = p.eightBit();
    std::vector<uint8_t> rgb(static_cast<std::size_t>(c.width * zoom) * c.height * zoom * 3);
    for (int y = 0; y < c.height * zoom; ++y)
        for (int x = 0; x < c.width * zoom; ++x) {
            const uint8_t i = c.get(x / zoom, y / zoom);
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<std::size_t>(y) * c.width * zoom + x) * 3 + k] = pal[i * 3 + k];
        }
    return pngio::writeRgbPng(path, c.width * zoom, c.height * zoom, rgb);
}

// The sprite cut to what it draws and scaled to fill the square: whole
// multiples while they fill most of it, so the pixels stay even.
std::vector<uint8_t> iconPixels(const art::Canvas& sprite, int size) {
    int x1 = sprite.width, y1 = sprite.height, x2 = -1, y2 = -1;
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x)
            if (sprite.get(x, y) != art::kSheetWhite) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    const int extent = std::max(x2 - x1 + 1, y2 - y1 + 1);
    double scale = static_cast<double>(size) / extent;
    if (std::floor(scale) * extent * 4 >= size * 3) scale = std::floor(scale);
    const int drawn = static_cast<int>(extent * scale);
    const int offset = (size - drawn) / 2;
    const auto palette = art::sheetPalette().eightBit();
    std::vector<uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < drawn; ++y)
        for (int x = 0; x < drawn; ++x) {
            const int sx = x1 + static_cast<int>(x / scale);
            const int sy = y1 + static_cast<int>(y / scale);
            if (sx > x2 || sy > y2) continue;
            const uint8_t index = sprite.get(sx, sy);
            if (index == art::kSheetWhite) continue;
            uint8_t* px = &rgba[(static_cast<std::size_t>(y + offset) * size + x + offset) * 4];
            for (int k = 0; k < 3; ++k) px[k] = palette[index * 3 + k];
            px[3] = 255;
        }
    return rgba;
}

int drawIcon(const std::string& which, const std::string& sizeText, const std::string& out) {
    const int size = std::atoi(sizeText.c_str());
    if ((which != "game" && which != "editor") || size < 8 || size > 1024) {
        std::cerr << "usage: brova-art --icon game|editor SIZE OUT.png\n";
        return 2;
    }
    const art::Canvas sprite = which == "game" ? art::drawTank(1, 3, 1) : art::drawHouse();
    if (!pngio::writeRgbaPng(out, size, size, iconPixels(sprite, size))) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--icon") return drawIcon(argv[2], argv[3], argv[4]);
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--zoom")) {
        std::cerr << "usage: brova-art OUTDIR FONTDIR [--zoom N]\n";
        return 2;
    }
    const std::string out = argv[1];
    const std::string fontDir = argv[2];
    const int zoom = argc == 5 ? std::stoi(argv[4]) : 0;
    art::Fonts fonts;
    if (!fonts.hitech.load(fontDir + "/HITECH.FNT") || !fonts.small.load(fontDir + "/F6x6.FNT") ||
        !fonts.alt.load(fontDir + "/F6x6A.FNT")) {
        std::cerr << fontDir << ": cannot read HITECH.FNT, F6x6.FNT and F6x6A.FNT\n";
        return 1;
    }
    struct Picture {
        const char* name;
        art::Canvas canvas;
        art::Palette palette;
        const char* title;
    };
    const Picture pictures[] = {
        {"menu", art::drawMenu(fonts), art::menuPalette(), "palette 5: main menu"},
        {"sheet", art::drawSheet(fonts), art::sheetPalette(), "palette 6: sprite sheet, battle and editor"},
        {"help", art::drawHelp(fonts), art::helpPalette(), "palette 7: help page"},
        {"options", art::drawOptions(fonts), art::optionsPalette(), "palette 8: options screen"},
        {"credits", art::drawCredits(fonts), art::creditsPalette(), "palette 9: credits page"},
    };
    for (const Picture& p : pictures) {
        const std::string base = out + "/" + p.name;
        if (!pngio::writeIndexedPng(base + ".png", p.canvas.width, p.canvas.height, p.canvas.pixels,
                                    p.palette.eightBit()) ||
            !writeText(base + ".pal.txt", p.palette.text(p.title)) ||
            (zoom > 0 && !writeZoom(base + ".zoom.png", p.canvas, p.palette, zoom))) {
            std::cerr << base << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
