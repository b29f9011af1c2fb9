// Great-circle terrain profiles from the elevation tiles (terrain/pathprofile.h).
#include "terrain/pathprofile.h"

#include "engine/propparams.h"
#include "platform/numeric.h"
#include "platform/numeric.h"
#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "geo/coordgrid.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"   // LocalePattern
#include "geo/angles.h"
#include "terrain/landcover.h"
#include "terrain/pointelev.h"
#include "terrain/settings_vars.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cmath>

std::vector<ProfilePoint> ProfilePoints(1);
PathProfileBindingType PathProfileBinding;

namespace {
constexpr double kSampleSpacingM = 30;        // aimed-at spacing of profile points
constexpr int kMinIntervals = 5;
constexpr double kNoCurvature = 1 / 12.75;    // 1 / (2 * 6.375 Mm): k = 1, heights in m, km^2
// Effective earth-radius factor from the surface refractivity (CRPL exponential
// reference atmosphere): 1 / k = 1 - 0.04665 exp(N / 179.3).
constexpr double kRefractivityA = 0.04665;
constexpr double kRefractivityB = 179.3;

// The absolute value zero-padded to intDigits whole digits and decimals decimals,
// "-" in front of a negative number ("0000.0" applied to -12.34 gives "-0012.3"),
// with the locale's decimal separator.
QString SignedText(double value, int intDigits, int decimals, const QLocale& locale)
{
    return LocalePattern(value, DigitsPattern(intDigits, decimals), locale);
}

double Rad(double deg) { return deg * num::kPi / 180; }

double EarthRadius(double phi, double a, double b)
{
    const double ca = std::cos(phi) / a, sb = std::sin(phi) / b;
    return 1 / std::sqrt(ca * ca + sb * sb);
}

void SetEntry(int k, double v)
{
    if (PathProfileBinding.heights && k >= 0 && k < PathProfileBinding.entries)
        PathProfileBinding.heights[k] = v;
}

double Entry(int k)
{
    if (PathProfileBinding.heights && k >= 0 && k < PathProfileBinding.entries)
        return PathProfileBinding.heights[k];
    return 0;
}
}  // namespace

QString ProfileRow(double distanceKm, double elevation, int cover, double clutterHeight, double lat, double lon,
                   double gridX, double gridY, double ray, double fresnel, const QLocale& locale)
{
    const QChar tab = QLatin1Char('\t');
    const auto Signed = [&locale](double value, int intDigits, int decimals) {
        return SignedText(value, intDigits, decimals, locale);
    };
    const bool has = !std::isnan(elevation);
    QString row = Signed(distanceKm, 4, 4) + tab + (has ? Signed(elevation, 4, 1) : QStringLiteral("NODATA")) + tab
                  + QString::number(cover) + tab + Signed(clutterHeight, 1, 0) + tab + QStringLiteral("000.0") + tab
                  + Signed(lat, 2, 6) + tab + Signed(lon, 3, 6) + tab;
    if (!has)
        return row;
    const double clearance = ray - elevation;
    row += Signed(gridX, 4, 1) + tab + Signed(gridY, 4, 1) + tab + Signed(ray, 4, 1) + tab + Signed(clearance, 4, 1);
    if (fresnel > 0)
        row += tab + Signed(fresnel, 4, 1) + tab + Signed(clearance / fresnel, 4, 2);
    return row;
}

namespace {

// The great circle between the two ends.
struct GreatCircle {
    double pA = 0, lA = 0, pB = 0, lB = 0;  // latitudes and longitudes of the ends, radians
    double delta = 0;                       // angular distance
    double sinDelta = 0;
    double d = 0;                           // length, metres
    double ax = 0, ay = 0, az = 0;          // unit vector of end A
    double bx = 0, by = 0, bz = 0;          // unit vector of end B

