#include "geo/angles.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRadToDeg = num::kRadToDeg;
}

double Atan2Deg(double a, double b)
{
    double r;
    if (std::fabs(b) >= std::fabs(a)) {
        if (b > 0)
            r = 90.0 - std::atan(a / b) * kRadToDeg;
        else if (b < 0)
            r = -90.0 - std::atan(a / b) * kRadToDeg;
        else
            r = 0.0;   // both components are 0
    } else {
        const double t = std::atan(b / a) * kRadToDeg;
        if (a > 0)
            r = t;
        else
            r = t > 0 ? t - 180.0 : t + 180.0;
    }
    if (r < 0)
        r += 360.0;
    else if (r >= 360.0)
        r -= 360.0;
    return r;
}

double ArcSin(double x)
{
    // Half-angle form of the arc sine; x^2 is held below 1 so the root stays real
    // and the result finite for |x| >= 1.
    return 2.0 * std::atan(x / (1.0 + std::sqrt(1.0 - std::min(0.999999, x * x))));
}

bool IsGeoPosition(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}
