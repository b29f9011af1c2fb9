// Raster chart tiles of the engine: one 128 x 128 tile of an ADRG image file drawn,
// scaled by nearest pixel, into the caller's pixel array.
//
// The array is width by height 32-bit pixels, x fastest, each red * 65536 +
// green * 256 + blue (in memory: byte 0 blue, 1 green, 2 red).
#pragma once

#include "engine/engine_api.h"

#include <cstdint>

inline constexpr const char* kEngineExportGetAdrg = "getadrg";

typedef std::int32_t (*EngineGetAdrgFn)(const char* path, std::int32_t* pixels, std::int32_t width,
                                        std::int32_t height, std::int16_t tile, std::int16_t x0,
                                        std::int16_t y0, float yScale, float xScale);

// Tile number `tile` (from 0) of the ADRG image file at path, drawn so that it spans
// 128 / xScale columns from column x0 and 128 / yScale rows from row y0 (either may
// be negative); cells outside the tile or the array keep their values. The image
// file is an ISO 8211 file whose data record holds the pixel field "SCN"; tile k
// takes 49152 bytes from the field's start + k * 49152: three planes (red, green,
// blue) of 128 rows of 128 bytes. Calls the progress procedure once per array row
// drawn (n = the row) and returns when it answers 0. Answers the number of cells
// written, -1 when the file or its pixel field cannot be read or the tile lies
// beyond the pixel field, -2 for unusable arguments; the array is untouched on -1
// and -2.
OVXENG_EXPORT std::int32_t getadrg(const char* path, std::int32_t* pixels, std::int32_t width,
                                   std::int32_t height, std::int16_t tile, std::int16_t x0, std::int16_t y0,
                                   float yScale, float xScale);
