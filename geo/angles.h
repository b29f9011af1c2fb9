// Angle helpers of the great-circle computations. No state.
#pragma once

// Direction of the vector (north component a, east component b) in degrees
// clockwise from north, 0 <= result < 360; 0 for the zero vector.
double Atan2Deg(double a, double b);

// Arc sine in radians, finite for |x| >= 1 (x^2 is held below 0.999999).
double ArcSin(double x);

// Whether a latitude and longitude in degrees are a place on the earth: both
// finite, the latitude within -90..90 and the longitude within -180..180.
bool IsGeoPosition(double lat, double lon);
