// The full-screen pictures: the main menu, the help page, the options page
// and the credits. Every place the programs click, draw or print on them is
// kept where the programs expect it.
#include "tools/brova-art/pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/brova-art/palettes.h"
#include "tools/brova-art/sheet.h"

namespace art {
namespace {

// The keys of the options screen's two pages of their own, told on the
// options picture and on the help page.
constexpr const char* kOptionsPageKeys = "K CONTROLS   N NETWORK";

// Puts a sheet sprite on a picture, enlarged `scale` times. The sheet's
// white and its drop shadows are left out (or the shadow is drawn in
// `shadow` when that is 0..255).
void putSprite(Canvas& c, const Canvas& sprite, int x, int y, int scale, int shadow = -1) {
    for (int sy = 0; sy < sprite.height; ++sy)
        for (int sx = 0; sx < sprite.width; ++sx) {
            uint8_t p = sprite.get(sx, sy);
            if (p == kSheetWhite) continue;
            if (p >= kShade && p < kShade + 4) {
                if (shadow < 0) continue;
                p = static_cast<uint8_t>(shadow);
            }
            c.fill(x + sx * scale, y + sy * scale, x + sx * scale + scale - 1, y + sy * scale + scale - 1, p);
        }
}

// Puts a fire sprite (transparent where 0).
void putFire(Canvas& c, const Canvas& sprite, int x, int y, int scale) {
    for (int sy = 0; sy < sprite.height; ++sy)
        for (int sx = 0; sx < sprite.width; ++sx) {
            const uint8_t p = sprite.get(sx, sy);
            if (p == kBlack) continue;
            c.fill(x + sx * scale, y + sy * scale, x + sx * scale + scale - 1, y + sy * scale + scale - 1, p);
        }
}

// A raised plate with a light top-left edge and a dark bottom-right edge.
void bevel(Canvas& c, int x1, int y1, int x2, int y2, uint8_t face, uint8_t light, uint8_t dark) {
    c.fill(x1, y1, x2, y2, face);
    c.line(x1, y1, x2 - 1, y1, light);
    c.line(x1, y1, x1, y2 - 1, light);
    c.line(x1 + 1, y2, x2, y2, dark);
    c.line(x2, y1 + 1, x2, y2, dark);
}

// The same pressed into the surface.
void inset(Canvas& c, int x1, int y1, int x2, int y2, uint8_t face, uint8_t light, uint8_t dark) {
    bevel(c, x1, y1, x2, y2, face, dark, light);
}

// A key cap with a label, as on the keyboard.
void keyCap(Canvas& c, const Font& f, int x, int y, int w, const std::string& label) {
    const int h = f.height() + 5;
    c.fill(x + 1, y + h, x + w, y + h, static_cast<uint8_t>(kPageKey));  // its shadow
    bevel(c, x, y, x + w - 1, y + h - 1, static_cast<uint8_t>(kPageKey + 4), static_cast<uint8_t>(kPageKey + 5),
          static_cast<uint8_t>(kPageKey + 2));
    const int tx = x + (w - f.width(label)) / 2 + 1;
    f.draw(c, label, tx, y + 3, static_cast<uint8_t>(kPageInk));
}

// A key cap with an arrow on it: dir 0 up, 1 down, 2 left, 3 right.
void arrowCap(Canvas& c, const Font& f, int x, int y, int dir) {
    keyCap(c, f, x, y, 13, "");
    const uint8_t ink = static_cast<uint8_t>(kPageInk);
    const int cx = x + 6;
    const int cy = y + 5;
    for (int i = 0; i < 3; ++i)
        for (int j = -i; j <= i; ++j) {
            switch (dir) {
                case 0: c.set(cx + j, cy - 1 + i, ink); break;
                case 1: c.set(cx + j, cy + 1 - i, ink); break;
                case 2: c.set(cx - 1 + i, cy + j, ink); break;
                default: c.set(cx + 1 - i, cy + j, ink); break;
            }
        }
}

// Dithered star field.
void stars(Canvas& c, int x1, int y1, int x2, int y2, int seed, int count) {
    for (int i = 0; i < count; ++i) {
        const int x = x1 + static_cast<int>(hash01(i, 1, seed) * (x2 - x1 + 1));
        const int y = y1 + static_cast<int>(hash01(i, 2, seed) * (y2 - y1 + 1));
        const double b = hash01(i, 3, seed);
        c.set(x, y, static_cast<uint8_t>(kPageStar + (b > 0.93 ? 3 : b > 0.7 ? 2 : b > 0.4 ? 1 : 0)));
        if (b > 0.97) {
            c.set(x - 1, y, static_cast<uint8_t>(kPageStar + 1));
            c.set(x + 1, y, static_cast<uint8_t>(kPageStar + 1));
            c.set(x, y - 1, static_cast<uint8_t>(kPageStar + 1));
            c.set(x, y + 1, static_cast<uint8_t>(kPageStar + 1));
        }
    }
}

// Title lettering: HITECH glyphs enlarged, banded like polished metal
// (light top, a dark horizon line below the middle, a bright reflection
// near the foot), with a thin dark outline and a drop shadow.
void titleText(Canvas& c, const Font& f, const std::string& text, int x, int y, int scale,
               const std::vector<uint8_t>& metal, uint8_t outline, uint8_t shadow) {
    const int rows = f.height() * scale;
    const int n = static_cast<int>(metal.size()) - 1;
    std::vector<uint8_t> bands;
    const int glyphRows = 7 * scale;  // capitals stand on rows 0..6
    for (int r = 0; r < rows; ++r) {
        const double t = static_cast<double>(r) / std::max(1, glyphRows - 1);
        double level = 0;
        if (t < 0.5) level = 1.0 - t * 0.9;          // bright sky reflection fading down
        else if (t < 0.58) level = 0.18;              // the horizon line
        else level = 0.35 + (t - 0.58) * 1.2;         // ground reflection brightening
        bands.push_back(metal[static_cast<std::size_t>(std::clamp(level, 0.0, 1.0) * n + 0.5)]);
    }
    x = f.resolveX(c, text, x, scale);
    const int thick = std::max(1, scale / 2);
    Canvas mask(c.width, c.height, 0);
    f.draw(mask, text, x, y, 1, scale);
    auto on = [&](int px, int py) { return mask.get(px, py) == 1; };
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px)
            if (!on(px, py) && on(px - scale / 2 - 1, py - scale / 2 - 1)) c.set(px, py, shadow);
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px) {
            if (on(px, py)) continue;
            bool near = false;
            for (int dy = -thick; dy <= thick && !near; ++dy)
                for (int dx = -thick; dx <= thick && !near; ++dx) near = on(px + dx, py + dy);
            if (near) c.set(px, py, outline);
        }
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px)
            if (on(px, py)) c.set(px, py, bands[static_cast<std::size_t>(std::clamp(py - y, 0, rows - 1))]);
}

