// Angle helpers of the great-circle computations. No state.
#pragma once

// Direction of the vector (north component a, east component b) in degrees
// clockwise from north, 0 <= result < 360; 0 for the zero vector.
double Atan2Deg(double a, double b);

// Arc sine in radians, finite for |x| >= 1 (x^2 is held below 0.999999).
double ArcSin(double x);
