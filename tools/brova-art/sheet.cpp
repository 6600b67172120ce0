// The game's sprites, drawn by program: two tanks built from parts and lit
// from the top left in every facing, fire, projectiles, water, trees, a
// wall and a house.
#include "tools/brova-art/sheet.h"

#include <algorithm>
#include <cmath>

#include "assets/datafile_layout.h"
#include "tools/brova-art/palettes.h"

namespace art {
namespace {

// Builds one 320 by 200 sheet from small canvases whose palette indices are computed pixel by
// pixel. drawSheet ends the path: it calls each drawing function and blits the result at the
// corner kSheetCells gives for its cell. A tank pixel goes from canvas to local coordinates, then
// to a part, then to a height compared with its neighbours, and last to a colour. Tanks, trees and
// the house also fill a mask of solid pixels, which outlineAndShadow needs complete before it
// runs. Nothing here keeps state between calls.
constexpr double kPi = 3.14159265358979323846;

enum class Part { None, Tread, TreadLink, Hull, Deck, Mark, Turret, Hatch, Barrel, Muzzle, Exhaust };

// Heights are only compared with each other, so their order matters and not their size. Parts at
// the same height, such as barrel and turret, get no lit or dark edge where they meet.
int heightOf(Part p) {
    switch (p) {
        case Part::None: return 0;
        case Part::Tread:
        case Part::TreadLink: return 1;
        case Part::Hull:
        case Part::Deck:
        case Part::Mark:
        case Part::Exhaust: return 2;
        default: return 3;
    }
}

// Both ends are included, so in(u, 17, 18) covers two pixels.
bool in(int a, int lo, int hi) { return a >= lo && a <= hi; }

// Player 1: an olive heavy tank, round turret, one long gun, gold glacis stripe.
Part shapeOne(int u, int v, int frame) {
    // The first match wins, so the tests run from the topmost part down. Moving the hull test
    // above these would hide the gun and the turret.
    if (in(u, 17, 18) && in(v, 8, 11)) return Part::Muzzle;
    if (in(u, 12, 18) && in(v, 9, 10)) return Part::Barrel;
    const double du = u - 8.5;
    const double dv = v - 9.5;
    // The disc is centred between pixels at (8.5, 9.5) and spans u 5 to 12. The barrel starts at u
    // 12, so gun and turret join without a gap.
    if (du * du + dv * dv <= 3.7 * 3.7) return (u == 7 && v == 8) ? Part::Hatch : Part::Turret;
    if (in(v, 5, 14) && in(u, 2, 14)) {
        if (in(u, 3, 5) && in(v, 6, 13)) return v % 2 == 0 ? Part::Deck : Part::Hull;
        return Part::Hull;
    }
    if (u == 15 && in(v, 6, 13)) return Part::Mark;
    const bool upper = in(v, 2, 4);
    const bool lower = in(v, 15, 17);
    if ((upper || lower) && in(u, 1, 16)) {
        const bool corner = (u == 1 || u == 16) && (v == 2 || v == 17);
        if (corner) return Part::None;
        // frame is 0 or 1 here. The pattern repeats every 4 pixels and frame 1 shifts it by 2, so
        // links and gaps swap: u = 4 gives 0, a link, in frame 0 and 2, plain tread, in frame 1.
        return ((u + frame * 2) % 4) < 2 ? Part::TreadLink : Part::Tread;
    }
    return Part::None;
}

// Player 2: a boxy steel-blue tank with red-trimmed side skirts, a square
// turret and twin guns.
Part shapeTwo(int u, int v, int frame) {
    if (u == 18 && (in(v, 7, 8) || in(v, 11, 12))) return Part::Muzzle;
    if (in(u, 11, 17) && (in(v, 7, 8) || in(v, 11, 12))) return Part::Barrel;
    if (in(u, 5, 11) && in(v, 5, 14)) {
        const bool chamfer = (u == 5 || u == 11) && (v == 5 || v == 14);
        // A cut corner is not returned as empty; it falls through to the hull test below, so hull
        // shows there.
        if (!chamfer) {
            if ((u == 7 && v == 7) || (in(u, 7, 8) && in(v, 11, 12))) return Part::Hatch;
            return Part::Turret;
        }
    }
    if (in(u, 2, 16) && in(v, 3, 16)) {
        // The first and last hull rows become the trim. This must come before the plain hull
        // return, which covers the same rows.
        if ((v == 3 || v == 16) && in(u, 3, 14)) return Part::Mark;
        if (u == 2 && (in(v, 6, 7) || in(v, 12, 13))) return Part::Exhaust;
        if (in(u, 15, 16)) return Part::Deck;
        return Part::Hull;
    }
    if ((in(v, 1, 2) || in(v, 17, 18)) && in(u, 1, 17)) {
        const bool corner = (u == 1 || u == 17) && (v == 1 || v == 18);
        if (corner) return Part::None;
        // One pixel in four is a link, at u = 4, 8, 12, 16 in frame 0 and at 2, 6, 10, 14 in frame
        // 1.
        return ((u + frame * 2) % 4) == 0 ? Part::TreadLink : Part::Tread;
    }
    return Part::None;
}

// Local (u forward, v across) to sheet pixel, for each facing.
void toLocal(int facing, int x, int y, int& u, int& v) {
    switch (facing) {
        case 0: u = 19 - y; v = x; break;       // up
        case 1: u = y; v = 19 - x; break;       // down
        case 2: u = 19 - x; v = y; break;       // left
        default: u = x; v = y; break;           // right
    }
}

// light: +1 on edges facing the light (top, left), -1 on edges facing away,
// -2 where a higher part casts its shadow, 0 elsewhere.
uint8_t partColour(Part p, int light, int player) {
    const uint8_t hull = player == 1 ? kOlive : kSteel;
    // Moves two steps along a colour ramp and clamps, so the index never leaves the entries base
    // to base + hi. A lit turret is 5 + 2 = 7, the last step; a lit gold mark would be 1 + 2 = 3
    // and is held at 2.
    auto shade = [&](uint8_t base, int mid, int hi) {
        int i = mid;
        if (light == 1) i = mid + 2;
        if (light == -1) i = mid - 2;
        if (light == -2) i = mid - 2;
        return static_cast<uint8_t>(base + std::clamp(i, 0, hi));
    };
    switch (p) {
        case Part::Tread: return shade(kTread, 4, 7);
        // Links have just two tones, and the hatch and exhaust have one, so these small details
        // stay readable whatever the light.
        case Part::TreadLink: return static_cast<uint8_t>(kTread + (light == 1 ? 3 : 2));
        case Part::Hull: return shade(hull, 4, 7);
        case Part::Deck: return shade(hull, 3, 7);
        case Part::Exhaust: return static_cast<uint8_t>(kTread + 1);
        case Part::Mark: return player == 1 ? shade(kGold, 1, 2) : shade(kRed, 2, 3);
        case Part::Turret: return shade(hull, 5, 7);
        case Part::Hatch: return static_cast<uint8_t>(hull + 7);
        case Part::Barrel: return shade(kTread, 5, 7);
        case Part::Muzzle: return shade(kTread, 3, 7);
        case Part::None: break;
    }
    return kSheetWhite;
}

// Puts a solid-put sprite's outline and drop shadow around its shape.
void outlineAndShadow(Canvas& c, const std::vector<bool>& solid, uint8_t outline, bool shadow) {
    auto is = [&](int x, int y) { return c.inside(x, y) && solid[static_cast<std::size_t>(y) * c.width + x]; };
    // Outline pixels go into their own mask. Marking them in solid during the scan would make
    // later pixels see them as shape, and the outline would spread right and down.
    std::vector<bool> ring(solid.size(), false);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (!is(x, y) && (is(x - 1, y) || is(x + 1, y) || is(x, y - 1) || is(x, y + 1))) {
                c.set(x, y, outline);
                ring[static_cast<std::size_t>(y) * c.width + x] = true;
            }
    if (!shadow) return;
    auto any = [&](int x, int y) {
        return c.inside(x, y) && (solid[static_cast<std::size_t>(y) * c.width + x] ||
                                  ring[static_cast<std::size_t>(y) * c.width + x]);
    };
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (!any(x, y) && any(x - 1, y - 1)) c.set(x, y, static_cast<uint8_t>(kShade + 2));
}

}  // namespace

// Takes frame 1 or 2, while the shape functions count from 0. Every player number other than 1
// draws the second tank.
Canvas drawTank(int player, int facing, int frame) {
    Canvas c(20, 20, kSheetWhite);
    // All parts are found before any pixel is coloured, because the lighting also looks at the
    // neighbours to the right and below.
    std::vector<Part> parts(400, Part::None);
    auto partAt = [&](int x, int y) {
        // Outside the cell counts as empty, with height 0, so a part touching the border still
        // gets an edge there.
        if (x < 0 || y < 0 || x > 19 || y > 19) return Part::None;
        return parts[static_cast<std::size_t>(y) * 20 + x];
    };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int u = 0;
            int v = 0;
            toLocal(facing, x, y, u, v);
            parts[static_cast<std::size_t>(y) * 20 + x] =
                player == 1 ? shapeOne(u, v, frame - 1) : shapeTwo(u, v, frame - 1);
        }
    std::vector<bool> solid(400, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Part p = partAt(x, y);
            if (p == Part::None) continue;
            solid[static_cast<std::size_t>(y) * 20 + x] = true;
            const int h = heightOf(p);
            int light = 0;
            // The first test that holds decides. A pixel lower on both sides, as on a
            // one-pixel-wide part, is lit and not dark. Cast shadow comes last, so a hull pixel
            // just right of the turret darkens only if it is not itself on an edge.
            if (heightOf(partAt(x - 1, y)) < h || heightOf(partAt(x, y - 1)) < h) light = 1;
            else if (heightOf(partAt(x + 1, y)) < h || heightOf(partAt(x, y + 1)) < h) light = -1;
            else if (heightOf(partAt(x - 1, y)) > h || heightOf(partAt(x, y - 1)) > h ||
                     heightOf(partAt(x - 1, y - 1)) > h)
                light = -2;
            c.set(x, y, partColour(p, light, player));
        }
    outlineAndShadow(c, solid, kOutline, true);
    return c;
}

