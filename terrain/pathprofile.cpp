// Great-circle terrain profiles from the elevation tiles (terrain/pathprofile.h).
#include "terrain/pathprofile.h"

#include "engine/propparams.h"
#include "platform/numeric.h"
#include "platform/numeric.h"
#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "geo/coordgrid.h"
#include "platform/codepage.h"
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
// point as the decimal separator.
QString SignedText(double value, int intDigits, int decimals, const QString& point)
{
    const int width = intDigits + (decimals > 0 ? decimals + 1 : 0);
    QString body = QString::asprintf("%0*.*f", width, decimals, std::abs(value));
    const bool negative = value < 0 && body.toDouble() != 0;
    if (decimals > 0)
        body.replace(QLatin1Char('.'), point);
    return (negative ? QStringLiteral("-") : QString()) + body;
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
                   double gridX, double gridY, double ray, double fresnel, const QString& point)
{
    const QChar tab = QLatin1Char('\t');
    const auto Signed = [&point](double value, int intDigits, int decimals) {
        return SignedText(value, intDigits, decimals, point);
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

bool BuildPathProfile(double latA, double lonA, double heightA, double latB, double lonB, double heightB,
                      int32_t intervals, int16_t mode, QIODevice* out)
{
    PathProfileBindingType& pb = PathProfileBinding;
    if (pb.classes)
        std::fill(pb.classes, pb.classes + pb.entries, uint8_t{0});
    if (pb.losses)
        std::fill(pb.losses, pb.losses + pb.entries, 0.0);
    const bool filesUsed = ElevationFromFiles != 0;
    const bool anyAnswerTrue = ElevationFromFiles < 2;

    if ((latA == 0 && lonA == 0) || (latB == 0 && lonB == 0)
        || (latA + latB == 0 && std::abs(lonA - lonB) == 180)) {
        SetEntry(1, 0);
        return anyAnswerTrue;
    }

    const double pA = Rad(latA), lA = Rad(lonA), pB = Rad(latB), lB = Rad(lonB);
    const double sp = std::sin((pA - pB) / 2), sl = std::sin((lA - lB) / 2);
    const double delta = 2 * ArcSin(std::sqrt(sp * sp + std::cos(pA) * std::cos(pB) * sl * sl));
    const double sinDelta = std::sin(delta);
    if (!(delta > 0) || sinDelta == 0)
        return false;   // coincident ends
    const double d = (EarthRadius(pA, CoordinateGrid.a, CoordinateGrid.b) + EarthRadius(pB, CoordinateGrid.a, CoordinateGrid.b))
                     / 2 * delta;

    int n = intervals;
    float lowest = 9999, highest = -1000;
    if (mode == 0 && d >= 1) {
        n = std::max(kMinIntervals, std::min<int>(MaxPflPts, static_cast<int>(std::nearbyint(d / kSampleSpacingM))));
        SetEntry(1, n);
        SetEntry(2, d / n);
        if (pb.distanceKm)
            *pb.distanceKm = d / 1000;
        if (pb.azimuthAB)
            *pb.azimuthAB = Atan2Deg((std::sin(pB) - std::cos(delta) * std::sin(pA)) / (std::cos(pA) * sinDelta),
                                     std::cos(pB) * std::sin(lB - lA) / sinDelta);
        if (pb.azimuthBA)
            *pb.azimuthBA = Atan2Deg((std::sin(pA) - std::cos(delta) * std::sin(pB)) / (std::cos(pB) * sinDelta),
                                     std::cos(pA) * std::sin(lA - lB) / sinDelta);
    }
    if (n <= 0)
        return false;
    // The profile holds entries up to 2005: at most 2002 intervals.
    if (mode == 0) {
        const int room = std::min(kEngineMaxIntervals, pb.entries - 4);
        if (pb.heights && n > room) {
            if (room <= 0)
                return false;
            n = room;
            SetEntry(1, n);
            SetEntry(2, d / n);
        }
    }

    const bool exporting = mode != 0;
    const bool net = exporting && pb.netSet && pb.netSet();
    double c = kNoCurvature;
    if (net && pb.refractivity)
        c = (1 - kRefractivityA * std::exp(pb.refractivity() / kRefractivityB)) / 12.75;
    const double D = d / 1000;
    const double F = net && pb.frequencyMHz ? pb.frequencyMHz() : 0;
    ProfilePoints.assign(mode == -1 ? static_cast<size_t>(n) + 1 : 1, ProfilePoint{});

    // The rows take the decimal separator of the header lines the link export
    // writes before them (the locale's).
    const QString point = QLocale().decimalPoint();
    const double ax = std::cos(pA) * std::cos(lA), ay = std::cos(pA) * std::sin(lA), az = std::sin(pA);
    const double bx = std::cos(pB) * std::cos(lB), by = std::cos(pB) * std::sin(lB), bz = std::sin(pB);
    bool anyElevation = false;
    bool writeFailed = false;
    double f = 0;
    for (int i = 0; i <= n; ++i, f += 1.0 / n) {
        const double wA = std::sin((1 - f) * delta) / sinDelta, wB = std::sin(f * delta) / sinDelta;
        const double x = wA * ax + wB * bx, y = wA * ay + wB * by, z = wA * az + wB * bz;
        double lat = Atan2Deg(std::sqrt(x * x + y * y), z);
        if (lat > 180)
            lat -= 360;
        double lon = Atan2Deg(x, y);
        if (lon >= 180)
            lon -= 360;

        double elevation;
        bool has;
        float gx = 0, gy = 0;
        if (filesUsed) {
            float e = 0;
            has = GetElevation(lat, lon, e) >= 0;
            elevation = e;
        } else {
            float e = 0;
            uint8_t cover = 0;
            has = LatLonToGridCell(lon, lat, gx, gy, e, 0, cover);
            elevation = e;
        }
        if (has)
            anyElevation = true;

        if (mode == 0) {
            SetEntry(i + 3, elevation);
            lowest = std::min(lowest, static_cast<float>(elevation));
            highest = std::max(highest, static_cast<float>(elevation));
            if (LandCoverMode && pb.classes && i + 3 < pb.entries)
                pb.classes[i + 3] = GetLandCover(static_cast<float>(lat), static_cast<float>(lon));
            continue;
        }

        // The ends carry the elevations of the link's current profile.
        if (i == 0) {
            elevation = Entry(3);
            has = true;
        } else if (i == n) {
            elevation = Entry(static_cast<int>(Entry(1)) + 3);
            has = true;
        }
        const double ray = heightA + f * (heightB - heightA) - f * D * (1 - f) * D * c;
        const double fresnel = net && F > 0 && i > 0 && i < n ? std::sqrt((1 - f) * f * D / F) / kFresnelConstant : 0;
        if (mode == -1) {
            ProfilePoints[static_cast<size_t>(i)] =
                ProfilePoint{lat, lon, ray, fresnel, elevation, GetLandCover(static_cast<float>(lat), static_cast<float>(lon))};
        } else if (out) {
            int cover = 0;
            double clutter = 0;
            if (LandCoverMode) {
                cover = GetLandCover(static_cast<float>(lat), static_cast<float>(lon));
                clutter = GetClutterHeight(static_cast<int16_t>(cover));
            }
            const QString row = ProfileRow(f * D, has ? elevation : std::nan(""), cover, clutter, lat, lon,
                                           filesUsed ? 0 : gx, filesUsed ? 0 : gy, ray, fresnel, point);
            const QByteArray bytes = StringToCp1251(row) + "\r\n";
            if (out->write(bytes) != bytes.size())
                writeFailed = true;
        }
    }
    if (mode == 0) {
        if (pb.lowest)
            *pb.lowest = lowest;
        if (pb.highest)
            *pb.highest = highest;
    }
    if (writeFailed)
        return false;
    return anyAnswerTrue || anyElevation;
}
