/*
 * Turns the receiver's bytes into sentences and applies the chosen kind to the own unit. The
 * assembler collects text from "$", keeps a running checksum and hands a sentence on at the line
 * end; ParseNmea then tests kind, fix and position in that order before it changes anything. An
 * accepted sentence moves the unit set in GpsSettings and rewrites the feed status, while a
 * refused one leaves both as they were.
 */
#include "live/nmea.h"

#include "live/feedstate.h"
#include "live/nmeafields.h"
#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "platform/numbertext.h"   // LocaleSigned
#include "runtime/operation.h"
#include "runtime/statusline.h"
#include "terrain/palette.h"   // LeadingNumber

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

QString GpsTime;

namespace {

constexpr qint32 kChecksumBit = 0x80;
constexpr qint32 kGgaBit = 0x400;

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The two characters after "*" as a hexadecimal number; reading stops at the first
// character that is not a hexadecimal digit (none: 0).
int StoredChecksum(const QString& text, int star)
{
    int value = 0;
    for (int i = star; i < std::min<int>(star + 2, int(text.size())); ++i) {
        const int d = HexDigit(text.at(i));
        if (d < 0)
            break;
        // "4A" gives 4, then 4 * 16 + 10 = 74.
        value = value * 16 + d;
    }
    return value;
}

// "000.0" with the locale's decimal separator.
QString ThreeDotOne(double value)
{
    return LocaleSigned(value, QStringLiteral("000.0"));
}

// The first six characters of the time field with the pattern "00:00:00".
QString StatusTime(const QString& field)
{
    const QString t = field.left(6);
    if (t.isEmpty())
        return t;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return t;  // not a number: shown as it came
    // A time that lost its leading zero is padded on the left: "12345" becomes "012345" and shows
    // as "01:23:45".
    const QString d = t.rightJustified(6, QLatin1Char('0'));
    return d.left(2) + QLatin1Char(':') + d.mid(2, 2) + QLatin1Char(':') + d.mid(4, 2);
}

void MoveOwnUnit(float lon, float lat)
{
    const int unit = GpsSettings.GPSunit;
    if (unit <= 0 || !Units.InBounds(unit))
        return;
    UnitRecord& u = Units(unit);
    // A receiver standing still repeats its position; leaving here keeps the unit's flags and
    // UnitsMoved untouched.
    if (u.lon == lon && u.lat == lat)
        return;
    StoreUnitPosition(u, lon, lat);
    u.flags |= 1;
    UnitsMoved = true;
}

}  // namespace

std::optional<QString> NmeaAssembler::feed(unsigned char byte, bool checkChecksum)
{
    if (byte == '$') {
        // A "$" always starts afresh, so a sentence cut off halfway is discarded. It returns
        // before the exclusive-or below, as "$" is not part of the checksum.
        text = QStringLiteral("$");
        checksum = 0;
        star = 0;
        return std::nullopt;
    }
    if (byte == '*') {
        // "*" itself is not stored, so this length is also the index of the first checksum
        // character.
        star = int(text.size());
        return std::nullopt;
    }
    if (byte == '\r' || byte == '\n') {
        // Covers a line end with no "*" before it, and the LF after a CR that already handed the
        // sentence on (star is -1 by then).
        if (star <= 0)
            return std::nullopt;
        const bool matches = StoredChecksum(text, star) == checksum;
        if (checkChecksum && !matches)
            return std::nullopt;  // dropped; a later CR finds the same text again
        bodyLength = star;
        star = -1;
        return text;
    }
    if (text.size() < kMaxText && byte >= 32 && byte <= 127)
        text.append(QChar(byte));
    // After "*" the bytes still join the text but no longer change the checksum.
    if (star == 0)
        checksum ^= byte;
    return std::nullopt;
}

bool ParseNmea(const QString& sentence)
{
    // Any talker: a multi-constellation receiver writes "$GNRMC", a GLONASS one "$GLRMC".
    const bool gga = (GpsSettings.GPSstatus & kGgaBit) != 0;
    if (NmeaSentenceKind(sentence) != (gga ? NmeaKind::Gga : NmeaKind::Rmc))
        return false;
    const QStringList parts = NmeaFields(sentence);
    auto field = [&parts](int k) { return NmeaField(parts, k); };

    const NmeaKind kind = gga ? NmeaKind::Gga : NmeaKind::Rmc;
    float lat = 0, lon = 0;
    if (!NmeaHasFix(kind, parts) || !NmeaPositionFields(parts, NmeaLatField(kind), lat, lon))
        return false;

    // GpsTime follows only a sentence with a valid fix; an empty time field leaves the former time
    // standing.
    const QString time = field(1);
    if (!time.isEmpty())
        GpsTime = time.left(2) + QLatin1Char(':') + time.mid(2, 2) + QLatin1Char(':') + time.mid(4, 2);

    MoveOwnUnit(lon, lat);

    QString speed;
    if (!gga) {
        // Knots to km/h: 10 knots give 18.52. The cap keeps the whole part within the three digits
        // of the pattern.
        const double kmh = std::min(LeadingNumber(field(7)) * 1.852, 999.0);
        const double course = std::clamp(LeadingNumber(field(8)), 0.0, 360.0);
        speed = QLatin1Char(' ') + ThreeDotOne(kmh) + QLatin1String("km/hr ") + ThreeDotOne(course) +
                QChar(0x00B0);
    }
    SetFeedStatus(StatusTime(time) + QLatin1String("UTC") + speed);
    return true;
}
