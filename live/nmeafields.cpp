/*
 * Decides from the text alone whether a sentence holds a usable position. The kind fixes where the
 * latitude stands and which field reports the fix, and NmeaFields cuts the text into fields that
 * the later steps index from 1. The coordinate reader then checks numbers, hemispheres and range
 * in turn and writes lat and lon only once all have passed. NmeaPosition runs the whole chain;
 * callers with their own fields can use the steps singly.
 */
#include "live/nmeafields.h"
#include "platform/leadingnumber.h"

#include <cmath>

namespace {

constexpr int kMaxFields = 20;

// QChar::isDigit would also accept the digits of other scripts, hence the plain range.
bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsAsciiLetter(QChar c)
{
    const ushort u = c.toUpper().unicode();
    return u >= 'A' && u <= 'Z';
}

// Degrees and minutes of a coordinate field: exactly degreeDigits digits, then
// minutes of two digits with an optional fraction ("4807.038", "01131.000").
bool DegreesMinutes(const QString& text, int degreeDigits, double& degrees)
{
    // Guarantees the two minute digits that are read by index below.
    if (text.size() < degreeDigits + 2)
        return false;
    int deg = 0;
    for (int i = 0; i < degreeDigits; ++i) {
        if (!IsAsciiDigit(text.at(i)))
            return false;
        deg = deg * 10 + (text.at(i).unicode() - '0');
    }
    const QString minutesText = text.mid(degreeDigits);
    if (!IsAsciiDigit(minutesText.at(0)) || !IsAsciiDigit(minutesText.at(1)))
        return false;
    if (minutesText.size() > 2) {
        if (minutesText.at(2) != QLatin1Char('.'))
            return false;
        for (int i = 3; i < minutesText.size(); ++i)
            if (!IsAsciiDigit(minutesText.at(i)))
                return false;
    }
    bool ok = false;
    const double minutes = minutesText.toDouble(&ok);
    if (!ok || !(minutes < 60.0))
        return false;
    // "4807.038" with two degree digits gives 48 + 7.038 / 60 = 48.1173.
    degrees = deg + minutes / 60.0;
    return std::isfinite(degrees);
}

}  // namespace

NmeaKind NmeaSentenceKind(const QString& sentence)
{
    const QString word = sentence.startsWith(QLatin1Char('$')) ? sentence.mid(1, 5) : sentence.left(5);
    if (word.size() != 5 || !IsAsciiLetter(word.at(0)) || !IsAsciiLetter(word.at(1)))
        return NmeaKind::Other;
    // The bare word "$GPRMC" passes; with more text after it, the character at index 6 must be the
    // comma that ends the word.
    if (sentence.size() > word.size() + 1 && sentence.startsWith(QLatin1Char('$')) &&
        sentence.at(6) != QLatin1Char(','))
        return NmeaKind::Other;  // a longer word ("$GPRMCX")
    // Dropping the two talker letters makes "$GPRMC" and "$GNRMC" the same kind.
    const QString type = word.mid(2).toUpper();
    if (type == QLatin1String("RMC"))
        return NmeaKind::Rmc;
    if (type == QLatin1String("GGA"))
        return NmeaKind::Gga;
    if (type == QLatin1String("GLL"))
        return NmeaKind::Gll;
    if (type == QLatin1String("GNS"))
        return NmeaKind::Gns;
    return NmeaKind::Other;
}

int NmeaLatField(NmeaKind kind)
{
    switch (kind) {
    case NmeaKind::Rmc: return 3;
    case NmeaKind::Gga: return 2;
    case NmeaKind::Gll: return 1;
    case NmeaKind::Gns: return 2;
    case NmeaKind::Other: break;
    }
    // Fields count from 1, so 0 can stand for "no position"; NmeaPosition stops on it.
    return 0;
}

QStringList NmeaFields(const QString& sentence)
{
    const qsizetype star = sentence.indexOf(QLatin1Char('*'));
    QStringList parts = (star >= 0 ? sentence.left(star) : sentence).split(QLatin1Char(','));
    // Splitting yields at least one part even for an empty text, so there is a first one to
    // remove.
    parts.removeFirst();
    while (parts.size() > kMaxFields)
        parts.removeLast();
    return parts;
}

