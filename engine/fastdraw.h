// The map drawing export of the engine: fastdraw renders an elevation grid into
// a 24-bit BMP file, one pixel per grid cell, north at the top, west at the left.
//
// How it colours (the contract the program and its tests rely on):
//   - Band of an elevation h with thresholds t0..t10 (ascending): band 0 for
//     h < t0, band i (1..10) for t(i-1) <= h < t(i), band 11 for h >= t10. The
//     bands are half-open: a threshold belongs to the band above it.
//   - layered = 0: every cell takes its band's colour. layered = -1: colours are
//     blended inside bands 1 to 10, from colour i at t(i-1) to colour i+1 at t(i).
//   - Modes (record field Mapmode):
//       0 grey slope shading, 1 colour slope shading (palette by the given
//       thresholds), 2 colour slope shading with the thresholds spread over the
//       grid's own lowest..highest elevation, 3 X-ray (brightness by elevation
//       over minx..maxx), 4 X-ray inverted, 5 rainbow (palette colours with a
//       relief whose strength is the contrast). Other modes draw as 5.
//   - Relief: Horn's slope and aspect, Lambert shading with the light from the
//     azimuth `light` at 45 degrees altitude; r is the shading, r0 = sin 45° its
//     value on flat ground. Brightness factor b = max(0.4, min(1, bri * 1.9 / 100))
//     (the factor the elevation legend uses); relief strength k = max(0, con) / 50.
//       mode 0: grey 220 * b * (1 + k (r - r0) / r0)
//       mode 1, 2: colour * b * (1 + k (r - r0) / r0)
//       mode 5: colour * b * (1 + k (r - r0))
//     so a flat cell shows colour * b.
//   - Contours: c1 bit 1 every 10 m, 2 every 100 m, 4 every 500 m, 8 every
//     `interval` metres (ignored while the interval is 0 or less): a cell whose
//     elevation lies on another side of a contour level than its eastern or
//     northern neighbour is darkened to 45 %.
//   - Exact setting: Mapmode 5, layered 0, c1 0 and bri 53 or more give every
//     flat cell (all eight neighbours at its elevation) exactly its band's colour.
//
// Progress: after every picture row the registered progress procedure gets the
// number of rows done; when it answers 0 the drawing stops and no file is
// written. The picture is made in memory and written only when complete; the
// record is not changed.
#pragma once

#include "engine/engine_api.h"

#include <cstddef>
#include <cstdint>

// The map record as the drawing export receives it: 56 bytes, little-endian,
// natural 4-byte alignment.
struct EngineMapRecord {
    float lon = 0;            // 0: centre longitude, degrees east
    float lat = 0;            // 4: centre latitude, degrees north
    float size = 0;           // 8: map size in km
    std::int16_t Mapmode = 0; // 12
    std::int16_t pad1 = 0;    // 14
    float con = 0;            // 16: contrast, %
    float bri = 0;            // 20: brightness, %
    float minx = 0;           // 24: lower end of the elevation scale, m
    float maxx = 0;           // 28: upper end of the elevation scale, m
    float light = 0;          // 32: light azimuth, degrees
    std::uint8_t c1 = 0;      // 36: contour bits
    std::uint8_t adjust = 0;  // 37: option bits
    std::int16_t pad2 = 0;    // 38
    float hmin = 0;           // 40
    float hmax = 0;           // 44
    float hmoy = 0;           // 48
    std::uint8_t spare1 = 0;  // 52
    char spare2 = 0;          // 53: one-character text
    std::int16_t pad3 = 0;    // 54
};
static_assert(sizeof(EngineMapRecord) == 56);
static_assert(offsetof(EngineMapRecord, Mapmode) == 12);
static_assert(offsetof(EngineMapRecord, con) == 16);
static_assert(offsetof(EngineMapRecord, light) == 32);
static_assert(offsetof(EngineMapRecord, c1) == 36);
static_assert(offsetof(EngineMapRecord, adjust) == 37);
static_assert(offsetof(EngineMapRecord, hmin) == 40);
static_assert(offsetof(EngineMapRecord, hmoy) == 48);
static_assert(offsetof(EngineMapRecord, spare1) == 52);
static_assert(offsetof(EngineMapRecord, spare2) == 53);

inline constexpr const char* kEngineExportFastDraw = "fastdraw";

typedef std::int32_t (*EngineFastDrawFn)(EngineMapRecord* record, const std::int16_t* grid,
                                         const char* bmpPath, std::int32_t zero1, std::int32_t zero2,
                                         std::int16_t nx, std::int16_t ny, const std::int16_t* thresholds,
                                         const std::int16_t* red, const std::int16_t* green,
                                         const std::int16_t* blue, std::int16_t layered, float interval);

// Renders grid (nx by ny cells, x fastest, row 0 the southern one) into the BMP
// file at bmpPath. Answers 1 when the file was written, 0 when stopped, given
// bad arguments or when the file could not be written (no file is left then).
OVXENG_EXPORT std::int32_t fastdraw(EngineMapRecord* record, const std::int16_t* grid, const char* bmpPath,
                                    std::int32_t zero1, std::int32_t zero2, std::int16_t nx, std::int16_t ny,
                                    const std::int16_t* thresholds, const std::int16_t* red,
                                    const std::int16_t* green, const std::int16_t* blue, std::int16_t layered,
                                    float interval);
