/*
 * Writes latitudes and longitudes as degree, minute and second texts, and converts positions to
 * and from six-character locators. FormatLat and FormatLon each run Dms twice: the whole seconds
 * are returned, the tenths kept in LastLatText or LastLonText. Those variables hold the latest
 * call's text, so take them before another position is formatted.
 */
#include "geo/coordtext.h"

#include "geo/coordgrid.h"
#include "geo/settings_vars.h"
#include "platform/numbertext.h"
#include "runtime/uitext/uitext.h"

#include <algorithm>
#include <cmath>

QString LastLatText;
QString LastLonText;

QString LastFinePositionText(const QLocale& locale)
{
    return WithDecimalSeparator(LastLatText + QLatin1Char(' ') + LastLonText, locale);
}

namespace {

// The degree sign of the language set-up ("°" before it has run).
QString Degree()
{
    return DegreeSign.isEmpty() ? QStringLiteral("°") : DegreeSign;
}

QString Digits(double value, int width)
{
    return QStringLiteral("%1").arg(static_cast<qlonglong>(value), width, 10, QLatin1Char('0'));
}

// Degrees, minutes and seconds of a value in degrees. The count of whole seconds
// (or tenths, when tenths is set) is rounded halves to even before anything else,
// and the hemisphere letters follow its sign.
QString Dms(double degrees, bool tenths, int degreeDigits, const QString& positive, const QString& negative)
{
    // Rounding the whole value first lets carries run upward: 59.99999 becomes 216000 seconds and
    // reads 60°00'00", with no 60 in the seconds. A tiny negative rounds to zero and takes the
    // positive letters.
    double t = std::nearbyint(degrees * (tenths ? 36000.0 : 3600.0));
    const QString& letters = t < 0 ? negative : positive;
    t = std::fabs(t);
    QString text;
    if (tenths) {
        text = Digits(std::fmod(t, 10.0), 1) + QLatin1Char('"') + letters;
        t = std::floor(t / 10);
        text = Digits(std::fmod(t, 60.0), 2) + QLatin1Char('.') + text;
    } else {
        text = Digits(std::fmod(t, 60.0), 2) + QLatin1Char('"') + letters;
    }
    t = std::floor(t / 60);
    text = Digits(std::fmod(t, 60.0), 2) + QLatin1Char('\'') + text;
    t = std::floor(t / 60);
    return Digits(t, degreeDigits) + Degree() + text;
}

}  // namespace

QString FormatLat(float lat)
{
    double v = std::max(-90.0, std::min(90.0, static_cast<double>(lat)));
    if (std::isnan(v))
        v = 0;
    const HemisphereLetterSet& h = HemisphereLetters;
    LastLatText = Dms(v, true, 2, h.north, h.south);
    return Dms(v, false, 2, h.north, h.south);
}

QString FormatLon(float lon)
{
    double v = lon;
    if (!std::isfinite(v))
        v = 0;
    // One turn at most, enough for -540 up to below 540. 180 becomes -180, so it gets the west
    // letters.
    if (v < -180)
        v += 360;
    if (v >= 180)
        v -= 360;
    const HemisphereLetterSet& h = HemisphereLetters;
    LastLonText = Dms(v, true, 3, h.east, h.west);
    return Dms(v, false, 3, h.east, h.west);
}

QString FormatLocator(float lon, float lat)
{
    // With no writer set, other grids fall through to the locator.
    if (CoordinateGrid.name != QLatin1String("QRA") && GridReferenceWriter)
        return GridReferenceWriter(lon, lat);

    // All steps in single precision.
    if (!std::isfinite(lon))
        lon = 0;
    if (!std::isfinite(lat))
        lat = 0;
    if (lon < -180.0f)
        lon += 360.0f;
    if (lon >= 180.0f)
        lon -= 360.0f;
    // Latitude 90 would give field 18, the letter S, one past the last field, R.
    lat = std::max(-89.0f, std::min(89.0f, lat));
    // For 13.4, 52.5: a = 9.67 gives J, 6.7 gives 6 and 0.7 * 24 = 16.8 gives Q; b = 14.25 gives
    // O, 2 and M, so JO62QM.
    float a = (lon + 180.0f) / 20.0f;
    float b = (lat + 90.0f) / 10.0f;
    const float f1 = std::floor(a), f2 = std::floor(b);
    a = (a - f1) * 10.0f;
    b = (b - f2) * 10.0f;
    const float d1 = std::floor(a), d2 = std::floor(b);
    const float s1 = std::floor((a - d1) * 24.0f), s2 = std::floor((b - d2) * 24.0f);
    auto letter = [](float i) { return QChar(u'A' + std::clamp(static_cast<int>(i), 0, 25)); };
    auto digit = [](float i) { return QChar(u'0' + std::clamp(static_cast<int>(i), 0, 9)); };
    return QString() + letter(f1) + letter(f2) + digit(d1) + digit(d2) + letter(s1) + letter(s2);
}

// Gives the centre of the smallest cell: JO62QM becomes 13.375, 52.5208. Missing characters count
// as A or 0 and characters out of range are clamped, so even an empty text gives a position.
void DecodeLocator(const QString& locator, double& lon, double& lat)
{
    const QString t = locator.trimmed().toUpper();
    auto part = [&t](int i, char16_t zero, int hi) {
        if (i >= t.size())
            return 0;
        return std::clamp(static_cast<int>(t.at(i).unicode()) - static_cast<int>(zero), 0, hi);
    };
    const int f1 = part(0, u'A', 17), f2 = part(1, u'A', 17);
    const int d1 = part(2, u'0', 9), d2 = part(3, u'0', 9);
    const int s1 = part(4, u'A', 23), s2 = part(5, u'A', 23);
    lon = ((s1 + 0.5) / 24.0 + (f1 * 10 + d1)) * 2.0 - 180.0;
    lat = (s2 + 0.5) / 24.0 + (f2 * 10 + d2 - 90);
}