QString NmeaField(const QStringList& fields, int k)
{
    // A short sentence needs no length check by the caller: the missing field reads as empty and
    // fails the later tests.
    return k >= 1 && k <= fields.size() ? fields.at(k - 1) : QString();
}

NmeaPositionRead ReadNmeaPositionFields(const QStringList& fields, int latField, NmeaEmptyHemisphere empty,
                                        float& lat, float& lon)
{
    // A checksum still glued to a field (a caller that split the line itself) is
    // no part of the field.
    auto field = [&fields](int k) { return NmeaField(fields, k).section(QLatin1Char('*'), 0, 0).trimmed(); };
    const QString latText = field(latField), lonText = field(latField + 2);
    // Only both numbers missing counts as Empty; with one missing, the result names that one as
    // bad.
    if (latText.isEmpty() && lonText.isEmpty())
        return NmeaPositionRead::Empty;
    double la = 0, lo = 0;
    if (!DegreesMinutes(latText, 2, la))
        return NmeaPositionRead::BadLatitude;
    if (!DegreesMinutes(lonText, 3, lo))
        return NmeaPositionRead::BadLongitude;
    // The sign of a hemisphere field: +1, -1, or 0 when it cannot be taken.
    auto sign = [empty](const QString& text, const char* plus, const char* minus) {
        const QString h = text.toUpper();
        if (h == QLatin1String(plus))
            return 1;
        if (h == QLatin1String(minus) || (h.isEmpty() && empty == NmeaEmptyHemisphere::Negative))
            return -1;
        return 0;
    };
    // The sign is applied to the finished number: "3351.000" with "S" gives -33.85.
    const int ns = sign(field(latField + 1), "N", "S"), ew = sign(field(latField + 3), "E", "W");
    if (ns == 0)
        return NmeaPositionRead::BadNorthSouth;
    if (ew == 0)
        return NmeaPositionRead::BadEastWest;
    const float fla = float(ns * la), flo = float(ew * lo);
    // The digit checks alone let "9030.000" through as 90.5 degrees, so the range is tested here;
    // exactly 90 and 180 pass.
    if (!std::isfinite(fla) || !std::isfinite(flo) || std::fabs(fla) > 90.f || std::fabs(flo) > 180.f)
        return NmeaPositionRead::OffTheGlobe;
    lat = fla;
    lon = flo;
    return NmeaPositionRead::Taken;
}

bool NmeaPositionFields(const QStringList& fields, int latField, float& lat, float& lon)
{
    return ReadNmeaPositionFields(fields, latField, NmeaEmptyHemisphere::Refused, lat, lon) == NmeaPositionRead::Taken;
}

bool NmeaHasFix(NmeaKind kind, const QStringList& fields)
{
    switch (kind) {
    case NmeaKind::Rmc: return NmeaField(fields, 2) == QLatin1String("A");
    // An empty quality field reads as 0 and so counts as no fix.
    case NmeaKind::Gga: return LeadingNumber(NmeaField(fields, 6)) > 0;
    case NmeaKind::Gll: return NmeaField(fields, 6) == QLatin1String("A");
    case NmeaKind::Gns: {
        // One mode letter per satellite system; "N" is no fix.
        const QString mode = NmeaField(fields, 6).trimmed();
        // One system with a fix is enough: "NNA" is valid, "NN" and an empty field are not.
        for (QChar c : mode)
            if (c != QLatin1Char('N'))
                return true;
        return false;
    }
    case NmeaKind::Other: break;
    }
    return false;
}

bool NmeaPosition(const QString& sentence, float& lat, float& lon)
{
    const NmeaKind kind = NmeaSentenceKind(sentence);
    const int latField = NmeaLatField(kind);
    if (latField == 0)
        return false;
    const QStringList fields = NmeaFields(sentence);
    // The fix is tested first, as a receiver may go on sending coordinates while it reports them
    // invalid.
    return NmeaHasFix(kind, fields) && NmeaPositionFields(fields, latField, lat, lon);
}
