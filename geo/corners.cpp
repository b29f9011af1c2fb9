#include "geo/corners.h"

#include "geo/angles.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tolerance of the inside test, in units of the whole frame.
constexpr double kInsideTolerance = 0.0001;

// Below this a cosine counts as 0 (a position at a pole).
constexpr double kPoleMargin = 1e-12;


// A point of the plane: x the longitude, y the latitude.
struct Pt {
    double x = 0, y = 0;
};
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
double Cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }

// The real roots of a·t² + b·t + c = 0, in the form that loses no digits when a is
// small beside b (a linear equation then keeps its one root). A negative
// discriminant counts as 0: the fold of the mapping, nearest a solution.
int QuadraticRoots(double a, double b, double c, double roots[2])
{
    const double disc = std::max(0.0, b * b - 4 * a * c);
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    int n = 0;
    if (q != 0 && std::isfinite(c / q))
        roots[n++] = c / q;
    if (a != 0 && std::isfinite(q / a))
        roots[n++] = q / a;
    return n;
}

// The frame at the fractions (u, v), as PixelToLatLon interpolates it.
Pt Bilinear(const Pt c[4], double u, double v)
{
    return {c[0].x * (1 - u) * (1 - v) + c[1].x * u * (1 - v) + c[2].x * u * v + c[3].x * (1 - u) * v,
            c[0].y * (1 - u) * (1 - v) + c[1].y * u * (1 - v) + c[2].y * u * v + c[3].y * (1 - u) * v};
}

// How far (u, v) lies from the unit square, squared; 0 inside.
double OutsideSquare(double u, double v)
{
    const double du = std::max({0.0, -u, u - 1}), dv = std::max({0.0, -v, v - 1});
    return du * du + dv * dv;
}

// The inverse of the bilinear four-corner mapping: the fractions (u along the
// north edge, v down the west edge) whose interpolation of the corners is the
// position. With P = p1 + E·u + F·v + G·u·v, eliminating one fraction leaves a
// quadratic in the other; both eliminations are solved so that neither a
// vanishing edge nor a frame turned on its side loses the answer. Of the
// solutions that reproduce the position, the one inside the picture (or nearest
// it) is taken. u and v stay as they were when the frame has no area.
void InverseBilinear(const float lats[4], const float lons[4], double lat, double lon, double& u, double& v)
{
    const Pt c[4] = {{lons[0], lats[0]}, {lons[1], lats[1]}, {lons[2], lats[2]}, {lons[3], lats[3]}};
    const Pt P{lon, lat};
    const Pt E = c[1] - c[0], F = c[3] - c[0], H = P - c[0];
    const Pt G{c[0].x - c[1].x + c[2].x - c[3].x, c[0].y - c[1].y + c[2].y - c[3].y};

    struct Candidate {
        double u, v;
    };
    Candidate found[4];
    int n = 0;
    // One fraction from the other: H - F·v = u·(E + G·v), along the larger component.
    const auto solveFor = [](Pt dir, Pt off, double& out) {
        const bool alongX = std::fabs(dir.x) >= std::fabs(dir.y);
        return TryDivide(alongX ? off.x : off.y, alongX ? dir.x : dir.y, out);
    };
    double roots[2];
    // v first: cross(H - F·v, E + G·v) = 0.
    for (int k = 0, m = QuadraticRoots(Cross(G, F), Cross(H, G) + Cross(E, F), Cross(H, E), roots); k < m; ++k) {
        const double vv = roots[k];
        double uu;
        if (solveFor(Pt{E.x + G.x * vv, E.y + G.y * vv}, Pt{H.x - F.x * vv, H.y - F.y * vv}, uu))
            found[n++] = {uu, vv};
    }
    // u first: cross(H - E·u, F + G·u) = 0.
    for (int k = 0, m = QuadraticRoots(Cross(G, E), Cross(H, G) + Cross(F, E), Cross(H, F), roots); k < m; ++k) {
        const double uu = roots[k];
        double vv;
        if (solveFor(Pt{F.x + G.x * uu, F.y + G.y * uu}, Pt{H.x - E.x * uu, H.y - E.y * uu}, vv))
            found[n++] = {uu, vv};
    }
    if (n == 0)
        return;

    // What counts as reproducing the position: a rounding error beside the frame.
    const double size = std::max({std::fabs(E.x), std::fabs(E.y), std::fabs(F.x), std::fabs(F.y),
                                  std::fabs(G.x), std::fabs(G.y)});
    const double tolerance = 1e-9 * std::max(size, std::fabs(H.x) + std::fabs(H.y));
    double bestMiss = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
        const Pt at = Bilinear(c, found[k].u, found[k].v);
        bestMiss = std::min(bestMiss, std::hypot(at.x - P.x, at.y - P.y));
    }
    double bestOutside = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
        const Pt at = Bilinear(c, found[k].u, found[k].v);
        if (!std::isfinite(found[k].u) || !std::isfinite(found[k].v) ||
            std::hypot(at.x - P.x, at.y - P.y) > std::max(tolerance, bestMiss))
            continue;
        const double outside = OutsideSquare(found[k].u, found[k].v);
        if (outside < bestOutside) {
            bestOutside = outside;
            u = found[k].u;
            v = found[k].v;
        }
    }
}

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
        // Any quadrilateral: the fractions (u, v) that PixelToLatLon's bilinear
        // mapping takes to the position.
        InverseBilinear(lats, lons, lat, lon, u, v);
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