// Text with a drop shadow one pixel below right that stays out of the
// letters' counters: a shadow inside the narrow hole of an O would turn it
// into a D or a 0.
void shadowText(Canvas& c, const Font& f, const std::string& text, int x, int y, uint8_t colour, uint8_t shadow) {
    x = f.resolveX(c, text, x, 1);
    const int x1 = x - 1, y1 = y - 1, x2 = x + f.width(text) + 1, y2 = y + f.height() + 1;
    Canvas mask(x2 - x1 + 1, y2 - y1 + 1, 0);
    f.draw(mask, text, x - x1, y - y1, 1);
    // Everything reached from the border without crossing a letter is outside.
    std::vector<std::pair<int, int>> todo = {{0, 0}};
    mask.set(0, 0, 2);
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        const std::pair<int, int> next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (const auto& [nx, ny] : next)
            if (mask.inside(nx, ny) && mask.get(nx, ny) == 0) {
                mask.set(nx, ny, 2);
                todo.emplace_back(nx, ny);
            }
    }
    for (int py = 1; py < mask.height; ++py)
        for (int px = 1; px < mask.width; ++px)
            if (mask.get(px, py) == 2 && mask.get(px - 1, py - 1) == 1) c.set(x1 + px, y1 + py, shadow);
    f.draw(c, text, x, y, colour);
}

// ---------------------------------------------------------------- the main menu

struct MenuChoice {
    int y1, y2;
    const char* key;
    const char* label;
};

