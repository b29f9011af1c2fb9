// Resampling one pixel array into a rectangle of another through the four source
// positions of the rectangle's corners: the pixel work of every picture merge
// (another picture window, picture files, web tiles, map sheets, charts, land
// cover) and of the rotated, north-up and orthorectified copies.
#pragma once
#include "picture/bitmaps.h"

#include <cstdint>
#include <functional>

// How a warped value combines with the destination byte D (other values replace).
namespace WarpMode {
enum : int16_t { Replace = 0, Blend = 1, Multiply = 2, BitwiseAnd = 3 };
}

// Warps source into the rectangle of destination whose first column is destX + 1
// and first row destY + 1, destWidth x destHeight pixels (clipped to the array).
// (x1, y1) .. (x4, y4) are the source positions (0 at pixel (1, 1), x right, y
// down) of the rectangle's north-west, north-east, south-east and south-west
// pixels. nearest takes the nearest-below source pixel unchanged; otherwise the
// value is interpolated bilinearly and scaled by contrast around mid-grey with
// brightness as the level (in blend mode brightness / 2 is the opacity).
// whiteTransparent leaves the destination wherever the source's three bytes are
// all 253 or more. Only the three colour bytes of pixels inside the rectangle and
// the array are written. Every 32nd row feeds the progress display (unless
// noProgress) and lets events run; a stop request (RunLevel 0) then ends the warp
// with the rows done so far. A rectangle one pixel wide (high) takes every column
// (row) at the rectangle's left (top) end.
void WarpPixels(PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth,
                int32_t destHeight, const PixelArray& source, float x1, float y1, float x2, float y2,
                float x3, float y3, float x4, float y4, int16_t mode, float contrast, float brightness,
                bool noProgress, bool nearest, bool whiteTransparent);

// The same for a source whose rows are not evenly spaced in the quantity the
// corners give (a web map tile, whose rows are even in Mercator y, placed by
// latitude). xs and qs hold the source column and that quantity at the
// rectangle's north-west, north-east, south-east and south-west pixels, both
// interpolated in between as above; rowOf turns the quantity into the source row
// and must be monotone. Positions count from the centre of the source's first
// pixel (0), and the source covers its pixels' whole areas: a position up to half
// a pixel beyond an edge takes the edge pixel, so neighbouring sources meet
// without a gap. Bilinear, no white transparency, no progress display; a stop
// request ends the warp as above.
void WarpPixelsRowsOf(PixelArray& destination, int32_t destX, int32_t destY, int32_t destWidth,
                      int32_t destHeight, const PixelArray& source, const double xs[4], const double qs[4],
                      const std::function<double(double)>& rowOf, int16_t mode, float contrast, float brightness);
