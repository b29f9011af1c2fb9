/*
 * Turns arrow keys and clicks in a five-column block of cells into map positions: the move is made
 * in grid indices from CursorPosition, held to the grid, then interpolated between the map
 * corners.
 */
#include "picture/gridview.h"

#include "geo/cursorinfo.h"
#include "terrain/mapmodel.h"

#include <algorithm>

namespace {

// The position of grid column x and row y of the current map: x from the west
// edge, y from the south edge, through the map corners.
float GridLon(int32_t x)
{
    const int ux = ElevationGrid.UpperX();
    // With an upper index of 0 there is no span to divide by, so the west corner is the answer.
    if (ux <= 0)
        return MapCorners.lon1;
    return MapCorners.lon1 + (MapCorners.lon2 - MapCorners.lon1) * float(x) / float(ux);
}

float GridLat(int32_t y)
{
    const int uy = ElevationGrid.UpperY();
    if (uy <= 0)
        return MapCorners.lat3;
    return MapCorners.lat3 + (MapCorners.lat2 - MapCorners.lat3) * float(y) / float(uy);
}

}  // namespace

bool GridArrowTarget(int key, float& lon, float& lat)
{
    const int32_t x = CursorPosition.x, y = CursorPosition.y;
    // Preset from the cursor, so the coordinate the key leaves alone is not snapped to a grid
    // line.
    lon = CursorPosition.lon;
    lat = CursorPosition.lat;
    switch (key) {
    case kVkLeft:
        lon = GridLon(std::max(0, x - 1));
        return true;
    case kVkRight:
        lon = GridLon(std::min(ElevationGrid.UpperX(), x + 1));
        return true;
    case kVkUp:
        lat = GridLat(std::min(ElevationGrid.UpperY(), y + 1));
        return true;
    case kVkDown:
        lat = GridLat(std::max(0, y - 1));
        return true;
    default:
        return false;
    }
}

void GridCellTarget(int index, float& lon, float& lat)
{
    const int column = index % 5, row = index / 5;
    // Index 7 is column 2, row 1: x stays and y grows by 1, since rows run south and y north.
    const int32_t x = std::clamp(CursorPosition.x + column - 2, 0, ElevationGrid.UpperX());
    const int32_t y = std::clamp(CursorPosition.y - row + 2, 0, ElevationGrid.UpperY());
    lon = GridLon(x);
    lat = GridLat(y);
}