// The click bands of the menu (inclusive pixel rows); the program takes a
// click strictly inside x 1..101 and these rows.
constexpr MenuChoice kChoices[] = {
    {65, 87, "S", "START"}, {99, 113, "O", "OPTIONS"}, {117, 139, "H", "HELP"},
    {143, 166, "C", "CREDITS"}, {170, 196, "L", "LOG OFF"},
};

void menuBackground(Canvas& c) {
    c.gradient(0, 0, 319, 199, ramp(kMenuSky, 14));
    // A faint grid like a map table.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if ((x % 16 == 0 || y % 16 == 0) && ((x + y) % 2 == 0))
                c.set(x, y, static_cast<uint8_t>(std::min<int>(c.get(x, y) + 2, kMenuSky + 15)));
}

void menuScene(Canvas& c, const Fonts& fonts) {
    // A tactical view of a battle, twice the game's size.
    const int vx1 = 110, vy1 = 58, vx2 = 315, vy2 = 194;
    bevel(c, vx1 - 3, vy1 - 3, vx2 + 3, vy2 + 3, static_cast<uint8_t>(kMenuPlate + 3),
          static_cast<uint8_t>(kMenuPlate + 6), static_cast<uint8_t>(kMenuPlate));
    Canvas field(103, 68, 0);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x) {
            const double n = valueNoise(x * 0.12, y * 0.12, 3) * 0.7 + hash01(x, y, 8) * 0.3;
            field.set(x, y, rampAt({static_cast<uint8_t>(kLeaf + 3), static_cast<uint8_t>(kLeaf + 4),
                                    static_cast<uint8_t>(kLeaf + 5), static_cast<uint8_t>(kEarth + 4)},
                                   n, x, y));
        }
    // A river from top to bottom with a dirt track across it.
    for (int y = 0; y < field.height; ++y) {
        const int cx = 52 + static_cast<int>(6 * std::sin(y / 11.0));
        for (int x = cx - 7; x <= cx + 7; ++x) {
            const Canvas w = drawWater(1 + ((y / 20) % 2));
            field.set(x, y, w.get(((x % 20) + 20) % 20, y % 20));
        }
        field.set(cx - 8, y, static_cast<uint8_t>(kEarth + 2));
        field.set(cx + 8, y, static_cast<uint8_t>(kEarth + 2));
    }
    const Canvas trees = drawTrees();
    putSprite(field, trees, 2, 46, 1, kLeaf + 1);
    putSprite(field, trees, 64, 48, 1, kLeaf + 1);
    putSprite(field, drawHouse(), 78, 2, 1, kLeaf + 1);
    putSprite(field, drawWall(), 64, 2, 1);
    putSprite(field, drawWall(), 64, 22, 1);
    putSprite(field, drawTank(1, 3, 1), 10, 22, 1, kLeaf + 1);
    putSprite(field, drawShot(1), 27, 22, 1);
    putSprite(field, drawShot(1), 40, 22, 1);
    putSprite(field, drawTank(2, 2, 1), 80, 26, 1, kLeaf + 1);
    putSprite(field, drawShot(2), 62, 30, 1);
    putFire(field, drawExplosion(3), 78, 2, 1);
    putFire(field, drawExplosion(2), 22, 40, 1);
    c.fill(vx1, vy1, vx2, vy2, 0);
    for (int y = vy1; y <= vy2; ++y)
        for (int x = vx1; x <= vx2; ++x) c.set(x, y, field.get((x - vx1) / 2, (y - vy1) / 2));
    // Corner marks of a gun sight over the view.
    const uint8_t mark = static_cast<uint8_t>(kMenuText + 2);
    for (int i = 0; i < 8; ++i) {
        c.set(vx1 + 2 + i, vy1 + 2, mark);
        c.set(vx1 + 2, vy1 + 2 + i, mark);
        c.set(vx2 - 2 - i, vy1 + 2, mark);
        c.set(vx2 - 2, vy1 + 2 + i, mark);
        c.set(vx1 + 2 + i, vy2 - 2, mark);
        c.set(vx1 + 2, vy2 - 2 - i, mark);
        c.set(vx2 - 2 - i, vy2 - 2, mark);
        c.set(vx2 - 2, vy2 - 2 - i, mark);
    }
    fonts.alt.draw(c, "LIVE", vx1 + 6, vy1 + 6, static_cast<uint8_t>(kRed + 3));
    c.disc(vx1 + 33, vy1 + 8.5, 1.6, static_cast<uint8_t>(kRed + 2));
}

