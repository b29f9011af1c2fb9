#include "radio/linkgeometry.h"

#include "geo/coordgrid.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "radio/linkstate.h"
#include "radio/settings_vars.h"   // FixElevThreshold
#include "runtime/uitext/uitext.h"
#include "geo/angles.h"

#include <cmath>

namespace {

// Central angle between two positions given in radians (haversine formula).
double CentralAngle(double latA, double lonA, double latB, double lonB)
{
    const double s1 = std::sin((latA - latB) / 2);
    const double s2 = std::sin((lonA - lonB) / 2);
    return 2.0 * ArcSin(std::sqrt(s1 * s1 + std::cos(latA) * std::cos(latB) * s2 * s2));
}

// A cosine this small is a pole: the north direction is undefined there.
constexpr double kPoleCosine = 1e-12;

// A direction just west of north can come out of the angle helper as 360 after
// rounding; azimuths stay in 0 <= azimuth < 360.
double BelowFullCircle(double azimuth) { return azimuth >= 360 ? azimuth - 360 : azimuth; }

// Earth radius of the ellipsoid (a, b) at geodetic latitude lat (radians):
// R = 1 / sqrt((sin(lat) / b)^2 + (cos(lat) / a)^2).
double EllipsoidRadius(double lat)
{
    const double a = CoordinateGrid.a, b = CoordinateGrid.b;
    const double s = std::sin(lat) / b, c = std::cos(lat) / a;
    return 1.0 / std::sqrt(s * s + c * c);
}

}  // namespace

double AngleOf(double x, double y)
{
    if (std::fabs(y) < std::fabs(x)) {
        const double a = std::atan(y / x);
        if (x > 0)
            return a < 0 ? a + 2 * kLinkPi : a;
        return a + kLinkPi;
    }
    if (y > 0)
        return kLinkPi / 2 - std::atan(x / y);
    if (y < 0)
        return 3 * kLinkPi / 2 - std::atan(x / y);
    return 0;
}

void UnitAzimuths(int unitA, int unitB, double& azimuthAB, double& azimuthBA)
{
    azimuthAB = -1;
    azimuthBA = -1;
    if (!Units.InBounds(unitA) || !Units.InBounds(unitB))
        return;
    PositionAzimuths(Units(unitA).lon, Units(unitA).lat, Units(unitB).lon, Units(unitB).lat, azimuthAB, azimuthBA);
}

void PositionAzimuths(float lonAdeg, float latAdeg, float lonBdeg, float latBdeg, double& azimuthAB,
                      double& azimuthBA)
{
    azimuthAB = -1;
    azimuthBA = -1;
    const double latA = double(latAdeg) * kLinkDeg, lonA = double(lonAdeg) * kLinkDeg;
    const double latB = double(latBdeg) * kLinkDeg, lonB = double(lonBdeg) * kLinkDeg;
    const double r = CentralAngle(latA, lonA, latB, lonB);
    const double sinR = std::sin(r), cosR = std::cos(r);
    if (!std::isfinite(r) || sinR == 0)
        return;
    const double cosA = std::cos(latA), cosB = std::cos(latB);
    if (std::fabs(cosA) < kPoleCosine)
        return;
    azimuthAB = BelowFullCircle(Atan2Deg((std::sin(latB) - cosR * std::sin(latA)) / cosA / sinR, cosB / sinR * std::sin(lonB - lonA)));
    if (std::fabs(cosB) < kPoleCosine)
        return;
    azimuthBA = BelowFullCircle(Atan2Deg((std::sin(latA) - cosR * std::sin(latB)) / cosB / sinR, cosA / sinR * std::sin(lonA - lonB)));
}

double UnitElevationAngle(int net, int unitA, int unitB)
{
    if (!Units.InBounds(unitA) || !Units.InBounds(unitB))
        return 0;
    const UnitRecord& a = Units(unitA);
    const UnitRecord& b = Units(unitB);
    const double latA = double(a.lat) * kLinkDeg, latB = double(b.lat) * kLinkDeg;
    const double r = CentralAngle(latA, double(a.lon) * kLinkDeg, latB, double(b.lon) * kLinkDeg);
    // Both ends on the one radius of the path's middle: a radius taken at each
    // end's own latitude would make a north-south path read the ellipsoid's
    // flattening as a height difference (about 0.19 degrees at mid-latitudes).
    const double R = EllipsoidRadius((latA + latB) / 2);
    const double rA = R + UnitAntennaPlace(net, unitA).aboveSea;
    const double rB = R + UnitAntennaPlace(net, unitB).aboveSea;
    // Law of cosines for the straight distance, then the angle at A between the
    // direction to the earth's centre and the direction to B.
    const double d = std::sqrt(rB * rB + rA * rA - 2 * rA * rB * std::cos(r));
    if (!(d > 0) || !std::isfinite(d) || !(rA > 0))
        return 0;
    const double angle = AngleOf((rA * rA + d * d - rB * rB) / 2 / rA / d, rB * std::sin(r) / d) / kLinkDeg - 90;
    return std::isfinite(angle) ? angle : 0;
}

double ProfileElevationAngle(int i, int fromB)
{
    return ProfileElevationAngleOf(PathProfile.Heights.data(), PropParams.HeightA, PropParams.HeightB, i, fromB,
                                   FixElevThreshold);
}

double ProfileElevationAngleOf(const double* heights, double heightA, double heightB, int i, int fromB,
                               float threshold)
{
    const double n = heights[1];
    if (!(double(i) <= n) || i < 1 || i > kEngineMaxIntervals)
        return 0;
    const double R = kProfileEarthRadiusM;
    const double theta = i * heights[2] / R;
    // An antenna height given as its altitude stands at that altitude wherever the
    // point lies, as the engine takes it.
    double rA = R + PlaceAntenna(heights[3], heightA, threshold).aboveSea;
    double rP = R + PlaceAntenna(heights[size_t(i) + 3], heightB, threshold).aboveSea;
    if (fromB != 0)
        std::swap(rA, rP);
    const double d = std::sqrt(rP * rP + rA * rA - 2 * rA * rP * std::cos(theta));
    if (!(d > 0) || !std::isfinite(d) || !(rA > 0))
        return 0;
    const double angle = AngleOf((d * d + rA * rA - rP * rP) / 2 / rA / d, std::sin(theta) / d * rP) / kLinkDeg - 90;
    return std::isfinite(angle) ? angle : 0;
}

QString AzimuthText(double azimuth, const QLocale& locale)
{
    // The remainder first, so that a huge value never loops for long.
    if (std::isfinite(azimuth)) {
        azimuth = std::fmod(azimuth, 360.0);
        while (azimuth < 0)
            azimuth += 360;
        while (azimuth >= 360)
            azimuth -= 360;
    }
    return LocalePattern(azimuth, QStringLiteral("0.00"), locale) + DegreeSign;
}
