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

// The lowest bare-ground and the highest ground-plus-clutter height of a profile.
struct GridProfileRange {
    bool found = false;   // both ends lie on the map
    float minHeight = 0, maxHeight = 0;
};

// GridProfile's sampling between two positions given as values, into arrays laid
// out like PathProfile.Heights and PointClass (re-entrant: only the map in memory
// is read). Writes entries 1..n+3 (entry 2 only when n > 1) and nothing else, the
// distance in km, and the height range when range is given (the clutter lookup is
// skipped without it). Answers n; 0 when there is no profile. At most intervalLimit
// intervals (held to the engine's arrays); below 0: ProfileIntervalLimit().
int16_t SampleGridProfile(float lonA, float latA, float lonB, float latB, double* heights, uint8_t* classes,
                          double& distanceKm, GridProfileRange* range, int32_t intervalLimit = -1);