void menuChoices(Canvas& c, const Fonts& fonts) {
    for (const MenuChoice& m : kChoices) {
        const int x1 = 3, x2 = 99;
        const int y1 = m.y1 + 1, y2 = m.y2 - 1;
        c.fill(x1 + 2, y1 + 2, x2 + 2, y2 + 2, static_cast<uint8_t>(kMenuSky));  // shadow
        bevel(c, x1, y1, x2, y2, static_cast<uint8_t>(kMenuPlate + 3), static_cast<uint8_t>(kMenuPlate + 6),
              static_cast<uint8_t>(kMenuPlate));
        c.gradient(x1 + 1, y1 + 1, x2 - 1, y2 - 1,
                   {static_cast<uint8_t>(kMenuPlate + 4), static_cast<uint8_t>(kMenuPlate + 3),
                    static_cast<uint8_t>(kMenuPlate + 2)});
        // Key cap with the letter to press: 17 pixels square, or on the short
        // OPTIONS plate a wide key of the plate's whole face (11 rows), which
        // still leaves a clear row round the 7-row letter so its cut corners
        // show and the O never reads as a D or a 0.
        const int h = y2 - y1 + 1;
        const int capW = 17;
        const int capH = std::min(h - 2, capW);
        const int cy1 = y1 + (h - capH) / 2;
        const int cx1 = x1 + 3;
        bevel(c, cx1, cy1, cx1 + capW - 1, cy1 + capH - 1, static_cast<uint8_t>(kMenuKey + 1),
              static_cast<uint8_t>(kMenuKey + 3), static_cast<uint8_t>(kMenuKey));
        const int lx = cx1 + (capW - fonts.hitech.advance(static_cast<unsigned char>(m.key[0])) + 1) / 2;
        const int ly = cy1 + (capH - 7) / 2;
        shadowText(c, fonts.hitech, m.key, lx, ly, static_cast<uint8_t>(kMenuText + 3), static_cast<uint8_t>(kMenuKey));
        // The label, with the key letter picked out.
        const int tx = cx1 + capW + 6;
        const int ty = y1 + (h - 7) / 2;
        shadowText(c, fonts.hitech, m.label, tx, ty, static_cast<uint8_t>(kMenuText + 2), static_cast<uint8_t>(kMenuPlate));
        fonts.hitech.draw(c, std::string(1, m.label[0]), tx, ty, static_cast<uint8_t>(kMenuKey + 2));
    }
}

}  // namespace

Canvas drawMenu(const Fonts& fonts) {
    Canvas c(320, 200, kBlack);
    menuBackground(c);
    const std::vector<uint8_t> metal = ramp(kMenuMetal, 12);
    titleText(c, fonts.hitech, "BROVA", kCentre, 6, 5, metal, static_cast<uint8_t>(kMenuMetal), kMenuSky);
    fonts.alt.draw(c, "TWO PLAYERS   ONE KEYBOARD   NO MERCY", kCentre, 47,
                   static_cast<uint8_t>(kMenuGlow + 5));
    menuScene(c, fonts);
    menuChoices(c, fonts);
    fonts.small.draw(c, "PX BROVA 1.1", 3, 58, static_cast<uint8_t>(kMenuText));
    return c;
}

// ---------------------------------------------------------------- the help page

namespace {

void pageBackground(Canvas& c) {
    c.gradient(0, 0, 319, 199, ramp(kPageBack, 6));
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 320; ++x)
            if (c.get(x, y) > kPageBack) c.set(x, y, static_cast<uint8_t>(c.get(x, y) - 1));
}

void heading(Canvas& c, const Font& f, const std::string& text, int x, int y) {
    f.draw(c, text, x + 1, y + 1, static_cast<uint8_t>(kPageBack));
    f.draw(c, text, x, y, static_cast<uint8_t>(kPageAccent + 5));
}

void panel(Canvas& c, int x1, int y1, int x2, int y2) {
    bevel(c, x1, y1, x2, y2, static_cast<uint8_t>(kPageBack + 3), static_cast<uint8_t>(kPageBack + 6),
          static_cast<uint8_t>(kPageBack));
}