Canvas drawExplosion(int frame) {
    Canvas c(20, 20, kBlack);
    const double cx = 9.5;
    const double cy = 9.5;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            double heat = -1;
            if (frame == 1) {
                // Heat falls with distance from the centre, and noise makes the rim ragged. With
                // noise at 0.5, which adds nothing, heat drops to the 0.18 cut-off at d = 0.87 * 5
                // = 4.35; the second frame's formula reaches about 7.9, so the ball grows.
                heat = 1.05 - d / 5.0 + 0.35 * (valueNoise(x * 0.7, y * 0.7, 11) - 0.5);
            } else if (frame == 2) {
                heat = 1.1 - d / 8.6 + 0.55 * (valueNoise(x * 0.55, y * 0.55, 23) - 0.5);
            } else {
                // Flames: tongues licking upwards from a bed of fire.
                const int seed = frame == 3 ? 37 : 53;
                const double rise = frame == 3 ? 0.0 : 2.5;
                // Strongest in the middle columns and nearly 0 at the sides, while up grows from
                // 0.05 in the top row to 1 in the bottom row. Their product keeps the fire wide
                // and hot below and narrow above.
                const double across = 1.0 - std::fabs(x - cx) / 9.8;
                const double up = (y + 1) / 20.0;
                // The smaller factor on y stretches the noise vertically, which turns blobs into
                // tongues.
                const double n = valueNoise(x * 0.45, (y + rise) * 0.32, seed);
                const double n2 = valueNoise(x * 0.9, (y + rise) * 0.8, seed + 1);
                heat = across * (0.30 + 0.85 * up) + 0.75 * (n - 0.5) + 0.25 * (n2 - 0.5) - 0.05;
            }
            if (heat <= 0.18) continue;
            // Rescales heat so that the cut-off maps to the start of the ramp and 1.0 to its end;
            // hotter values are clamped.
            const double t = std::clamp((heat - 0.18) / 0.82, 0.0, 1.0);
            c.set(x, y, rampAt(ramp(kFire + 1, 15), t, x, y));
        }
    if (frame == 1) {
        static const int sparks[][2] = {{2, 4}, {16, 3}, {18, 12}, {3, 15}, {9, 1}, {10, 18}, {1, 9}, {17, 17}};
        // Sparks are fixed points set after the heat loop, so they show even where the fire has
        // coloured the pixel.
        for (const auto& s : sparks) c.set(s[0], s[1], static_cast<uint8_t>(kFire + 13));
    }
    if (frame == 2) {
        static const int sparks[][2] = {{0, 2}, {19, 1}, {19, 17}, {1, 18}, {10, 0}, {0, 10}};
        for (const auto& s : sparks) c.set(s[0], s[1], static_cast<uint8_t>(kFire + 11));
    }
    return c;
}

