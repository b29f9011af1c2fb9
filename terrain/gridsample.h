// Sampling of the current elevation grid at a fractional cell position. The
// sampler belongs to the radio link kernels; the corner model reaches it through
// this hook (set by the link kernels' library, or by a test's stand-in).
#pragma once

#include <cstdint>

// (x, y: grid position; elevation out, cover out) -> true when the cell lies on the grid.
using GridElevationAtFn = bool (*)(float x, float y, float& elevation, uint8_t& cover);
extern GridElevationAtFn GridElevationAtHook;