void say(Canvas& c, const Font& f, const std::string& text, int x, int y, int colour = kPageCyan + 5) {
    f.draw(c, text, x, y, static_cast<uint8_t>(colour));
}

// Puts a sheet sprite, shrunk `shrink` times (every nth pixel), with the
// middle of its visible part at (cx, cy).
void putCentred(Canvas& c, const Canvas& sprite, int cx, int cy, int shrink = 1) {
    int x1 = sprite.width, y1 = sprite.height, x2 = -1, y2 = -1;
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x) {
            const uint8_t p = sprite.get(x, y);
            if (p == kSheetWhite || (p >= kShade && p < kShade + 4)) continue;
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, x);
            y2 = std::max(y2, y);
        }
    if (x2 < 0) return;
    const int ox = cx - (x2 - x1) / shrink / 2;
    const int oy = cy - (y2 - y1) / shrink / 2;
    for (int y = y1; y <= y2; y += shrink)
        for (int x = x1; x <= x2; x += shrink) {
            const uint8_t p = sprite.get(x, y);
            if (p == kSheetWhite || (p >= kShade && p < kShade + 4)) continue;
            c.set(ox + (x - x1) / shrink, oy + (y - y1) / shrink, p);
        }
}

// A little framed piece of the water picture.
void waterSwatch(Canvas& c, int x1, int y1, int x2, int y2) {
    const Canvas w = drawWater(1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) c.set(x, y, w.get(x - x1 + 3, y - y1 + 4));
    c.frame(x1 - 1, y1 - 1, x2 + 1, y2 + 1, static_cast<uint8_t>(kPageBack));
}

}  // namespace

Canvas drawHelp(const Fonts& fonts) {
    Canvas c(320, 200, kBlack);
    pageBackground(c);
    const Font& t = fonts.alt;
    titleText(c, fonts.hitech, "HOW TO PLAY", kCentre, 2, 2, ramp(kPageAccent, 8), kPageBack, kPageBack);

    // The two players.
    panel(c, 4, 20, 157, 78);
    panel(c, 162, 20, 315, 78);
    putSprite(c, drawTank(1, 3, 1), 8, 24, 1, kPageBack + 1);
    heading(c, fonts.hitech, "PLAYER 1", 32, 26);
    putSprite(c, drawTank(2, 2, 1), 166, 24, 1, kPageBack + 1);
    heading(c, fonts.hitech, "PLAYER 2", 190, 26);
    // Player 1: the arrow keys, Ctrl and Alt.
    arrowCap(c, t, 26, 44, 0);
    arrowCap(c, t, 12, 56, 2);
    arrowCap(c, t, 26, 56, 1);
    arrowCap(c, t, 40, 56, 3);
    say(c, t, "DRIVE", 16, 69);
    keyCap(c, t, 62, 44, 27, "CTRL");
    say(c, t, "NUKE", 93, 47);
    keyCap(c, t, 62, 58, 27, "ALT");
    say(c, t, "MEGANUKE", 93, 61);
    // Player 2: W A S D, Tab and Caps Lock.
    keyCap(c, t, 184, 44, 13, "W");
    keyCap(c, t, 170, 56, 13, "A");
    keyCap(c, t, 184, 56, 13, "S");
    keyCap(c, t, 198, 56, 13, "D");
    say(c, t, "DRIVE", 174, 69);
    keyCap(c, t, 216, 44, 27, "TAB");
    say(c, t, "NUKE", 259, 47);
    keyCap(c, fonts.small, 216, 58, 39, "CAPS LOCK");
    say(c, t, "MEGANUKE", 259, 61);

    // Weapons, damage and the ground: text at x 24, pictures in the margin
    // left of it, centred on their line.
    panel(c, 4, 82, 315, 163);
    const int tx = 24;
    putCentred(c, drawShot(1), 14, 89);
    say(c, t, "NUKE: 1 DAMAGE POINT. PLENTY OF THEM.", tx, 86);
    putCentred(c, drawShot(2), 14, 98);
    say(c, t, "MEGANUKE: 2 POINTS. FEW, SO MAKE THEM COUNT.", tx, 95);
    say(c, t, "AMMUNITION DEPENDS ON THE SKILL LEVEL.", tx, 103, kPageKey + 4);
    say(c, t, "MORE THAN 100 DAMAGE POINTS AND A TANK IS DESTROYED.", tx, 112);
    say(c, t, "IF THE TWO TANKS TOUCH, BOTH BLOW UP: NOBODY WINS.", tx, 120);
    putCentred(c, drawHouse(), 14, 140, 2);
    say(c, t, "DRIVING THROUGH TREES OR HOUSES DAMAGES YOUR TANK:", tx, 129, kPageKey + 4);
    say(c, t, "1 POINT EVERY FRAME (70 A SECOND). WALLS HURT 5 TIMES", tx, 137, kPageKey + 4);
    say(c, t, "AS MUCH. TREES TAKE 30 HITS, HOUSES 25, WALLS 500.", tx, 145, kPageKey + 4);
    waterSwatch(c, 9, 154, 19, 159);
    say(c, t, "WATER STALLS THE ENGINE FOR ABOUT 5 SECONDS.", tx, 154, kPageCyan + 4);

    // The two pages of the options screen that no other page names.
    say(c, t, "ON THE OPTIONS SCREEN: " + std::string(kOptionsPageKeys), kCentre, 166, kPageAccent + 6);

    // Round keys either side of the way back: the program holds the pointer
    // over this button (x 131..188, y 175..192) until it is clicked.
    const Font& k = fonts.small;
    const uint8_t keyInk = static_cast<uint8_t>(kPageAccent + 6);
    const uint8_t what = static_cast<uint8_t>(kPageCyan + 5);
    k.draw(c, "P", 8, 177, keyInk);
    k.draw(c, "PAUSE", 44, 177, what);
    k.draw(c, "KEYPAD *", 8, 186, keyInk);
    k.draw(c, "SCREENSHOT", 44, 186, what);
    k.draw(c, "ESC", 196, 177, keyInk);
    k.draw(c, "ENDS THE MATCH", 216, 177, what);
    k.draw(c, "TIME LIMIT ON: 500 S A ROUND", 196, 186, what);
    bevel(c, 131, 175, 188, 192, kButtonFace, kButtonLight, kButtonDark);
    c.frame(130, 174, 189, 193, kBlack);
    fonts.hitech.draw(c, "BACK", kCentre, 180, kButtonText);
    return c;
}