// Weapon 1 is four nested discs, tested from the hot centre outwards; any other value gives the
// spiked shot. Pixels beyond the last radius stay white.
Canvas drawShot(int weapon) {
    Canvas c(20, 20, kSheetWhite);
    const double cx = 9.5;
    const double cy = 9.5;
    if (weapon == 1) {
        for (int y = 5; y <= 14; ++y)
            for (int x = 5; x <= 14; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= 1.6) c.set(x, y, static_cast<uint8_t>(kFire + 15));
                else if (d <= 2.5) c.set(x, y, static_cast<uint8_t>(kFire + 12));
                else if (d <= 3.3) c.set(x, y, static_cast<uint8_t>(kFire + 8));
                else if (d <= 4.1) c.set(x, y, static_cast<uint8_t>(kFire + 3));
            }
        return c;
    }
    for (int y = 5; y <= 14; ++y)
        for (int x = 5; x <= 14; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            const double a = std::atan2(y - cy, x - cx);
            // The cosine peaks four times per turn, and the sixth power narrows the peaks into
            // spikes. Without the max, the negative halves would turn positive under the even
            // power and make eight spikes.
            const double spike = std::pow(std::max(0.0, std::cos(4.0 * a + kPi / 4)), 6);
            // The rim lies at 3.3 between spikes and at 4.9 on a tip. The outline follows it 0.8
            // further out, as far as the 10 by 10 box allows.
            const double edge = 3.3 + 1.6 * spike;
            if (d <= 1.4) c.set(x, y, static_cast<uint8_t>(kPlasma + 4));
            else if (d <= 2.3) c.set(x, y, static_cast<uint8_t>(kPlasma + 3));
            else if (d <= 3.0) c.set(x, y, static_cast<uint8_t>(kPlasma + 2));
            else if (d <= edge) c.set(x, y, static_cast<uint8_t>(kRed + 1));
            else if (d <= edge + 0.8) c.set(x, y, kOutline);
        }
    return c;
}

