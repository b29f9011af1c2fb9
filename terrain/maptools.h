// Tools over the current map and the map pictures: fitting a new map to a picture
// or its selection, finding the highest or lowest cell inside a picture, and the
// history of the maps built or opened during the run. The map properties window
// and the picture windows come in as values and hooks; nothing here shows a window.
#pragma once
#include "platform/hookslot.h"
#include "platform/numbertext.h"   // PlainFloatText: the positions of the map properties

#include "geo/corners.h"
#include "terrain/mapmodel.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// A picture window's selection rectangle Shape2, in pixels.
struct PictureSelection {
    bool visible = false;
    double left = 0, top = 0, width = 0, height = 0;
};

// What the map tools put into the map properties window: its caption (empty: keep
// its own), the centre longitude and latitude, the width and height in pixels and
// the north-south size in km; modal or not.
struct MapPropertiesFill {
    bool modal = false;
    QString caption;
    QString Text1, Text2, Text3, Text4, Text6;
};
// Opens the map properties window owned by the main window and sets its boxes in
// the order Text1, Text2, Text3, Text4, Text6 (each running its change handler).
// Set by the program; unset: nothing opens.
inline Hook<void(const MapPropertiesFill&)> OpenMapPropertiesHook{"OpenMapPropertiesHook"};

// ---- fitting a map ----
struct MapFitResult {
    bool ok = false;          // false: not a map picture, or a latitude span of 0
    float centreLon = 0, centreLat = 0;
    int width = 0, height = 0;
    double sizeKm = 0;        // latitude span on the 6367 km sphere
    MapPropertiesFill fill;   // modal, Text1..Text4 and Text6
};
// The centre and size of the selection (its corner pixels, right and bottom edges
// inclusive) or of the whole picture (the means of its corners).
MapFitResult ComputeMapFit(const PictureFrame& picture, const PictureSelection& selection);
// Computes the fit and, when it holds, opens the map properties window with it.
// Answers whether the window was asked for.
bool FitMapToSelection(const PictureFrame& picture, const PictureSelection& selection);

// ---- highest and lowest cell ----
// The cell of a position on the grid (whole numbers); false when off the grid.
using GridCellLookup = std::function<bool(double lon, double lat, int& x, int& y)>;
struct PeakSearchResult {
    bool found = false;       // false: not a map picture, or no cell in the box
    int x = 0, y = 0;         // the cell, x from the west edge, y from the south
    int16_t elevation = 0;
    float lon = 0, lat = 0;   // its position from the map corners
    int lowX = 0, highX = 0, lowY = 0, highY = 0;   // the scanned box
};
// The box of cells covered by the picture (or its selection, held to the picture),
// scanned column by column from the west, each column from the south; strict
// comparison keeps the first of equal cells.
PeakSearchResult FindPeakCell(const PictureFrame& picture, const PictureSelection& selection, bool lowest,
                              const ElevationGridType& grid, const MapCornersType& corners,
                              const GridCellLookup& cellOf);
// The same over the current map (ElevationGrid, MapCorners, LatLonToGridCell).
PeakSearchResult FindPeakOnMap(const PictureFrame& picture, const PictureSelection& selection, bool lowest);

// ---- map history ----
struct MapHistoryEntry {
    float lat = 0, lon = 0, size = 0;
    int32_t nx = 0, ny = 0;
    QString fileName;         // without its folder
};
struct MapHistoryState {
    std::vector<MapHistoryEntry> entries;   // entry k (from 1) at index k - 1
    int16_t position = 0;                   // 0 before the first map
    bool itemsEnabled = false;              // "Попередня карта" and "Наступна карта" (the menu follows)
};
// The history of the run (never saved).
inline MapHistoryState MapHistory;

// The pictures of toolbar buttons 9 and 10, as indexes of the four history pictures:
// 0 previous available, 2 previous not available, 1 next available, 3 next not.
struct MapHistoryPictures {
    int previous = 2, next = 3;
};
MapHistoryPictures MapHistoryButtonPictures(const MapHistoryState& history);

// what 0: appends the current map (MapRecord, the grid's size, MapFileName) and
// enables both items; 1: one entry back; 2: one entry forward. For 1 and 2 fill
// holds what the map properties window shows (modeless). Answers whether the
// window is to open.
bool StepMapHistory(MapHistoryState& history, int16_t what, MapPropertiesFill& fill);

// Sets the pictures of toolbar buttons 9 and 10; set by the program.
inline Hook<void(int previous, int next)> MapHistoryPicturesHook{"MapHistoryPicturesHook"};
// StepMapHistory on MapHistory, then the main menu's items "mnuFileMapPrev" and
// "mnuFileMapNext" (enabled once there is a map), the toolbar pictures and, for 1
// and 2, the map properties window.
void UpdateMapHistoryMenus(int16_t what);
