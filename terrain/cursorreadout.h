// The cursor read-out over the current map: the status line, the decimal fields and
// the 5 x 5 cells of the elevation grid view for a position, from the map grid, the
// elevation files and the land-cover data. No window here.
#pragma once

#include "geo/cursorinfo.h"

#include <QString>
#include <array>

struct CursorReadout {
    QString line;                      // the main window's Label1
    QString decLat, decLon;            // DecLat, DecLon
    bool onMap = false;
    std::array<QString, 25> cells;     // the grid view's Label1(0..24)
    QString position;                  // the grid view's Label2
    QString locator;                   // the grid view's Label4
};

// Label k of the grid view shows cell (x + k % 5 - 2, y - k / 5 + 2): label 0 is the
// north-west cell, label 12 the cursor's, 24 the south-east.
std::array<QString, 25> GridViewCells(bool onMap, int x, int y);

// The read-out of a position with the current settings (CoordinateFormat,
// ElevationFromFiles, LandCoverMode). Also sets CursorPosition: lon (brought into
// -180..180) and lat always, x, y and elevation when the position lies on the map.
CursorReadout ComputeCursorReadout(float lon, float lat);
