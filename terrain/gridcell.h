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

// float(tenths / 10) for a whole number of tenths within the elevations' range
// (an int16_t grid: |tenths| <= 327680). The product with 0.1 differs from the
// quotient in the last bit of the double at times, but never after the rounding
// to float in that range (the grid tests check every value), and it costs a
// fraction of the division.
inline float ElevationFromTenths(double tenths) { return static_cast<float>(tenths * 0.1); }

// The current map's grids taken once as plain values, for lookups of many points
// in a row without reading the map's globals at each one. Re-entrant; valid while
// the map's grids are neither resized nor replaced.
struct GridSampler {
    const int16_t* elevations = nullptr;
    const uint8_t* cover = nullptr;   // null while land cover is off or its grid has other rows
    int nx = 1, upperX = 0, upperY = 0;
    int coverNx = 1, coverUpperX = -1;
    int16_t noData = 0;

    static GridSampler Current();

    // GridElevationAt on these grids.
    bool At(float x, float y, float& elevation, uint8_t& cover) const;

    // The n + 1 points of a line (n >= 1): point i < n at (xA + sx * i, yA + sy * i)
    // with sx = (xB - xA) / n, sy likewise (in float), point n at (xB, yB) itself.
    // Writes heights[3 + i] and classes[3 + i] as GridElevationAt gives them.
    void Line(float xA, float yA, float xB, float yB, int n, double* heights, uint8_t* classes) const;
};

// The builds of GridSampler::Line's loop over the points well inside the int range,
// narrowest first; every one gives the same bits. The widest the processor runs is
// taken at start-up.
enum class LineVectorBuild : uint8_t { Scalar, Sse2, Avx2 };
bool LineVectorBuildAvailable(LineVectorBuild build);
// Takes another build for every later line (tests compare them); false, and no
// change, when this processor or this compiler lacks it.
bool UseLineVectorBuild(LineVectorBuild build);
LineVectorBuild LineVectorBuildInUse();

// Cell of the current elevation grid for a position (x from the west edge, y from
// the south edge), with its elevation (bilinear, 0.1 m; the map's no-data value off
// the grid) and land-cover class. whole != 0 makes x and y whole numbers. True when
// the cell lies on the grid.
bool LatLonToGridCell(double lon, double lat, float& x, float& y, float& elevation, int16_t whole,
                      uint8_t& cover);
