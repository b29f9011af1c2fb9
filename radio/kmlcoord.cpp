#include "radio/kmlcoord.h"

#include <cmath>

QString KmlNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString KmlCoord(double lon, double lat, double alt)
{
    return KmlNumber(lon, 6) + QLatin1Char(',') + KmlNumber(lat, 6) + QLatin1Char(',') + KmlNumber(alt, 2)
           + QLatin1Char(' ');
}
