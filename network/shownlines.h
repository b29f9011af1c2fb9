// Which of many straight lines, drawn one after another onto a picture in opaque
// colours, still show in the finished picture. The link drawing of the nets puts
// hundreds of thousands of lines onto a picture of a million pixels, so almost all
// of them are painted over by later ones; drawing only the lines that show gives
// the same pixels for a fraction of the work.
//
// The lines are those of GdiLine (network/netdraw.h): one pixel wide, every pixel
// from the start towards the end but the last (dotted: every other one), or wider,
// painted by the toolkit as the rectangle around the segment, flat ends, a pixel
// taken when its centre lies inside.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

struct PictureLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // end points, whole pixels
    int width = 1;                         // 1 or less: one pixel wide
    bool dotted = false;                   // one pixel wide: every other pixel
};

// Calls f(x, y) for every pixel of a one-pixel line from (x1, y1) towards (x2, y2),
// the end pixel left out; dotted: the first, third, fifth... of them.
template <typename F>
void ForEachThinLinePixel(int x1, int y1, int x2, int y2, bool dotted, F&& f)
{
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy, x = x1, y = y1, step = 0;
    while (!(x == x2 && y == y2)) {
        if (!dotted || (step & 1) == 0)
            f(x, y);
        ++step;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// For lines drawn in the order given onto a picture of width x height pixels,
// 1 for each line that sets at least one pixel nobody paints over afterwards
// (and possibly for a few more), 0 for the others: drawing only the lines
// marked 1, in the same order, leaves the same pixels as drawing them all.
std::vector<uint8_t> ShowingLines(const std::vector<PictureLine>& lines, int width, int height);
// The same for count lines given one by one (each may be asked for more than once).
std::vector<uint8_t> ShowingLines(size_t count, const std::function<PictureLine(size_t index)>& lineAt, int width,
                                  int height);
