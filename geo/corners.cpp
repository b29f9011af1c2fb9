#include "geo/corners.h"

#include "geo/angles.h"
#include "platform/numeric.h"

#include <cmath>
#include <limits>

namespace {

// Tolerance of the inside test, in units of the whole frame.
constexpr double kInsideTolerance = 0.0001;

// Below this a cosine counts as 0 (a position at a pole).
constexpr double kPoleMargin = 1e-12;

}  // namespace

bool PixelToLatLon(const PictureFrame& p, float x, float y, float& lon, float& lat)
{
    if (p.Pictype != 1 && p.Pictype != 2)
        return false;
    double u = 0, v = 0;
    TryDivide(x, static_cast<double>(p.ScaleWidth) - 1.0, u);
    TryDivide(y, static_cast<double>(p.ScaleHeight) - 1.0, v);
    const bool inside = u >= 0 && u <= 1 && v >= 0 && v <= 1;
    lon = static_cast<float>(p.lon1 * (1 - u) * (1 - v) + p.lon2 * u * (1 - v) + p.lon3 * u * v + p.lon4 * (1 - u) * v);
    lat = static_cast<float>(p.lat1 * (1 - u) * (1 - v) + p.lat2 * u * (1 - v) + p.lat3 * u * v + p.lat4 * (1 - u) * v);
    return inside;
}

bool LatLonToPixel(const PictureFrame& p, float lon, float lat, float& x, float& y)
{
    const float lats[4] = {p.lat1, p.lat2, p.lat3, p.lat4};
    const float lons[4] = {p.lon1, p.lon2, p.lon3, p.lon4};
    return LatLonToCornerPixel(lats, lons, p.Pictype, p.ScaleWidth, p.ScaleHeight, lat, lon, x, y);
}

bool LatLonToCornerPixel(const float lats[4], const float lons[4], int16_t mode, int32_t width,
                         int32_t height, float lat, float lon, float& x, float& y)
{
    // Corner i of the frame is element i - 1.
    double u = -1, v = -1;

    if (lons[1] > 180 && lon < 0)
        lon += 360;
    if (lons[0] < -180 && lon > 0)
        lon -= 360;

    if (mode == 1) {
        // A latitude/longitude rectangle (single precision, like the corners).
        float uf = -1, vf = -1;
        const float dLon = lons[1] - lons[0];
        const float dLat = lats[3] - lats[0];
        if (dLon != 0 && dLat != 0) {
            uf = (lon - lons[0]) / dLon;
            vf = (lat - lats[0]) / dLat;
            if (std::isfinite(uf) && std::isfinite(vf)) {
                u = uf;
                v = vf;
            }
        }
    } else if (mode == 2) {
        // Any quadrilateral: the crossing of the line joining the fractions along
        // the north and south edges with the line joining those down the west and
        // east edges.
        const double la1 = lats[0], la2 = lats[1], la3 = lats[2], la4 = lats[3];
        const double lo1 = lons[0], lo2 = lons[1], lo3 = lons[2], lo4 = lons[3];
        const double la = lat, lo = lon;
        const double A = (la1 - la4) + (la2 - la3);   // south-to-north change, doubled
        const double B = (la1 - la2) + (la4 - la3);   // east-to-west change, doubled
        double vW, uN, vE, uS;
        bool ok;
        if (std::fabs(B) <= std::fabs(A)) {
            ok = TryDivide(la - la1, la4 - la1, vW) && TryDivide(lo - lo1, lo2 - lo1, uN) &&
                 TryDivide(la - la2, la3 - la2, vE) && TryDivide(lo - lo4, lo3 - lo4, uS);
        } else {
            // Turned by more than 45 degrees: latitude and longitude swap roles.
            ok = TryDivide(lo - lo1, lo4 - lo1, vW) && TryDivide(la - la1, la2 - la1, uN) &&
                 TryDivide(lo - lo2, lo3 - lo2, vE) && TryDivide(la - la4, la3 - la4, uS);
        }
        double D;
        if (ok && TryDivide(1.0, 1.0 - (vE - vW) * (uS - uN), D)) {
            const double uu = (uN + (uS - uN) * vW) * D;
            const double vv = (vW + (vE - vW) * uN) * D;
            if (std::isfinite(uu) && std::isfinite(vv)) {
                u = uu;
                v = vv;
            }
        }
    }

    const bool inside = u > -kInsideTolerance && u < 1 + kInsideTolerance && v > -kInsideTolerance &&
                        v < 1 + kInsideTolerance;

    // Scaling is always done, also outside and for the marker.
    x = -1;
    y = -1;
    TryRoundEven(u * (static_cast<double>(width) - 1.0), x);
    TryRoundEven(v * (static_cast<double>(height) - 1.0), y);
    return inside;
}

bool AreasOverlap(const float latsA[4], const float lonsA[4], const float latsB[4], const float lonsB[4])
{
    auto anyInside = [](const float* la, const float* lo, const float* lb, const float* ob) {
        float x, y;
        bool hit = false;
        float cLat = 0, cLon = 0;
        for (int i = 0; i < 4; ++i) {
            hit = LatLonToCornerPixel(la, lo, 2, 0, 0, lb[i], ob[i], x, y) || hit;
            cLat += lb[i];
            cLon += ob[i];
        }
        hit = LatLonToCornerPixel(la, lo, 2, 0, 0, cLat / 4, cLon / 4, x, y) || hit;
        return hit;
    };
    const bool ab = anyInside(latsA, lonsA, latsB, lonsB);
    const bool ba = anyInside(latsB, lonsB, latsA, lonsA);
    return ab || ba;
}

bool DestinationPoint(double lat, double lon, double distanceKm, double azimuth, float& latOut, float& lonOut)
{
    const double phi1 = lat * num::kDegToRad;
    const double delta = distanceKm / num::kEarthRadiusKm;
    const double theta = azimuth * num::kDegToRad;
    const double s = std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    const double c = std::sqrt(std::max(0.0, 1.0 - s * s));
    // The start or the destination at a pole: no direction is defined. The cosine
    // of 90 degrees comes out a rounding error above 0, hence the small margin.
    if (std::cos(phi1) * c <= kPoleMargin || c <= kPoleMargin || !std::isfinite(s))
        return false;
    const double cosD = (std::cos(delta) - std::sin(phi1) * s) / (std::cos(phi1) * c);
    const double sinD = std::sin(delta) * std::sin(theta) / c;
    latOut = static_cast<float>(ArcSin(s) / num::kDegToRad);
    double out = lon + Atan2Deg(cosD, sinD);
    if (out > 180)
        out -= 360;
    lonOut = static_cast<float>(out);
    return true;
}