// ---------------------------------------------------------------- the options page

namespace {

// Recessed socket behind a pair of arrows 7 pixels wide from x1 and 9 rows
// high from y1 (the up arrow's tip). It keeps a row clear of the labels the
// program prints 3 rows below the arrows and of the card's top edge.
void arrowSocket(Canvas& c, int x1, int y1) {
    inset(c, x1 - 2, y1 - 1, x1 + 8, y1 + 9, static_cast<uint8_t>(kPageBack + 1),
          static_cast<uint8_t>(kPageBack + 10), static_cast<uint8_t>(kPageBack));
}

// A frame just outside a box the program fills.
void valueWell(Canvas& c, int x1, int y1, int x2, int y2) {
    c.line(x1 - 1, y1 - 1, x2 + 1, y1 - 1, static_cast<uint8_t>(kPageBack + 4));
    c.line(x1 - 1, y1 - 1, x1 - 1, y2 + 1, static_cast<uint8_t>(kPageBack + 4));
    c.line(x1 - 1, y2 + 1, x2 + 1, y2 + 1, static_cast<uint8_t>(kPageBack + 11));
    c.line(x2 + 1, y1 - 1, x2 + 1, y2 + 1, static_cast<uint8_t>(kPageBack + 11));
}

void card(Canvas& c, int x1, int y1, int x2, int y2) {
    c.fill(x1 + 2, y1 + 2, x2 + 2, y2 + 2, static_cast<uint8_t>(kPageBack + 2));
    bevel(c, x1, y1, x2, y2, static_cast<uint8_t>(kPageBack + 10), static_cast<uint8_t>(kPageBack + 11),
          static_cast<uint8_t>(kPageBack + 6));
}

}  // namespace

