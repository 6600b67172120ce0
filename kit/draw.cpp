// Lines, boxes, flood fill and triangles on a layer.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kit/kit_state.h"
#include "kit/pixel_rows.h"

namespace kit {
namespace {

struct Clip {
    int x1, y1, x2, y2;
};

Clip clipBox() {
    const auto& g = detail::graphics();
    return {g.clipX1, g.clipY1, g.clipX2, g.clipY2};
}

inline bool inside(const Clip& c, int x, int y) {
    return x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
}

// The unclipped operations rely on the caller to stay on the layer; they
// still never write outside it.
inline bool onLayer(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

inline int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

void drawLine(int layer, int x1, int y1, int x2, int y2, int colour) {
    uint8_t* p = detail::layerData(layer);
    if (!p) return;
    const Clip c = clipBox();
    const auto value = static_cast<uint8_t>(colour);
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = sign(x2 - x1);
    const int sy = sign(y2 - y1);
    int x = x1;
    int y = y1;
    if (dx >= dy) {
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            if (inside(c, x, y)) p[y * kScreenWidth + x] = value;
            if (error >= 0) {
                x += sx;
                y += sy;
                error += 2 * (dy - dx);
            } else {
                x += sx;
                error += 2 * dy;
            }
        }
    } else {
        int error = 2 * dx - dy - 1;
        for (int i = 0; i <= dy; ++i) {
            if (inside(c, x, y)) p[y * kScreenWidth + x] = value;
            if (error >= 0) {
                x += sx;
                y += sy;
                error += 2 * (dx - dy);
            } else {
                y += sy;
                error += 2 * dx;
            }
        }
    }
}

namespace {

void horizontalRun(uint8_t* p, int x1, int x2, int y, uint8_t value) {
    if (y < 0 || y >= kScreenHeight) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    if (x1 > x2) return;
    detail::fillRow(p + y * kScreenWidth + x1, static_cast<std::size_t>(x2 - x1 + 1), value);
}

}  // namespace

void drawBox(int layer, int x1, int y1, int x2, int y2, int colour) {
    uint8_t* p = detail::layerData(layer);
    if (!p) return;
    const auto value = static_cast<uint8_t>(colour);
    horizontalRun(p, x1, x2, y1, value);
    for (int y = y1 + 1; y < y2; ++y) {
        if (onLayer(x1, y)) p[y * kScreenWidth + x1] = value;
        if (onLayer(x2, y)) p[y * kScreenWidth + x2] = value;
    }
    if (y2 > y1) horizontalRun(p, x1, x2, y2, value);
}

void fillBox(int layer, int x1, int y1, int x2, int y2, int colour) {
    uint8_t* p = detail::layerData(layer);
    if (!p) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, kScreenHeight - 1);
    if (x1 > x2) return;
    const auto width = static_cast<std::size_t>(x2 - x1 + 1);
    const auto value = static_cast<uint8_t>(colour);
    for (int y = y1; y <= y2; ++y) detail::fillRow(p + y * kScreenWidth + x1, width, value);
}

void floodFill(int layer, int x, int y, int colour) {
    uint8_t* p = detail::layerData(layer);
    if (!p) return;
    const Clip c = clipBox();
    if (!inside(c, x, y)) return;
    const auto value = static_cast<uint8_t>(colour);
    const uint8_t old = p[y * kScreenWidth + x];
    if (old == value) return;

    // A clip box all of the one colour (a cleared playfield) fills whole.
    bool uniform = true;
    for (int row = c.y1; row <= c.y2 && uniform; ++row) {
        const uint8_t* line = p + row * kScreenWidth;
        uniform = std::all_of(line + c.x1, line + c.x2 + 1, [old](uint8_t v) { return v == old; });
    }
    if (uniform) {
        for (int row = c.y1; row <= c.y2; ++row)
            detail::fillRow(p + row * kScreenWidth + c.x1, static_cast<std::size_t>(c.x2 - c.x1 + 1), value);
        return;
    }

    // Scan-line fill: each seed paints its whole run, then seeds the runs
    // above and below it. Every painted pixel changes colour, so nothing is
    // visited twice and the stack stays small.
    struct Seed {
        int16_t x, y;
    };
    // Kept between calls so that a fill allocates nothing once warmed up.
    static std::vector<Seed> stack;
    stack.clear();
    stack.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        uint8_t* row = p + s.y * kScreenWidth;
        if (row[s.x] != old) continue;
        int left = s.x;
        while (left > c.x1 && row[left - 1] == old) --left;
        int right = s.x;
        while (right < c.x2 && row[right + 1] == old) ++right;
        detail::fillRow(row + left, static_cast<std::size_t>(right - left + 1), value);
        for (const int ny : {s.y - 1, s.y + 1}) {
            if (ny < c.y1 || ny > c.y2) continue;
            const uint8_t* other = p + ny * kScreenWidth;
            bool inRun = false;
            for (int nx = left; nx <= right; ++nx) {
                if (other[nx] == old) {
                    if (!inRun) stack.push_back({static_cast<int16_t>(nx), static_cast<int16_t>(ny)});
                    inRun = true;
                } else {
                    inRun = false;
                }
            }
        }
    }
}

namespace {

struct Point {
    int x, y;
};

// x of the edge from a (upper) to b on row y, in 16.16 fixed point: the
// edge starts at a.x and steps by dx * 65536 / dy per row (truncated), the
// fraction accumulating from row to row.
long long edgeX(const Point& a, const Point& b, int y) {
    const long long start = static_cast<long long>(a.x) * 65536;
    const int dy = b.y - a.y;
    if (dy == 0) return start;
    const long long step = static_cast<long long>(b.x - a.x) * 65536 / dy;
    return start + step * (y - a.y);
}

inline int wholePart(long long fixed) { return static_cast<int>(fixed >> 16); }

}  // namespace

void fillTriangle(int layer, int x1, int y1, int x2, int y2, int x3, int y3, int colour) {
    uint8_t* p = detail::layerData(layer);
    if (!p) return;
    const Clip c = clipBox();
    const auto value = static_cast<uint8_t>(colour);

    std::array<Point, 3> v = {Point{x1, y1}, Point{x2, y2}, Point{x3, y3}};
    std::stable_sort(v.begin(), v.end(), [](const Point& l, const Point& r) { return l.y < r.y; });
    const Point& a = v[0];
    const Point& b = v[1];
    const Point& cc = v[2];

    const int top = std::max(a.y, c.y1);
    const int bottom = std::min(cc.y, c.y2);
    for (int y = top; y <= bottom; ++y) {
        int from;
        int to;
        if (a.y == cc.y) {
            // All three corners on one row: the row spans them all.
            from = std::min({a.x, b.x, cc.x});
            to = std::max({a.x, b.x, cc.x});
        } else {
            from = wholePart(edgeX(a, cc, y));
            if (y < b.y)
                to = wholePart(edgeX(a, b, y));
            else if (y == b.y)
                to = b.x;
            else
                to = wholePart(edgeX(b, cc, y));
            if (from > to) std::swap(from, to);
        }
        from = std::max(from, c.x1);
        to = std::min(to, c.x2);
        if (from <= to)
            detail::fillRow(p + y * kScreenWidth + from, static_cast<std::size_t>(to - from + 1), value);
    }
}

}  // namespace kit