    // Coincident ends have no circle.
    bool Usable() const { return delta > 0 && sinDelta != 0; }
};

// End A or B exactly at (0, 0), or the ends antipodal: no profile.
bool UnusableEnds(double latA, double lonA, double latB, double lonB)
{
    return (latA == 0 && lonA == 0) || (latB == 0 && lonB == 0) || (latA + latB == 0 && std::abs(lonA - lonB) == 180);
}

GreatCircle GreatCircleBetween(double latA, double lonA, double latB, double lonB)
{
    GreatCircle gc;
    gc.pA = Rad(latA);
    gc.lA = Rad(lonA);
    gc.pB = Rad(latB);
    gc.lB = Rad(lonB);
    const double sp = std::sin((gc.pA - gc.pB) / 2), sl = std::sin((gc.lA - gc.lB) / 2);
    gc.delta = 2 * ArcSin(std::sqrt(sp * sp + std::cos(gc.pA) * std::cos(gc.pB) * sl * sl));
    gc.sinDelta = std::sin(gc.delta);
    gc.d = (EarthRadius(gc.pA, CoordinateGrid.a, CoordinateGrid.b) + EarthRadius(gc.pB, CoordinateGrid.a, CoordinateGrid.b))
           / 2 * gc.delta;
    gc.ax = std::cos(gc.pA) * std::cos(gc.lA);
    gc.ay = std::cos(gc.pA) * std::sin(gc.lA);
    gc.az = std::sin(gc.pA);
    gc.bx = std::cos(gc.pB) * std::cos(gc.lB);
    gc.by = std::cos(gc.pB) * std::sin(gc.lB);
    gc.bz = std::sin(gc.pB);
    return gc;
}

// A point of the circle, degrees.
struct PathPoint {
    double lat = 0, lon = 0;
};

// The point at fraction f of the way from A to B.
PathPoint PointAt(const GreatCircle& gc, double f)
{
    const double wA = std::sin((1 - f) * gc.delta) / gc.sinDelta, wB = std::sin(f * gc.delta) / gc.sinDelta;
    const double x = wA * gc.ax + wB * gc.bx, y = wA * gc.ay + wB * gc.by, z = wA * gc.az + wB * gc.bz;
    PathPoint at;
    at.lat = Atan2Deg(std::sqrt(x * x + y * y), z);
    if (at.lat > 180)
        at.lat -= 360;
    at.lon = Atan2Deg(x, y);
    if (at.lon >= 180)
        at.lon -= 360;
    return at;
}

// Mode 0 on a path of a metre or more: the number of intervals (about 30 m apart),
// entered in the profile with their step, and the link's distance and azimuths.
int ChooseLinkIntervals(const GreatCircle& gc)
{
    PathProfileBindingType& pb = PathProfileBinding;
    const double pA = gc.pA, lA = gc.lA, pB = gc.pB, lB = gc.lB, delta = gc.delta, sinDelta = gc.sinDelta;
    const int n = std::max(kMinIntervals, std::min<int>(MaxPflPts, static_cast<int>(std::nearbyint(gc.d / kSampleSpacingM))));
    SetEntry(1, n);
    SetEntry(2, gc.d / n);
    if (pb.distanceKm)
        *pb.distanceKm = gc.d / 1000;
    if (pb.azimuthAB)
        *pb.azimuthAB = Atan2Deg((std::sin(pB) - std::cos(delta) * std::sin(pA)) / (std::cos(pA) * sinDelta),
                                 std::cos(pB) * std::sin(lB - lA) / sinDelta);
    if (pb.azimuthBA)
        *pb.azimuthBA = Atan2Deg((std::sin(pA) - std::cos(delta) * std::sin(pB)) / (std::cos(pB) * sinDelta),
                                 std::cos(pA) * std::sin(lA - lB) / sinDelta);
    return n;
}

// Mode 0: the intervals the bound profile holds (entries up to 2005: at most 2002
// intervals), entered again when fewer than n; 0 when none fit.
int FitIntervals(int n, double d)
{
    const PathProfileBindingType& pb = PathProfileBinding;
    const int room = std::min(kEngineMaxIntervals, pb.entries - 4);
    if (pb.heights && n > room) {
        if (room <= 0)
            return 0;
        n = room;
        SetEntry(1, n);
        SetEntry(2, d / n);
    }
    return n;
}

// The ground elevation at a point: from the tiles, or from the map in memory (then
// with the point's grid position).
struct ElevationSample {
    double elevation = 0;
    bool has = false;
    float gx = 0, gy = 0;
};

ElevationSample SampleElevation(const PathPoint& at, bool filesUsed)
{
    ElevationSample s;
    float e = 0;
    if (filesUsed) {
        s.has = GetElevation(at.lat, at.lon, e) >= 0;
    } else {
        uint8_t cover = 0;
        s.has = LatLonToGridCell(at.lon, at.lat, s.gx, s.gy, e, 0, cover);
    }
    s.elevation = e;
    return s;
}

// The lowest and highest elevation of a mode 0 profile.
struct ElevationRange {
    float lowest = 9999, highest = -1000;
};

// Mode 0: point i's entry in the bound profile and its land-cover class.
void StoreProfileEntry(int i, const PathPoint& at, double elevation, ElevationRange& range)
{
    PathProfileBindingType& pb = PathProfileBinding;
    SetEntry(i + 3, elevation);
    range.lowest = std::min(range.lowest, static_cast<float>(elevation));
    range.highest = std::max(range.highest, static_cast<float>(elevation));
    if (LandCoverMode && pb.classes && i + 3 < pb.entries)
        pb.classes[i + 3] = GetLandCover(static_cast<float>(at.lat), static_cast<float>(at.lon));
}

// What the export modes give of each point: the ray between the antenna tops over
// the earth's curvature, the first Fresnel radius with the link's net, and where
// the point goes.
struct ExportPass {
    int16_t mode = 0;      // -1: ProfilePoints; above 0: rows to out
    QIODevice* out = nullptr;
    QLocale locale;        // whose decimal separator the rows take
    bool filesUsed = false;
    int n = 0;             // intervals
    double heightA = 0, heightB = 0;
    bool net = false;
    double c = kNoCurvature;  // curvature coefficient
    double D = 0;             // path length, km
    double F = 0;             // frequency, MHz (0 without a net)

