// Helpers of the 3-D antenna pattern plot: placing a point of the pattern surface
// on the square plot picture, and the tilted frame that sweeps the same mesh in a
// second orientation.
#pragma once

#include <cstdint>

// Width of the square plot picture in its own scale units; the pattern viewer sets
// it before it plots.
extern float PatternPlotWidth;

// Places the direction (azimuth, elevation in degrees) at the relative radius on the
// plot (a radius of 1 reaches 91 % of the half width), seen from above with north
// up and east to the right. x, y are whole pixels (halves to even); answers the
// height component.
float PatternPoint3D(float azimuth, float elevation, float radius, int32_t& x, int32_t& y);

// Turns a direction into the frame whose zenith is the horizontal direction of
// azimuth 0: the new elevation is the angle above the plane perpendicular to that
// direction. A new azimuth between 359 and 360 comes out less 360.
void TiltDirection(float azimuth, float elevation, float& newAzimuth, float& newElevation);
