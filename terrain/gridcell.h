// Lookups of the current map's elevation grid: the bilinear elevation at a
// fractional cell position, and the cell of a position through the map's corners.
#pragma once

#include <cstdint>

// x: column from the west edge, y: row from the south edge. Sets cover to 0 and the
// elevation to the map's no-data value first; false when floor(x), floor(y) lie off
// the grid. Otherwise the elevation is bilinear between the cell and its east, north
// and north-east neighbours (held to the last column and row), rounded to 0.1 m
// (halves to even), and cover is the class of the cell while land cover is in use.
bool GridElevationAt(float x, float y, float& elevation, uint8_t& cover);

// Cell of the current elevation grid for a position (x from the west edge, y from
// the south edge), with its elevation (bilinear, 0.1 m; the map's no-data value off
// the grid) and land-cover class. whole != 0 makes x and y whole numbers. True when
// the cell lies on the grid.
bool LatLonToGridCell(double lon, double lat, float& x, float& y, float& elevation, int16_t whole,
                      uint8_t& cover);
