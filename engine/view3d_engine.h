// The engine's 3-D drawing exports: drawpic3D renders what an observer standing
// on the map sees towards a target (the observation and flight views, plain or
// one half of a red/cyan stereo pair); top3d makes a red/blue anaglyph of a map
// picture from the elevation grid.
//
// Arrays go as a pointer followed by their two element counts. A picture box's
// drawing surface goes as a pointer to an EngineSurface record describing its
// 32-bit image (a 32-bit handle cannot hold a pointer).
//
// drawpic3D (grid, nx, ny, texture, tw, th, output, ow, oh, sizeKm, viewAngle,
//            half, eyeX, eyeY, eyeHeight, targetX, targetY, targetHeight,
//            colour1, colour2, colour3) -> row
//   grid: nx by ny elevations (m), cell (x, y) at grid[y * nx + x], y from the
//     south (y = 0) to the north.
//   texture: tw by th pixels, R*65536 + G*256 + B, rows bottom-up: texture
//     element (x, gy) (0-based) colours cell (x, gy).
//   output: ow by oh pixels, rows top-down, R*65536 + G*256 + B; every element is
//     written (unless a size is 0 or a stop comes).
//   sizeKm: the map's size spanning the grid's rows: metres per cell = sizeKm *
//     1000 / (ny - 1). viewAngle: the horizontal field of view, radians.
//   half: kept for the callers' contract (0.5); not used.
//   eye and target: x and y in pixels of the map picture (y from its top; grid
//     y = ny - 1 - y), heights in metres above sea level.
//   colour1: the sky; colour2: ground beyond the map's edge; colour3: 0 for full
//     colour, otherwise a channel mask: the texture's grey level goes into the
//     mask's channels and the other channels stay exactly 0 (sky and edge
//     colours are drawn as given). Colours are toolkit colours (R + 256 G +
//     65536 B).
//   The view looks from the eye at the target: its middle column points
//   towards the target and it tilts up or down by the target's vertical angle
//   (height included; at most 60 degrees either way), so that the target lies
//   on the middle row (oh / 2) and the ground around it fills the picture. The
//   picture plane stays upright (vertical lines stay vertical); the level
//   horizon lies focal * tan(tilt) below the middle row, and ground beyond the
//   map's edge below it, sky above. Answers the row at which the target
//   projects in the centre column (rounded; held to -1e6 .. 1e6): the middle row
//   oh / 2 rounded, or, past the steepest tilt, a row below it for a target
//   below the eye and above it for one above (outside the picture once the
//   target lies beyond the picture's edge). Progress: after each
//   column n = columns done; an answer of 0 returns at once.
//
// top3d (grid, nx, ny, source, target, scale, base) -> 0
//   Draws into the target surface, row by row, a red/blue anaglyph of the source
//   surface: each source pixel's grey level goes into red moved right by half
//   its parallax and into blue moved left by the other half, green 0; higher
//   ground covers lower ground, and gaps take the lower ground beside them. The
//   parallax of a pixel is (elevation - base) * scale pixels, the elevation that
//   of the grid cell under it (picture row r shows grid row ny - 1 - r; indexes
//   held to the grid and the source). Progress: after each row n = rows done; 0
//   stops after that row.
#pragma once

#include "engine/engine_api.h"

#include <cstdint>

// A 32-bit picture surface: pixels of 4 bytes in the order blue, green, red,
// unused (0xFFRRGGBB read as a 32-bit word), rows top-down, bytesPerLine apart.
struct EngineSurface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::uint8_t* pixels = nullptr;
};

inline constexpr const char* kEngineExportDrawPic3D = "drawpic3D";
inline constexpr const char* kEngineExportTop3D = "top3d";

typedef std::int32_t (*EngineDrawPic3DFn)(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                          const std::int32_t* texture, std::int32_t tw, std::int32_t th,
                                          std::int32_t* output, std::int32_t ow, std::int32_t oh, float sizeKm,
                                          float viewAngle, float half, float eyeX, float eyeY, float eyeHeight,
                                          float targetX, float targetY, float targetHeight, std::int32_t colour1,
                                          std::int32_t colour2, std::int32_t colour3);
typedef std::int32_t (*EngineTop3DFn)(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                      const EngineSurface* source, EngineSurface* target, float scale, float base);

OVXENG_EXPORT std::int32_t drawpic3D(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const std::int32_t* texture, std::int32_t tw, std::int32_t th,
                                     std::int32_t* output, std::int32_t ow, std::int32_t oh, float sizeKm,
                                     float viewAngle, float half, float eyeX, float eyeY, float eyeHeight,
                                     float targetX, float targetY, float targetHeight, std::int32_t colour1,
                                     std::int32_t colour2, std::int32_t colour3);
OVXENG_EXPORT std::int32_t top3d(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                 const EngineSurface* source, EngineSurface* target, float scale, float base);
