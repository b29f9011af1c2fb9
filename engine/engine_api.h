// The plain C interface of the engine library libovxeng32.so.
//
// The program loads the library from its own folder and binds each export by name
// at its first call (shell/engine.h). Integers are fixed-width; arrays and result
// fields go by address and the engine works in the caller's memory.
//
// Progress: the caller registers one procedure with ovx_setcallback. The long
// exports call it synchronously, on the caller's thread, with a progress count,
// and end early when it answers 0. The registered procedure is the engine's only
// mutable global state; everything else lives in the arguments of each call, so
// the computations are re-entrant.
#pragma once

#include <cstdint>

// The interface version this program works with: callback(0) must answer it.
inline constexpr std::int32_t kEngineInterfaceVersion = 37;

// The progress procedure: n is the progress count; answer 1 to go on, 0 to stop.
typedef std::int32_t (*EngineProgressProc)(std::int32_t n);

// Export names, for binding by name.
inline constexpr const char* kEngineExportCallback = "callback";
inline constexpr const char* kEngineExportSetCallback = "setcallback";
inline constexpr const char* kEngineExportGetMapStat = "getmapstat";

// Signatures of the exports, for binding.
typedef std::int32_t (*EngineCallbackFn)(std::int32_t value);
typedef std::int32_t (*EngineSetCallbackFn)(EngineProgressProc proc);
typedef void (*EngineGetMapStatFn)(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                   std::int16_t nodata, float* hmin, float* hmax, float* hmoy);

#define OVXENG_EXPORT extern "C" __attribute__((visibility("default")))

// The interface version query. Any argument answers the version: a procedure
// address does not fit 32 bits, so registration has an export of its own.
OVXENG_EXPORT std::int32_t callback(std::int32_t value);

// Registers the progress procedure (null removes it). Answers 1.
OVXENG_EXPORT std::int32_t setcallback(EngineProgressProc proc);

// Minimum, maximum and mean of the cells of an nx by ny grid of 16-bit elevations
// (cell (x, y) at grid[y * nx + x]) that differ from nodata. Calls the progress
// procedure once per column x, with n = x, before that column is read. The three
// results are written only when the whole grid was read and at least one cell
// counted: a stop, an empty grid or a grid of no-data cells leaves them untouched.
OVXENG_EXPORT void getmapstat(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                              std::int16_t nodata, float* hmin, float* hmax, float* hmoy);
