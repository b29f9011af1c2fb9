// The binding of the engine library libovxeng32.so. It is loaded from the program
// folder by its full path (never through the library search path), and each export
// is resolved at its first call. A missing library or export makes the call fail.
#pragma once
#include "engine/engine_api.h"

#include <QString>
#include <cstdint>

// Folder the library is loaded from; empty: the program folder. Changing it takes
// effect after EngineUnload().
extern QString EngineFolder;

// Full path of the library that is (or will be) loaded.
QString EngineLibraryPath();
// callback(value); 0 when the library or the export is missing. callback(0) is the
// interface version (kEngineInterfaceVersion).
std::int32_t EngineCallback(std::int32_t value);
// The interface version: EngineCallback(0).
std::int32_t EngineVersion();
// Registers the progress procedure with the engine; 0 when missing.
std::int32_t EngineRegisterProgress(EngineProgressProc proc);
// Minimum, maximum and mean elevation of the cells of an nx by ny grid (x fastest)
// that differ from nodata, written into the three fields only when the engine read
// the whole grid and found a valid cell. False when the export is missing.
bool EngineGetMapStat(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                      std::int16_t nodata, float& hmin, float& hmax, float& hmoy);
// The same on the map model: getmapstat(MapRecord, ElevationGrid, MapNoData) fills
// the record's hmin, hmax and hmoy from the grid (any record with those three float
// fields and any grid with data(), nx() and ny(), cells x fastest).
template <class Record, class Grid>
bool EngineGetMapStat(Record& record, const Grid& grid, std::int16_t nodata)
{
    return EngineGetMapStat(grid.data(), grid.nx(), grid.ny(), nodata, record.hmin, record.hmax,
                            record.hmoy);
}
// Address of any export by name (resolved once and kept); null when missing.
void* EngineExport(const char* name);
// Whether the library, there, could not be loaded for want of memory (its
// segments could not be mapped); tries the load when none was tried.
bool EngineLackedMemory();
// Forgets the library and every resolved export (a changed EngineFolder, tests).
void EngineUnload();
