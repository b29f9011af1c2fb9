// Elevation tile readers of the engine: GTOPO30 ".dem" tiles and DTED cells
// resampled bilinearly into the caller's elevation grid.
//
// The grid is nx by ny signed 16-bit elevations, cell (x, y) at grid[y * nx + x],
// x from west and y from the SOUTH. Each reader changes only the cells its file
// covers, leaves a cell alone when one of its four surrounding posts is void
// (below -4999), rounds halves to even, checks every count it takes from the file
// against the file's length, and keeps no state between calls.
#pragma once

#include "engine/engine_api.h"

#include <cstdint>

inline constexpr const char* kEngineExportGetTopo30 = "gettopo30";
inline constexpr const char* kEngineExportGetDted = "getdted";
inline constexpr const char* kEngineExportGetDtedAt = "getdtedat";

typedef std::int32_t (*EngineGetTopo30Fn)(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                          const char* path, double x, double y, double columnStep,
                                          double rowStep, std::uint8_t sixty);
typedef std::int32_t (*EngineGetDtedFn)(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                        const char* path, std::int32_t variant, std::int32_t x0,
                                        std::int32_t y0, float columnStep, float rowStep);
typedef std::int32_t (*EngineGetDtedAtFn)(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                          const char* path, std::int32_t variant, double x0, double y0,
                                          float columnStep, float rowStep);

// A GTOPO30 tile: big-endian int16 posts at cell centres, rows north to south,
// 4800 x 6000 posts (7200 x 3600 with sixty = 1), 120 posts per degree. Grid column
// j lies (j - x) * columnStep posts east of the tile's west edge; grid row i,
// counted from the NORTH (cell row ny - 1 - i), lies (i - y) * rowStep posts south
// of its north edge. Calls the progress procedure once per grid row (n = i) and
// returns when it answers 0. Answers the number of cells written, or -1 when the
// file is missing or too short.
OVXENG_EXPORT std::int32_t gettopo30(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const char* path, double x, double y, double columnStep,
                                     double rowStep, std::uint8_t sixty);

// A DTED cell (levels 0, 1, 2, any latitude zone). The steps are posts per grid
// column and row at the level-1 rate: column x lies (x - x0) * columnStep / f
// degrees east of the cell's west edge, f the level-1 longitude rate of the cell's
// south latitude (1200, 600, 400, 300, 200), and row y lies (y - y0) * rowStep /
// 1200 degrees north of its south edge. The posts are then read at the file's own
// spacing. Variant -1 (eight-character names) reads like 0. Calls the progress
// procedure once per grid column (n = x). Answers the number of cells written, or
// -1 when the file is missing or its header does not match its length.
OVXENG_EXPORT std::int32_t getdted(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                   const char* path, std::int32_t variant, std::int32_t x0,
                                   std::int32_t y0, float columnStep, float rowStep);

// getdted with the cell's west and south edges at fractional grid positions x0, y0
// (the column and row where the edges really fall), so that every grid cell is read
// at its own position. A cell within rounding of an edge is read from the edge posts.
OVXENG_EXPORT std::int32_t getdtedat(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const char* path, std::int32_t variant, double x0, double y0,
                                     float columnStep, float rowStep);

// The level-1 longitude rate (posts per degree) of a DTED cell whose south edge
// lies at latitude lat: 1200 below 50 (absolute), 600 below 70, 400 below 75, 300
// below 80, else 200.
inline std::int32_t DtedLevel1Rate(double lat)
{
    const double a = lat < 0 ? -lat : lat;
    return a < 50 ? 1200 : a < 70 ? 600 : a < 75 ? 400 : a < 80 ? 300 : 200;
}

// Reports progress n to the registered procedure (engine-internal); false when it
// answered 0.
bool EngineReportProgress(std::int32_t n);