    double RayAt(double f) const { return heightA + f * (heightB - heightA) - f * D * (1 - f) * D * c; }
    double FresnelAt(double f, int i) const
    {
        return net && F > 0 && i > 0 && i < n ? std::sqrt((1 - f) * f * D / F) / kFresnelConstant : 0;
    }
};

// The curvature takes the effective earth-radius factor of the net's refractivity.
ExportPass ExportPassFor(int16_t mode, QIODevice* out, int n, double d, double heightA, double heightB)
{
    const PathProfileBindingType& pb = PathProfileBinding;
    ExportPass pass;
    pass.mode = mode;
    pass.out = out;
    // The rows take the decimal separator of the header lines the link export
    // writes before them (the user's): pass.locale is the default locale.
    pass.filesUsed = ElevationFromFiles != 0;
    pass.n = n;
    pass.heightA = heightA;
    pass.heightB = heightB;
    pass.net = mode != 0 && pb.netSet && pb.netSet();
    if (pass.net && pb.refractivity)
        pass.c = (1 - kRefractivityA * std::exp(pb.refractivity() / kRefractivityB)) / 12.75;
    pass.D = d / 1000;
    pass.F = pass.net && pb.frequencyMHz ? pb.frequencyMHz() : 0;
    return pass;
}

// Export modes: point i (the ends with the elevations of the link's current
// profile) as an entry of ProfilePoints or a row written to out. False when the row
// did not reach out.
bool ExportPoint(const ExportPass& pass, int i, double f, const PathPoint& at, ElevationSample s)
{
    if (i == 0) {
        s.elevation = Entry(3);
        s.has = true;
    } else if (i == pass.n) {
        s.elevation = Entry(static_cast<int>(Entry(1)) + 3);
        s.has = true;
    }
    const double ray = pass.RayAt(f);
    const double fresnel = pass.FresnelAt(f, i);
    const float lat = static_cast<float>(at.lat), lon = static_cast<float>(at.lon);
    if (pass.mode == -1) {
        ProfilePoints[static_cast<size_t>(i)] = ProfilePoint{at.lat, at.lon, ray, fresnel, s.elevation, GetLandCover(lat, lon)};
        return true;
    }
    if (!pass.out)
        return true;
    int cover = 0;
    double clutter = 0;
    if (LandCoverMode) {
        cover = GetLandCover(lat, lon);
        clutter = GetClutterHeight(static_cast<int16_t>(cover));
    }
    const QString row = ProfileRow(f * pass.D, s.has ? s.elevation : std::nan(""), cover, clutter, at.lat, at.lon,
                                   pass.filesUsed ? 0 : s.gx, pass.filesUsed ? 0 : s.gy, ray, fresnel, pass.locale);
    const QByteArray bytes = StringToCp1251(row) + "\r\n";
    return pass.out->write(bytes) == bytes.size();
}

}  // namespace

bool BuildPathProfile(double latA, double lonA, double heightA, double latB, double lonB, double heightB,
                      int32_t intervals, int16_t mode, QIODevice* out)
{
    PathProfileBindingType& pb = PathProfileBinding;
    if (pb.classes)
        std::fill(pb.classes, pb.classes + pb.entries, uint8_t{0});
    if (pb.losses)
        std::fill(pb.losses, pb.losses + pb.entries, 0.0);
    const bool anyAnswerTrue = ElevationFromFiles < 2;
    if (UnusableEnds(latA, lonA, latB, lonB)) {
        SetEntry(1, 0);
        return anyAnswerTrue;
    }
    const GreatCircle gc = GreatCircleBetween(latA, lonA, latB, lonB);
    if (!gc.Usable())
        return false;   // coincident ends

    int n = intervals;
    if (mode == 0 && gc.d >= 1)
        n = ChooseLinkIntervals(gc);
    if (mode == 0 && n > 0)
        n = FitIntervals(n, gc.d);
    if (n <= 0)
        return false;

    const ExportPass pass = ExportPassFor(mode, out, n, gc.d, heightA, heightB);
    ProfilePoints.assign(mode == -1 ? static_cast<size_t>(n) + 1 : 1, ProfilePoint{});
    bool anyElevation = false;
    bool writeFailed = false;
    ElevationRange range;
    double f = 0;
    for (int i = 0; i <= n; ++i, f += 1.0 / n) {
        const PathPoint at = PointAt(gc, f);
        const ElevationSample s = SampleElevation(at, pass.filesUsed);
        if (s.has)
            anyElevation = true;
        if (mode == 0)
            StoreProfileEntry(i, at, s.elevation, range);
        else if (!ExportPoint(pass, i, f, at, s))
            writeFailed = true;
    }
    if (mode == 0) {
        if (pb.lowest)
            *pb.lowest = range.lowest;
        if (pb.highest)
            *pb.highest = range.highest;
    }
    if (writeFailed)
        return false;
    return anyAnswerTrue || anyElevation;
}
