#include "radio/pattern3d.h"

#include "radio/linkgeometry.h"
#include "geo/angles.h"

#include <cmath>
#include <limits>

float PatternPlotWidth = 0;

namespace {
// Share of the half width that a relative radius of 1 reaches.
constexpr float kPlotRadiusShare = 0.91f;

int32_t ToPixel(float v)
{
    const double r = std::nearbyint(double(v));
    if (!std::isfinite(r))
        return 0;
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}
}  // namespace

float PatternPoint3D(float azimuth, float elevation, float radius, int32_t& x, int32_t& y)
{
    const float k = static_cast<float>(kLinkDeg);
    const float a = (90.0f - azimuth) * k;
    const float e = elevation * k;
    const float c = PatternPlotWidth * 0.5f;
    const float rho = c * radius * kPlotRadiusShare;
    x = ToPixel(c + rho * std::cos(a) * std::cos(e));
    y = ToPixel(c - rho * std::sin(a) * std::cos(e));
    return rho * std::sin(e);
}

void TiltDirection(float azimuth, float elevation, float& newAzimuth, float& newElevation)
{
    const double a = double(azimuth) * kLinkDeg, e = double(elevation) * kLinkDeg;
    const double X = -std::sin(a) * std::cos(e), Y = std::cos(a) * std::cos(e), Z = std::sin(e);
    float az = static_cast<float>(90.0 - Atan2Deg(-Z, -X));
    float el = static_cast<float>(Atan2Deg(std::sqrt(X * X + Z * Z), Y));
    if (std::isfinite(el)) {
        while (el < -180)
            el += 360;
        while (el > 180)
            el -= 360;
        if (std::fabs(el) > 90) {
            el = el > 0 ? 180 - el : -180 - el;
            az += 180;
        }
    }
    if (std::isfinite(az)) {
        while (az < 0)
            az += 360;
        while (az > 359)
            az -= 360;
    }
    newAzimuth = az;
    newElevation = el;
}
