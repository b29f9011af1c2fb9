/*
 * Turns values the caller has looked up into the cursor's status-bar text. CursorReadoutLine grows
 * the line from its middle: the map part comes first, file elevation and class name are appended,
 * then the locator and last the degree texts go in front. FormatLat and FormatLon, called for
 * those texts, also set LastLatText and LastLonText.
 */
#include "geo/cursorinfo.h"

#include "geo/coordtext.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"

#include <cmath>

QString ElevationSourceKindText(int16_t type)
{
    switch (type) {
    case 1:
        return QStringLiteral("SRTM");
    case 2:
        return QStringLiteral("DTED");
    case 3:
        return QStringLiteral("GTOPO30");
    default:
        return QString();
    }
}

QString CursorReadoutLine(const CursorReadoutInput& in)
{
    QString line;
    if (!in.onMap) {
        line = QStringLiteral("<За межами карти>");
    } else {
        if (in.format & kCursorCell)
            line += QStringLiteral(" x=") + QString::number(in.x) + QStringLiteral(" y=") + QString::number(in.y);
        if (in.format & kCursorElevation)
            line += QStringLiteral(" Карта= ") + RegionalGeneralNumber(double(in.mapElevation), 7) + QStringLiteral("m");
    }
    if ((in.format & kCursorElevation) && in.srtmUse > 0 && in.sourceType >= 0)
        line += QStringLiteral(" Напрямок =") + LocaleSigned(double(in.fileElevation), QStringLiteral("0.00")) +
                QStringLiteral("m ") + ElevationSourceKindText(in.sourceType);
    if ((in.format & kCursorLandCover) && in.landCoverMode && in.hasClass)
        line += QLatin1Char(' ') + in.className;
    if (in.format & kCursorLocator)
        line = in.locator + QStringLiteral("  ") + line;
    if (in.format & kCursorDms) {
        const QString lat = FormatLat(in.lat);
        const QString lon = FormatLon(in.lon);
        line = lat + QStringLiteral("  ") + lon + QStringLiteral("  ") + line;
    }
    return line;
}

QString DecimalDegreeText(float value)
{
    QString t = QString::number(double(value), 'g', 7);
    t.replace(QLatin1Char('e'), QLatin1Char('E'));
    // The negated test gives a NaN the leading blank too.
    if (!(value < 0))
        t.prepend(QLatin1Char(' '));
    return t;
}

float WrapLongitude(float lon)
{
    if (!std::isfinite(lon))
        return lon;
    // Large values go through fmod first: a float of 1e10 less 360 rounds back to itself, so the
    // loops below would never end. 1000 becomes 280 here and -80 after one step.
    if (std::fabs(lon) > 720)
        lon = std::fmod(lon, 360.0f);
    while (lon > 180)
        lon -= 360;
    while (lon < -180)
        lon += 360;
    return lon;
}