Canvas drawOptions(const Fonts& fonts) {
    Canvas c(320, 200, kBlack);
    pageBackground(c);
    // Title strip.
    c.gradient(0, 0, 319, 16, {static_cast<uint8_t>(kPageBack + 3), static_cast<uint8_t>(kPageBack + 1)});
    c.line(0, 17, 319, 17, static_cast<uint8_t>(kPageAccent + 3));
    titleText(c, fonts.hitech, "OPTIONS", kCentre, 1, 2, ramp(kPageAccent, 8), kPageBack, kPageBack);
    // The setting cards; the program prints the labels, fills the boxes and
    // draws the arrows on them.
    card(c, 18, 19, 112, 54);    // rounds
    card(c, 134, 19, 266, 54);   // sound effects
    card(c, 18, 58, 130, 92);    // skill level
    card(c, 134, 58, 266, 92);   // music
    card(c, 70, 93, 250, 153);   // world: its title is printed at y 95
    arrowSocket(c, 80, 22);
    arrowSocket(c, 252, 22);
    arrowSocket(c, 183, 62);
    arrowSocket(c, 116, 62);
    valueWell(c, 24, 42, 56, 50);
    valueWell(c, 140, 42, 235, 50);
    valueWell(c, 140, 82, 235, 90);
    valueWell(c, 24, 82, 106, 90);
    valueWell(c, 120, 110, 200, 120);
    valueWell(c, 80, 138, 240, 148);
    // Small marks beside the arrows: up adds, down takes away.
    const uint8_t ink = static_cast<uint8_t>(kPageInk + 2);
    fonts.small.draw(c, "+", 92, 22, ink);
    fonts.small.draw(c, "-", 92, 26, ink);
    fonts.small.draw(c, "+", 264 - 2, 22, ink);
    fonts.small.draw(c, "-", 264 - 2, 26, ink);
    fonts.small.draw(c, "+", 195, 62, ink);
    fonts.small.draw(c, "-", 195, 66, ink);
    fonts.small.draw(c, "+", 128 - 2, 62, ink);
    fonts.small.draw(c, "-", 128 - 2, 66, ink);
    fonts.small.draw(c, "CLICK THE BOX AND TYPE", kCentre, 124, static_cast<uint8_t>(kPageInk + 1));
    // Pictures in the free corners of the cards.
    putSprite(c, drawTank(1, 3, 1), 90, 33, 1, kPageBack + 8);
    putSprite(c, drawTank(1, 3, 2), 80, 106, 1, kPageBack + 8);
    putSprite(c, drawTank(2, 2, 2), 220, 106, 1, kPageBack + 8);
    const uint8_t icon = static_cast<uint8_t>(kPageInk + 2);
    const uint8_t iconLight = static_cast<uint8_t>(kPageCyan + 2);
    // A loudspeaker with its sound waves.
    c.fill(243, 40, 246, 46, icon);
    for (int i = 0; i < 5; ++i) c.line(247 + i, 40 - i, 247 + i, 46 + i, icon);
    for (int i = 0; i < 3; ++i) {
        const int x = 254 + i * 3;
        c.line(x, 40 - i, x, 46 + i, iconLight);
    }
    // Two quavers.
    c.disc(216.5, 76.5, 2.2, icon);
    c.disc(227.5, 74.5, 2.2, icon);
    c.line(218, 64, 218, 76, icon);
    c.line(229, 62, 229, 74, icon);
    c.line(218, 64, 229, 62, icon);
    c.line(218, 65, 229, 63, icon);
    // Three stars for the three skill levels.
    for (int k = 0; k < 3; ++k) {
        const int cx = 34 + k * 12;
        const uint8_t star = static_cast<uint8_t>(kPageAccent + 2 + k);
        c.line(cx - 3, 76, cx + 3, 76, star);
        c.line(cx, 73, cx, 79, star);
        c.line(cx - 2, 74, cx + 2, 78, star);
        c.line(cx + 2, 74, cx - 2, 78, star);
        c.set(cx, 76, static_cast<uint8_t>(kPageAccent + 7));
    }
    // Help along the bottom.
    c.fill(0, 158, 319, 199, static_cast<uint8_t>(kPageBack + 1));
    c.line(0, 158, 319, 158, static_cast<uint8_t>(kPageAccent + 3));
    const Font& t = fonts.alt;
    t.draw(c, "LEFT BUTTON ON AN ARROW: ONE UP OR DOWN", kCentre, 163, static_cast<uint8_t>(kPageCyan + 5));
    t.draw(c, "RIGHT BUTTON ON THE ROUNDS ARROWS: 25 AT A TIME", kCentre, 172, static_cast<uint8_t>(kPageCyan + 5));
    t.draw(c, "WORLD NAME: LETTERS AND DIGITS, ENTER TO TAKE IT", kCentre, 181, static_cast<uint8_t>(kPageCyan + 4));
    // The keys of the options screen's own pages share the last line.
    const std::string keys = std::string(kOptionsPageKeys) + "   ";
    const std::string back = "ESC: BACK TO THE MENU";
    const int x = t.resolveX(c, keys + back, kCentre, 1);
    t.draw(c, keys, x, 190, static_cast<uint8_t>(kPageKey + 4));
    t.draw(c, back, x + t.width(keys), 190, static_cast<uint8_t>(kPageAccent + 6));
    return c;
}

