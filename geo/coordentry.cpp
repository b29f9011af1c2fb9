/*
 * Turns a position into the texts of an entry dialog and reads the user's edits back. DmsBoxesOf
 * cuts up the texts that FormatLon and FormatLat leave in shared variables, and ReadDmsBoxes sums
 * the parts again through ReadOne. A box there that holds no number does not stop the read:
 * degrees fall back to the previous value, minutes and seconds add nothing.
 */
#include "geo/coordentry.h"

#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/gridref.h"
#include "geo/settings_vars.h"
#include "platform/helpers.h"      // ReadRegionalNumber
#include "platform/numbertext.h"

#include <algorithm>
#include <cmath>
#include <optional>

DmsBoxes DmsBoxesOf(float lon, float lat)
{
    DmsBoxes b;
    // Called for LastLonText, which it sets: 30.5 gives 030°30'00.0" and the east letters. The
    // cuts below count on a degree sign of one character.
    FormatLon(lon);
    const QString lo = LastLonText;
    b.text[0] = lo.mid(0, 3).trimmed();
    b.text[1] = lo.mid(4, 2).trimmed();
    // The seconds with tenths in the user's separator (the reader takes either).
    b.text[2] = WithDecimalSeparator(lo.mid(7, 4).trimmed());
    b.lonLetters = lo.endsWith(HemisphereLetters.west) ? HemisphereLetters.west : HemisphereLetters.east;
    FormatLat(lat);
    const QString la = LastLatText;
    b.text[3] = la.mid(0, 2).trimmed();
    b.text[4] = la.mid(3, 2).trimmed();
    b.text[5] = WithDecimalSeparator(la.mid(6, 4).trimmed());
    b.latLetters = la.endsWith(HemisphereLetters.south) ? HemisphereLetters.south : HemisphereLetters.north;
    return b;
}

bool ReadBoxNumber(const QString& text, double& value)
{
    // The program's box reader: the user's form, "." or "," as the decimal point,
    // never "," as digit grouping ("45,125" is 45.125 in every locale).
    const std::optional<double> v = ReadRegionalNumber(text);
    if (!v || !std::isfinite(*v))
        return false;
    value = *v;
    return true;
}

namespace {

float ReadOne(const QString& deg, const QString& min, const QString& sec, float previous, double limit,
              bool positive)
{
    // Only the size is kept, since the button gives the sign. With -30.5 before, an unreadable
    // degrees box and 15 minutes, v is 30.5 + 0.25 = 30.75.
    double v = std::fabs(double(previous));
    double d = 0;
    if (ReadBoxNumber(deg, d))
        v = d;
    if (ReadBoxNumber(min, d))
        v += d / 60;
    if (ReadBoxNumber(sec, d))
        v += d / 3600;
    // A previous NaN or infinity survives an unreadable degrees box, and clamp would let the NaN
    // through.
    if (!std::isfinite(v))
        return previous;
    v = std::clamp(v, -limit, limit);
    return float(positive ? v : -v);
}

}  // namespace

void ReadDmsBoxes(const DmsBoxes& b, float& lon, float& lat)
{
    lon = ReadOne(b.text[0], b.text[1], b.text[2], lon, 180, b.lonLetters == HemisphereLetters.east);
    lat = ReadOne(b.text[3], b.text[4], b.text[5], lat, 90, b.latLetters == HemisphereLetters.north);
}

QString DecimalBoxText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    return LocalePattern(value, QStringLiteral("0.######"));
}

bool ReadLocatorBox(const QString& text, float& lon, float& lat)
{
    if (CoordinateGrid.name == QLatin1String("QRA")) {
        double lo = 0, la = 0;
        DecodeLocator(text, lo, la);
        lon = float(lo);
        lat = float(la);
        return true;
    }
    return GridTextToLatLon(text, lon, lat);
}
