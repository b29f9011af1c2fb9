// Picture operations that change the current map picture in place: elevation
// bands, flooding from the cursor, cast shadows, grey levels and contour lines.
// Each reads the picture's bitmap into a PixelArray (top-down), changes pixels
// against the elevation grid, draws the array back and lets CommitOverlay ask
// whether the change stays.
//
// The per-pixel work is in the *Pixels functions, which need no window: they
// take the array, the grid and the parameters. A map picture shows grid cell
// (x, ymax - r) at pixel (x + 1, r + 1): north up, the grid's y from the south.
#pragma once

#include "picture/bitmaps.h"
#include "terrain/mapmodel.h"

#include <cstdint>
#include <functional>

struct OverlayShape;

// How a per-pixel pass ended: ran through, stopped by the user (the progress
// callback answered false), or refused (the array smaller than the grid, a
// contour interval that gives band numbers beyond 16 bits, ...).
enum class PixelPass { Done, Stopped, Failed };

// The picture rows (r, from 0 at the top) and columns (x, from 0) a band or
// contour pass covers: the grid's, limited by a visible selection rectangle.
struct PixelRange {
    int firstRow = 0, lastRow = -1;
    int firstColumn = 0, lastColumn = -1;
};
PixelRange GridPixelRange(const ElevationGridType& grid, const OverlayShape* selection);

// True when the array holds a pixel for every grid cell.
bool PixelsCoverGrid(const PixelArray& pixels, const ElevationGridType& grid);

// One colour byte c (toolkit colour) onto one pixel byte p: mode 1 averages,
// mode 2 multiplies (p * c / 255), any other mode takes c; halves to even.
int32_t BlendPixel(int32_t pixel, uint32_t colour, int mode);

// Called after each row (band, contour), with the row number; false stops.
using RowProgress = std::function<bool(int row)>;

// Pixels whose ground lies in lowest..highest take colour (solid) or keep only
// the bytes colour lets through (bitwise AND per byte).
PixelPass BandPixels(PixelArray& pixels, const ElevationGridType& grid, const PixelRange& range, float lowest,
                     float highest, uint32_t colour, bool solid, const RowProgress& progress);

// Contour lines at interval metres: a pixel whose band number (floor of ground
// / interval) differs from its western or southern neighbour's is blended
// (average, else multiply) with colour; thick also writes it up and to the left.
PixelPass ContourPixels(PixelArray& pixels, const ElevationGridType& grid, const PixelRange& range, float interval,
                        uint32_t colour, bool average, bool thick, const RowProgress& progress);

// The flood from seed cell (x0, y0), clamped to the grid. height >= 0 floods the
// connected cells (8 neighbours) whose ground is at or below the seed's ground +
// height; height < 0 those of exactly the seed's ground. The seed pixel takes the
// colour, every other flooded pixel is blended by mode. turn is called at each
// turn of the scan with (quiet turns + 1) * 32; false stops. passes, when given,
// receives the number of turns.
PixelPass FloodPixels(PixelArray& pixels, const ElevationGridType& grid, int x0, int y0, uint32_t colour,
                      float height, int mode, const std::function<bool(int value)>& turn, int* passes = nullptr);

// Cast shadows: for light from lightAzimuth (degrees from north, clockwise) at
// elevationAngle degrees above the horizon, pixels in the shadow of the terrain
// keep (100 - reduction) % of their red, green and blue (reduction held to
// 0..100). mapSizeKm is the map's north-south size. tick is called at most once
// a second of the monotonic clock with the progress (0..100); false stops.
PixelPass ShadePixels(PixelArray& pixels, const ElevationGridType& grid, double lightAzimuth, double elevationAngle,
                      double reduction, double mapSizeKm, const std::function<bool(float progress)>& tick);

// Grey levels: red, green and blue become their mean (halves to even). row is
// called after each row with its number (from 1); false stops.
PixelPass GreyPixels(PixelArray& pixels, const RowProgress& row);

// ---- the operations on the current map picture (SourcePicture) ----

// Colours the pixels of SourcePicture whose ground lies in lowest..highest
// (long operation 18); solid is bit value 2 of CoverageSettings.AreaStyle.
void ColorElevationBand(float lowest, float highest, uint32_t colour);
// Floods the map picture from CursorPosition (long operation 18) after making
// sure there is one (EnsureSourcePicture).
void FloodPicture(uint32_t colour, float height, int16_t mode);
// Shadows for a sun at elevationAngle over the picture's light azimuth (long
// operation 1) after EnsureSourcePicture.
void ShadePicture(double elevationAngle, double reduction);
// Grey levels of SourcePicture (long operation 15); a kept result makes the
// picture's Mapmode 0.
void GreyscalePicture();
// Contour lines over SourcePicture (long operation 18).
void DrawContours(float interval, uint32_t colour, bool average, bool thick);