Canvas drawWater(int frame) {
    Canvas c(20, 20, kWater);
    const double ph = frame == 1 ? 0.0 : kPi * 0.9;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The factors of x and y are whole numbers over 20, so a step of 20 pixels adds full
            // turns and the cell joins its own copies without a seam. Changing one to a fraction
            // would break that.
            const double w1 = std::sin(2 * kPi * (2 * x + y) / 20.0 + ph);
            const double w2 = std::sin(2 * kPi * (x - 2 * y) / 20.0 - 2 * ph);
            const double w3 = std::sin(2 * kPi * (3 * x + 2 * y) / 20.0 + 3 * ph);
            // The weights add up to 0.46, so v stays between 0.04 and 0.96. Only places where the
            // waves nearly agree pass 0.80 and get the bright crests below.
            const double v = 0.5 + 0.22 * w1 + 0.16 * w2 + 0.08 * w3;
            uint8_t col = rampAt(ramp(kWater + 1, 5), v, x, y);
            if (v > 0.86) col = static_cast<uint8_t>(kWater + 7);
            else if (v > 0.80) col = static_cast<uint8_t>(kWater + 6);
            c.set(x, y, col);
        }
    return c;
}

Canvas drawTrees() {
    Canvas c(43, 20, kSheetWhite);
    struct Crown {
        double x, y, r;
    };
    static const Crown crowns[] = {{8.5, 10.8, 7.6}, {21.0, 9.2, 8.6}, {33.8, 10.8, 7.6}, {14.5, 13.5, 5.0},
                                   {28.0, 13.8, 5.0}};
    // The direction towards the light, up and to the left, with a length of about 1, so that its
    // product with a unit normal can be used directly as brightness.
    const double lx = -0.55, ly = -0.62, lz = 0.56;
    std::vector<bool> solid(43 * 20, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 43; ++x) {
            double best = -1;
            double nx = 0, ny = 0, nz = 0;
            for (const Crown& k : crowns) {
                // A bumpy crown: the radius wobbles with the angle.
                const double a = std::atan2(y - k.y, x - k.x);
                // Seven bumps run round each crown, with a radius between 0.84 and 1.00 of k.r.
                // Adding k.x shifts them so that the crowns do not look alike.
                const double r = k.r * (0.92 + 0.08 * std::sin(a * 7 + k.x));
                const double dx = (x - k.x) / r;
                const double dy = (y - k.y) / r;
                const double dd = dx * dx + dy * dy;
                if (dd > 1) continue;
                // Surface height of a ball whose centre sits higher the larger the crown is. Where
                // crowns overlap, the highest surface wins, whatever their order in the table.
                const double z = std::sqrt(1 - dd) * r + k.r * 0.35;
                if (z > best) {
                    best = z;
                    nx = dx;
                    ny = dy;
                    nz = std::sqrt(1 - dd);
                }
            }
            // Any covered pixel has a height above 0, so a negative best means that no crown
            // reached it.
            if (best < 0) continue;
            solid[static_cast<std::size_t>(y) * 43 + x] = true;
            double b = nx * lx + ny * ly + nz * lz;
            // Sides turned away from the light are clamped to 0 and still get 0.15, so they are
            // dim and not lost. The noise added next breaks up the smooth balls into foliage.
            b = 0.15 + 0.85 * std::clamp(b, 0.0, 1.0);
            b += 0.34 * (valueNoise(x * 0.8, y * 0.8, 71) - 0.5) + 0.18 * (hash01(x, y, 5) - 0.5);
            c.set(x, y, rampAt(ramp(kLeaf + 1, 9), b, x, y));
        }
    outlineAndShadow(c, solid, kLeaf, true);
    // The corner that the eraser cells share with the tree block stays white.
    for (int x = 40; x <= 42; ++x) c.set(x, 0, kSheetWhite);
    return c;
}

