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

#include "picture/linesteps.h"   // ForEachThinLinePixel: the pixels of a one-pixel line

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

struct PictureLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // end points, whole pixels
    int width = 1;                         // 1 or less: one pixel wide
    bool dotted = false;                   // one pixel wide: every other pixel
};

// For lines drawn in the order given onto a picture of width x height pixels,
// 1 for each line that sets at least one pixel nobody paints over afterwards
// (and possibly for a few more), 0 for the others: drawing only the lines
// marked 1, in the same order, leaves the same pixels as drawing them all.
std::vector<uint8_t> ShowingLines(const std::vector<PictureLine>& lines, int width, int height);
// The same for count lines given one by one (each may be asked for more than once).
std::vector<uint8_t> ShowingLines(size_t count, const std::function<PictureLine(size_t index)>& lineAt, int width,
                                  int height);
// The same for the pixels of rows top..top + rows - 1 only, as the ascending
// indexes of the lines that set a pixel of those rows nobody paints over
// afterwards (and possibly of a few more): few, where a list of a byte per line
// would be mostly zeros. The rows of a picture are independent of each other, so
// a picture cut into bands may be looked at band by band, side by side: a line
// shows when it shows in any band.
std::vector<size_t> ShowingLinesInRows(size_t count, const std::function<PictureLine(size_t index)>& lineAt,
                                       int width, int height, int top, int rows);
