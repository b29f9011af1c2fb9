#include "terrain/gridcell.h"

#include "platform/numeric.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <cmath>
#include <cstdint>

namespace {

// floor() of a finite value, without the library call (exact below 2^52).
double FloorOf(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return std::floor(v);
    const double t = double(int64_t(v));
    return t > v ? t - 1.0 : t;
}

// nearbyint() in the default rounding mode (halves to even), without the library
// call: adding and taking away 2^52 rounds in the current mode, exactly as
// nearbyint does.
double RoundHalfEven(double v)
{
    constexpr double kTwo52 = 4503599627370496.0;
    if (!(std::fabs(v) < kTwo52))
        return v;
    return v >= 0 ? (v + kTwo52) - kTwo52 : -((-v + kTwo52) - kTwo52);
}

}  // namespace

bool GridElevationAt(float x, float y, float& elevation, uint8_t& cover)
{
    cover = 0;
    elevation = MapNoData;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const double cd = FloorOf(x), rd = FloorOf(y);
    const int maxC = ElevationGrid.UpperX(), maxR = ElevationGrid.UpperY();
    if (cd < 0 || rd < 0 || cd > maxC || rd > maxR)
        return false;
    const int c = static_cast<int>(cd), r = static_cast<int>(rd);
    const double fx = x - cd, fy = y - rd;
    if (LandCoverMode && LandCoverGrid.UpperY() == maxR && c <= LandCoverGrid.UpperX())
        cover = LandCoverGrid(c, r);
    const int c1 = c + 1 < maxC ? c + 1 : maxC;
    const int r1 = r + 1 < maxR ? r + 1 : maxR;
    const auto h = [](int cc, int rr) { return static_cast<double>(ElevationGrid(cc, rr)); };
    const double e = (h(c1, r1) * fx + h(c, r1) * (1 - fx)) * fy + (h(c1, r) * fx + h(c, r) * (1 - fx)) * (1 - fy);
    elevation = static_cast<float>(RoundHalfEven(e * 10.0) / 10.0);
    return true;
}

bool LatLonToGridCell(double lon, double lat, float& x, float& y, float& elevation, int16_t whole,
                      uint8_t& cover)
{
    const MapCornersType& c = MapCorners;
    if (c.lon1 < -180 && lon > 0)
        lon -= 360;
    if (c.lon3 > 180 && lon < 0)
        lon += 360;

    double fx, fy;
    if (TryDivide(lon - c.lon1, static_cast<double>(c.lon3) - c.lon1, fx)) {
        fx *= ElevationGrid.UpperX();
        if (std::isfinite(fx))
            x = static_cast<float>(fx);
    }
    if (TryDivide(lat - c.lat3, static_cast<double>(c.lat1) - c.lat3, fy)) {
        fy *= ElevationGrid.UpperY();
        if (std::isfinite(fy))
            y = static_cast<float>(fy);
    }
    if (whole) {
        TryRoundEven(x, x);
        TryRoundEven(y, y);
    }
    return GridElevationAt(x, y, elevation, cover);
}