Canvas drawWall() {
    Canvas c(20, 20, kMortar);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool front = y >= 16;  // the south face, in shadow
            const int row = front ? 4 : y / 4;
            const int rowTop = front ? 16 : row * 4;
            // Odd rows shift by 5, half a brick, so the upright joints are staggered. Joints
            // repeat every 10 pixels and so line up across neighbouring 20-pixel cells.
            const int offset = (row % 2) * 5;
            const int brickLen = 10;
            const int bx = (x + offset) % brickLen;
            // Each row meets at most brick numbers 0 to 2, so steps of 7 keep the ids of different
            // rows apart, and all pixels of one brick hash to the same base shade.
            const int brickId = (x + offset) / brickLen + row * 7;
            if (y == rowTop || bx == 0) {
                c.set(x, y, static_cast<uint8_t>(front ? kMortar : kMortar + 1));
                continue;
            }
            int shade = 2 + static_cast<int>(hash01(brickId, row, 9) * 2.99);
            // The mortar takes the first row and column of a brick, so the highlight sits just
            // inside them and the dark edge on the opposite sides.
            if (y == rowTop + 1 || bx == 1) shade += 1;
            if (y == rowTop + 3 || bx == brickLen - 1) shade -= 1;
            // The south face is two steps darker. A brick of base shade 2 ends at 0, and its lower
            // edge, at -1, is clamped to 0 too.
            if (front) shade -= 2;
            c.set(x, y, static_cast<uint8_t>(kBrick + std::clamp(shade, 0, 5)));
        }
    // Drawn after the loop because it replaces the last row of the fourth brick course.
    c.fill(0, 15, 19, 15, static_cast<uint8_t>(kBrick + 5));  // the lit top edge
    return c;
}

