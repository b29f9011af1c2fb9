// The bilinear lookup of the current map's elevation grid at a fractional cell
// position, with the land-cover class of the cell.
#pragma once

#include <cstdint>

// x: column from the west edge, y: row from the south edge. Sets cover to 0 and the
// elevation to the map's no-data value first; false when floor(x), floor(y) lie off
// the grid. Otherwise the elevation is bilinear between the cell and its east, north
// and north-east neighbours (held to the last column and row), rounded to 0.1 m
// (halves to even), and cover is the class of the cell while land cover is in use.
bool GridElevationAt(float x, float y, float& elevation, uint8_t& cover);

// Lets the corner model's map lookups (LatLonToGridCell) reach GridElevationAt.
void InstallGridElevationAt();