// ---------------------------------------------------------------- the credits page

Canvas drawCredits(const Fonts& fonts) {
    Canvas c(320, 200, kBlack);
    c.gradient(0, 0, 319, 199, {static_cast<uint8_t>(kPageBack), static_cast<uint8_t>(kPageBack + 1),
                                static_cast<uint8_t>(kPageBack + 2), static_cast<uint8_t>(kPageBack + 3)});
    const Canvas sky = c;
    stars(c, 0, 0, 319, 160, 17, 260);
    // No star may touch a letter: the sky is put back round every line.
    auto clearSky = [&](const Font& f, const std::string& text, int y) {
        const int x = f.resolveX(c, text, kCentre, 1);
        for (int yy = y - 2; yy < y + f.height() + 2; ++yy)
            for (int xx = x - 2; xx < x + f.width(text) + 2; ++xx) c.set(xx, yy, sky.get(xx, yy));
    };
    titleText(c, fonts.hitech, "BROVA", kCentre, 6, 4, ramp(kPageAccent, 8), kPageBack, kPageBack);
    clearSky(fonts.alt, "C R E D I T S", 42);
    fonts.alt.draw(c, "C R E D I T S", kCentre, 42, static_cast<uint8_t>(kPageCyan + 4));
    struct Line {
        const char* role;
        const char* who;
    };
    static const Line lines[] = {
        {"GAME DESIGN AND PROGRAM", "THE BROVA TEAM"},
        {"LEVEL EDITOR", "MAPFORGE, BY THE SAME HANDS"},
        {"GRAPHICS", "PIXELS PLACED BY PROGRAM"},
        {"MUSIC", "ZERO HOUR, BULLET, DISARM"},
        {"SOUND EFFECTS", "SYNTHESIZED FROM SCRATCH"},
        {"TESTED BY", "TWO PLAYERS ON ONE KEYBOARD"},
    };
    // Each role sits close over its name, with a wider gap to the next pair.
    int y = 55;
    for (const Line& l : lines) {
        clearSky(fonts.alt, l.role, y);
        clearSky(fonts.hitech, l.who, y + 8);
        fonts.alt.draw(c, l.role, kCentre, y, static_cast<uint8_t>(kPageAccent + 4));
        fonts.hitech.draw(c, l.who, kCentre, y + 8, static_cast<uint8_t>(kPageKey + 5));
        y += 21;
    }
    // A strip of battlefield along the bottom with both tanks.
    for (int yy = 182; yy < 200; ++yy)
        for (int xx = 0; xx < 320; ++xx)
            c.set(xx, yy, rampAt({static_cast<uint8_t>(kEarth + 1), static_cast<uint8_t>(kEarth + 2),
                                  static_cast<uint8_t>(kLeaf + 2)},
                                 valueNoise(xx * 0.2, yy * 0.3, 4), xx, yy));
    putSprite(c, drawTank(1, 3, 1), 8, 180, 1, kEarth);
    putSprite(c, drawTank(2, 2, 1), 292, 180, 1, kEarth);
    fonts.hitech.draw(c, "PRESS ANY KEY", kCentre, 187, static_cast<uint8_t>(kPageKey + 5));
    return c;
}

}  // namespace art
