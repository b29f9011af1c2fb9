// The pixels of a one-pixel line as the picture boxes set them: Bresenham from
// the start towards the end, the end pixel left out. The picture box's own line
// and the network drawing's culling of hidden links both step through lines with
// it, so the pixels they reckon with are the pixels drawn.
#pragma once

#include <cstdlib>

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
