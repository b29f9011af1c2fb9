// The one current map of the program: its record, corners, elevation grid and
// land-cover grid, the rule that places the corners, and the binary map file.
#pragma once

#include "platform/largebuffer.h"
#include "platform/numeric.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// A two-dimensional array indexed (x, y) from 0, x from west to east and y from
// SOUTH to north (row 0 is the southern edge). Cells are stored x fastest, so
// the storage order is the order of the map file.
template <typename T>
class Grid2D {
public:
    Grid2D() = default;
    Grid2D(int nx, int ny) { Redim(nx, ny); }

    // Re-dimensions to nx by ny cells, all 0 (both at least 1). When the cells
    // cannot be had (std::bad_alloc) the grid stays as it was, sizes and cells.
    void Redim(int nx, int ny)
    {
        const int x = nx < 1 ? 1 : nx;
        const int y = ny < 1 ? 1 : ny;
        cells_.assign(static_cast<size_t>(x) * static_cast<size_t>(y), T{});
        nx_ = x;
        ny_ = y;
    }

    int nx() const { return nx_; }              // number of columns
    int ny() const { return ny_; }              // number of rows
    int UpperX() const { return nx_ - 1; }      // upper bound of the first dimension
    int UpperY() const { return ny_ - 1; }      // upper bound of the second dimension
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < nx_ && y < ny_; }

    T& operator()(int x, int y) { return cells_[Index(x, y)]; }
    const T& operator()(int x, int y) const { return cells_[Index(x, y)]; }

    // Raw cells, x fastest, southern row first.
    T* data() { return cells_.data(); }
    const T* data() const { return cells_.data(); }
    size_t size() const { return cells_.size(); }

    void Fill(T value) { std::fill(cells_.begin(), cells_.end(), value); }

    bool operator==(const Grid2D& o) const = default;

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x); }

    int nx_ = 1;
    int ny_ = 1;
    std::vector<T, LargeBufferAllocator<T>> cells_ = std::vector<T, LargeBufferAllocator<T>>(1);
};

using ElevationGridType = Grid2D<int16_t>;
using LandCoverGridType = Grid2D<uint8_t>;

// The words of the not-enough-memory message for an elevation grid of nx by ny cells.
QString ElevationGridMemoryWhat(qint64 nx, qint64 ny);
// The same for a land-cover grid.
QString LandCoverGridMemoryWhat(qint64 nx, qint64 ny);

// The map record: centre, north-south size and the drawing values of the map
// picture (the drawing values carry the meanings of a picture window's values of
// the same names). On disk it is 50 packed bytes; in memory it is a plain struct.
struct MapRecordType {
    float lon = 0;          // centre longitude, degrees, east positive
    float lat = 0;          // centre latitude, degrees, north positive
    float size = 0;         // north-south extent in km between first and last row (>= 0.5 once corners are computed)
    int16_t Mapmode = 0;    // drawing mode of the map picture
    float con = 0;          // contrast
    float bri = 0;          // brightness
    float minx = 0;         // lower end of the colour-scale elevation range, m
    float maxx = 0;         // upper end of the colour-scale elevation range, m
    float light = 0;        // azimuth of the relief light, degrees
    uint8_t c1 = 0;         // contour-line selection bits
    uint8_t adjust = 0;     // option bits of the map drawing
    float hmin = 0;         // lowest ground elevation of the grid, m
    float hmax = 0;         // highest ground elevation of the grid, m
    float hmoy = 0;         // mean ground elevation of the grid, m
    uint8_t spare1 = 0;     // kept in the map file, not used
    uint8_t spare2 = 0;     // kept in the map file, not used (one code-page character)

    bool operator==(const MapRecordType&) const = default;
};

// The corners block: positions of the four corner cells of the grid, corner 1 =
// north-west, 2 = north-east, 3 = south-east, 4 = south-west; then the flag that
// city names are drawn on the map picture. On disk 34 packed bytes.
struct MapCornersType {
    float lon1 = 0, lon2 = 0, lon3 = 0, lon4 = 0;
    float lat1 = 0, lat2 = 0, lat3 = 0, lat4 = 0;
    int16_t city = 0;

    bool operator==(const MapCornersType&) const = default;
};

// The current map (live for the whole run).
extern MapRecordType MapRecord;
extern MapCornersType MapCorners;
extern ElevationGridType ElevationGrid;   // ground elevation, m
extern LandCoverGridType LandCoverGrid;   // land-cover classes 0..15; 1 by 1 while land cover is off
// True once LandCoverGrid holds classes read from land-cover data (a tile or the
// global grid, or a map file that carried them); false while it only holds the
// zeros it was sized with, which are no data although class 0 names water.
extern bool LandCoverGridRead;
extern QString MapFileName;               // path of the current map file
extern bool MapModified;                  // the map changed since it was last opened or saved
// The file the map was last read from or written to; "" for a map never read or
// saved (MapFileName then holds only a proposed name, whose file may be another's).
extern QString MapFileOwn;

// Earth radius of the map and picture geometry, km, and degrees to radians.
inline constexpr double kEarthRadiusKm = num::kEarthRadiusKm;
inline constexpr double kDegToRad = num::kDegToRadMap;

// The east-west width of a map of columns x rows cells in km: its cells are
// square on the ground at the centre latitude, so the north-south size times
// columns over rows (the map properties' "Ширина (км)" and the network report's
// width figure). A map without rows has the width of one row.
double MapWidthKm(const MapRecordType& record, int columns, int rows);

// Raises record.size to 0.5 km when below, then sets MapCorners from the record and
// the dimensions of ElevationGrid: a latitude/longitude rectangle whose cells are
// square on the ground at the centre latitude.
void ComputeMapCorners(MapRecordType& record);

// Sets every cell of ElevationGrid to value inside long operation 4; answers false
// when the user stopped it.
bool FillElevation(int16_t value);

// Gives the long-operation frame the grid's upper column and row indexes (the
// progress totals of the map operations), unless something else already does.
void InstallMapOperationHooks();

// Lets the window events run (the long-operation frame's event hook when set).
void ProcessWindowEvents();

// Writes the current map to path (a temporary file in the same folder, renamed
// over the old one). On success sets MapFileName, clears MapModified and reports
// on the status line; on failure keeps the old file, shows the error and leaves
// both unchanged. Answers whether the file was written.
bool SaveMapFile(const QString& path);

// Reads a map file into the model; true when a map was read. Nothing of the
// current map changes unless the whole file checks out. A map named in a project
// that was moved is looked for in the project's folder, then in the program
// folder (FindMapFile).
bool OpenMapFile(const QString& path);
// Where OpenMapFile finds the map named path (quotes removed): the name itself,
// else the same name in the folder of projectFile, else in programFolder; empty
// when it is in none. Only looks: any thread may ask (a share that stopped
// answering holds a worker, never the window).
QString FindMapFile(const QString& path, const QString& projectFile, const QString& programFolder);
// OpenMapFile where the looks were made already: found is FindMapFile's answer
// for givenPath (empty: nowhere, nothing is read).
bool OpenFoundMapFile(const QString& givenPath, const QString& found);

// The current map in the map file layout.
QByteArray MapFileBytes();
