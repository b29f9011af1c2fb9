// The terrain profile between two units sampled from the map in memory.
#pragma once

#include <cstdint>

// The profile arrays hold at most this many intervals (n + 3 <= 2005), whatever
// the setting "MaxPflPts" holds.
int32_t ProfileIntervalLimit();

// Samples PathProfile between unitA (point 0) and unitB (point n) from
// ElevationGrid and LandCoverGrid at n + 1 evenly spaced points, n = the path
// length in cells rounded (halves to even) and limited to "MaxPflPts" and to 2002.
// Clears Heights, PointClass and CurvedProfile first; sets Heights(1) = n,
// Heights(2) = the spacing in m, the heights from entry 3 and the classes, and the
// distance (km), both azimuths and the lowest (bare ground) and highest (with
// clutter) heights of LinkResults. Answers n; 0 when there is no profile (a map
// of size 0, a unit off the map, a path shorter than two cells).
int16_t GridProfile(int unitA, int unitB);
