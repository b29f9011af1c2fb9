// Link geometry: the plane angle of a vector, the great-circle azimuths between two
// units, the elevation angle from one antenna to another over the curved earth,
// the elevation angle from an end of the current profile to one of its points, and
// the text form of an azimuth.
#pragma once

#include "platform/numeric.h"

#include <QLocale>
#include <QString>

#include <cstdint>

// pi as the link computations use it, and degrees to radians from that value.
inline constexpr double kLinkPi = num::kPi14;
inline constexpr double kLinkDeg = kLinkPi / 180.0;
// Earth radius of the profile elevation angles (a sphere), m.
inline constexpr double kProfileEarthRadiusM = num::kEarthRadiusKm * 1000.0;

// Angle of the vector (x, y) counter-clockwise from the positive x axis, radians,
// 0 <= result < 2 pi; 0 for the zero vector.
double AngleOf(double x, double y);

// Great-circle azimuths (degrees clockwise from north, 0 <= azimuth < 360) from
// unitA to unitB and back. Both stay -1 when the units are at one place, when unitA
// stands on a pole or a unit number lies outside Units; with unitB on a pole only
// the azimuth back stays -1. Never NaN.
void UnitAzimuths(int unitA, int unitB, double& azimuthAB, double& azimuthBA);
// The same for two positions given as values (degrees).
void PositionAzimuths(float lonA, float latA, float lonB, float latB, double& azimuthAB, double& azimuthBA);

// Elevation angle in degrees at the antenna of unitA toward the antenna of unitB,
// with the units' ground elevations and antenna heights in net (a height at or
// above the absolute-height threshold is the antenna's altitude), both ends on the
// ellipsoid's radius at the path's middle latitude, so that a link reads the same
// whichever way it runs. 0 when it cannot be computed (antennas at one point, a
// unit outside Units).
double UnitElevationAngle(int net, int unitA, int unitB);

// Elevation angle in degrees between the antenna at unit A of the current profile
// (PathProfile, PropParams.HeightA) and an antenna of height PropParams.HeightB at
// profile point i, seen from A (fromB = 0) or from point i back toward A. A height
// at or above the absolute-height threshold is the antenna's altitude
// (PlaceAntenna). 0 for i outside 1..n and when it cannot be computed.
double ProfileElevationAngle(int i, int fromB);
// The same over a profile array laid out like PathProfile.Heights, the two
// antenna heights and the threshold given as values (re-entrant).
double ProfileElevationAngleOf(const double* heights, double heightA, double heightB, int i, int fromB,
                               float threshold);

// The azimuth brought into 0..360 with two decimals (the locale's decimal
// separator) and the degree sign.
QString AzimuthText(double azimuth, const QLocale& locale = QLocale());
