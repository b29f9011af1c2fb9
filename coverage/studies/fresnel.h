// Fresnel-zone coverage: rays from a central station to every pixel of the ring one
// pixel inside the picture's border, within an azimuth sector and a distance band;
// each pixel on a ray gets the smallest clearance of the path over the terrain in
// radii of the first Fresnel zone, and is painted when that lies in the band.
// Single precision throughout (roots, powers and the exponential in double,
// stored back), on an RGB32 copy of the picture moved onto it after each edge.
#pragma once

#include "coverage/plots/coveragetarget.h"

#include <cstdint>

class OperationFeedback;

// The effective earth-radius factor k = 1 / (1 - 0.04665 exp(N / 179.3)) of a
// surface refractivity N and the bulge coefficient b = (1 / 12.75) / k, m per km².
struct FresnelEarth {
    float k = 0, b = 0;
};
FresnelEarth FresnelEarthOf(float refractivity);

struct FresnelRun {
    int16_t unitA = 0, unitB = 0, net = 0;
    float dMin = 0.01f, dMax = 50;       // km
    float aztMin = 0, aztMax = 360;      // degrees from north
    float fresnelMin = 0.55f, fresnelMax = 1.05f;
    int32_t colour = 0x0000FF;           // 0x00BBGGRR
    bool solid = false;                  // PlotFlags 0x80: the colour itself, else an AND filter
};
// The run from the coverage plot state and PlotUnits.
FresnelRun FresnelRunOfState();

// Whether azimuth az lies in the sector (min > max runs through north; equal takes none).
bool FresnelSectorTakes(float aztMin, float aztMax, float az);

// Paints the band on the target. Nothing happens (false) for equal units, a unit or
// net 0, or a station off the picture. Otherwise the run is a long operation that
// ends with the keep question; a stop ends it within a moment (inside a long ray) with the edges
// done so far kept and no question; a target without a picture ends it with the
// coverage error status. True when it ran to its end.
bool FresnelCoverage(const FresnelRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The same from the coverage plot state on the current map picture.
bool FresnelCoverage();