Canvas drawHouse() {
    // A hipped roof seen from above: four slopes meeting at a short ridge,
    // each lit by how it faces the light from the top left.
    Canvas c(20, 20, kSheetWhite);
    std::vector<bool> solid(400, false);
    const int x1 = 1, y1 = 2, x2 = 18, y2 = 17;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            solid[static_cast<std::size_t>(y) * 20 + x] = true;
            const int dl = x - x1, dr = x2 - x, dt = y - y1, db = y2 - y;
            // The nearest edge decides which slope a pixel belongs to; no ridge or hip lines are
            // stored.
            const int nearest = std::min({dl, dr, dt, db});
            int shade = 0;
            int dist = nearest;
            if (nearest == dt) shade = 5;
            else if (nearest == dl) shade = 4;
            else if (nearest == db) shade = 1;
            else shade = 2;
            const int ties = (dl == nearest) + (dr == nearest) + (dt == nearest) + (db == nearest);
            // Equal distances mark the diagonal hips. The corner (1,2) ties top and left and gets
            // 5; the corner (18,17) ties right and bottom and gets 3.
            if (ties > 1) shade = (nearest == dt || nearest == dl) ? 5 : 3;  // hips and ridge
            else if (dist % 3 == 2) shade -= 1;  // courses of tiles
            c.set(x, y, static_cast<uint8_t>(kRoof + std::clamp(shade, 0, 5)));
        }
    // Chimney on the lit slope, with its shadow on the roof.
    c.fill(12, 4, 14, 6, static_cast<uint8_t>(kPlaster + 1));
    // Overwrites the top row of the chimney block, so it must follow the fill above.
    c.fill(12, 4, 14, 4, static_cast<uint8_t>(kPlaster + 2));
    c.set(13, 5, kOutline);
    // These two fills are the part of the chimney's block, moved one pixel right and down, that
    // the chimney itself does not cover.
    c.fill(15, 5, 15, 7, static_cast<uint8_t>(kRoof));
    c.fill(13, 7, 14, 7, static_cast<uint8_t>(kRoof));
    outlineAndShadow(c, solid, static_cast<uint8_t>(kRoof), true);
    return c;
}

// Starts from an all-white sheet, so areas that no sprite or text covers stay white.
Canvas drawSheet(const Fonts& fonts) {
    Canvas sheet(320, 200, kSheetWhite);
    const auto put = [&sheet](const Canvas& picture, assets::SheetCell cell) {
        sheet.blit(picture, assets::kSheetCells[cell].x1, assets::kSheetCells[cell].y1);
    };
    // Player tanks: facings right, down, left, up from the top; two frames side by side.
    static const int facingRows[4] = {3, 1, 2, 0};
    for (int row = 0; row < 4; ++row)
        for (int frame = 1; frame <= 2; ++frame) {
            // Relies on the cells being numbered by row, two frames each: row 3, frame 2 is 3 * 2
            // + 2 - 1 = 7 past the first. The second tank adds SprP2Right1 to this number, which
            // matches only while SprP1Right1 is 0.
            const int cell = assets::SprP1Right1 + row * 2 + frame - 1;
            put(drawTank(1, facingRows[row], frame), static_cast<assets::SheetCell>(cell));
            put(drawTank(2, facingRows[row], frame),
                static_cast<assets::SheetCell>(cell + assets::SprP2Right1));
        }
    for (int f = 1; f <= 4; ++f)
        put(drawExplosion(f), static_cast<assets::SheetCell>(assets::SprExplosion1 + f - 1));
    put(drawShot(2), assets::SprShot2);
    put(drawShot(1), assets::SprShot1);
    put(drawWater(1), assets::SprWater1);
    put(drawWater(2), assets::SprWater2);
    put(drawTrees(), assets::SprTrees);
    put(drawWall(), assets::SprWall);
    put(drawHouse(), assets::SprHouse);
    // The eraser cell at (160,0) stays plain white, 21 x 21.
    const uint8_t note = static_cast<uint8_t>(kGrey + 2);
    fonts.alt.draw(sheet, "BROVA SPRITE SHEET", 196, 4, note);
    // The positions in this text are typed by hand, while the sprites take theirs from
    // kSheetCells, so moving a cell means editing the legend too.
    static const char* legend[] = {
        "tanks 20x20, two tread frames,",
        "player 1 at x 0, player 2 at x 60;",
        "rows: right, down, left, up",
        "fire at y 80, 0 = see-through",
        "shots: MegaNuke x 100, Nuke x 120",
        "water x 120 and 140, y 0",
        "trees 43x20 at 120,20",
        "wall 120,40   house 120,60",
        "eraser 160,0: keep 21x21 white",
    };
    int y = 16;
    for (const char* line : legend) {
        fonts.small.draw(sheet, line, 196, y, note);
        // Nine lines at 8 pixels each put the last one at y = 80.
        y += 8;
    }
    return sheet;
}

}  // namespace art
