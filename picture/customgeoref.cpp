/*
 * Converts a picture's four corner coordinates between their stored form and an array form, and
 * derives from them a north-up test, a label, a height in kilometres and the dialog's box texts.
 * The functions keep no state of their own: GeorefTolerance gives a limit that can be handed to
 * GeorefNorthUp, and CornersFromCentre works the other way, building a north-up rectangle that
 * SetCorners can store.
 */
#include "picture/customgeoref.h"

#include "platform/numbertext.h"   // LocaleSigned
#include "platform/numeric.h"
#include "picture/picvalues.h"

#include <algorithm>
#include <cmath>

GeorefCorners CornersOf(const PicValues& v)
{
    GeorefCorners c;
    c.lon = {v.lon1, v.lon2, v.lon3, v.lon4};
    c.lat = {v.lat1, v.lat2, v.lat3, v.lat4};
    return c;
}

// Narrows to float: near 180 degrees neighbouring floats lie about 0.000015 apart, so corners read
// back can differ slightly from those given.
void SetCorners(PicValues& v, const GeorefCorners& c)
{
    v.lon1 = float(c.lon[0]), v.lon2 = float(c.lon[1]), v.lon3 = float(c.lon[2]), v.lon4 = float(c.lon[3]);
    v.lat1 = float(c.lat[0]), v.lat2 = float(c.lat[1]), v.lat3 = float(c.lat[2]), v.lat4 = float(c.lat[3]);
}

double GeorefTolerance(const GeorefCorners& c)
{
    const auto [lo, hi] = std::minmax_element(c.lat.begin(), c.lat.end());
    // Latitudes from 50 to 52 give 0.01 degree; the floor stays above one float step at any
    // longitude up to 180.
    return std::max(0.00002, (*hi - *lo) / 200.0);
}

bool GeorefNorthUp(const GeorefCorners& c, double tolerance)
{
    return std::abs(c.lat[1] - c.lat[0]) <= tolerance && std::abs(c.lat[3] - c.lat[2]) <= tolerance &&
           std::abs(c.lon[3] - c.lon[0]) <= tolerance && std::abs(c.lon[2] - c.lon[1]) <= tolerance;
}

QString GeorefShapeLabel(bool northUp, int width, int height)
{
    return (northUp ? QStringLiteral("П") : QStringLiteral("Не п")) + QStringLiteral("рямокутник - Ширина =") +
           QString::number(width) + QStringLiteral(" Пікселі") + QStringLiteral("  Висота=") +
           QString::number(height) + QStringLiteral(" Пікселі");
}

double GeorefSizeKm(const GeorefCorners& c)
{
    return (c.lat[0] - c.lat[3]) * num::kDegToRadMap * num::kEarthRadiusKm;
}

bool CornersFromCentre(double lon, double lat, double sizeKm, int innerWidth, int innerHeight,
                       GeorefCorners& corners)
{
    lon = std::clamp(lon, -180.0, 180.0);
    lat = std::clamp(lat, -90.0, 90.0);
    sizeKm = std::min(sizeKm, GeorefMaxSizeKm);
    const double dLat = sizeKm / num::kEarthRadiusKm / num::kDegToRadMap;
    // Written as a negated comparison so that a NaN size fails too; the height test keeps the
    // division below from dividing by 0.
    if (!(dLat >= 0.0001) || innerHeight < 2 || std::abs(lat) >= 90.0)
        return false;
    // Pixels span one step fewer than their count: 801 x 601 with dLat 3 gives 4 degrees at the
    // equator and 8 at latitude 60.
    const double dLon = (innerWidth - 1) * dLat / (innerHeight - 1) / std::cos(lat * num::kDegToRadMap);
    corners.lat = {lat + dLat / 2, lat + dLat / 2, lat - dLat / 2, lat - dLat / 2};
    corners.lon = {lon - dLon / 2, lon + dLon / 2, lon + dLon / 2, lon - dLon / 2};
    return true;
}

double GeorefBoxNumber(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1).trimmed();
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
            return 0;   // "- -5" is no number
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return negative ? -v : v;
}

QString GeorefLonText(double lon)
{
    return LocaleSigned(lon, QStringLiteral("000.00000"));
}

QString GeorefLatText(double lat)
{
    return LocaleSigned(lat, QStringLiteral(" 00.00000"));
}
