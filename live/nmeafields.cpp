#include "live/nmeafields.h"

#include "platform/leadingnumber.h"

namespace {
constexpr int kMaxFields = 20;
}

QStringList NmeaFields(const QString& sentence)
{
    QStringList parts = sentence.split(QLatin1Char(','));
    parts.removeFirst();
    while (parts.size() > kMaxFields)
        parts.removeLast();
    return parts;
}

QString NmeaField(const QStringList& fields, int k)
{
    return k >= 1 && k <= fields.size() ? fields.at(k - 1) : QString();
}

bool NmeaPositionFields(const QStringList& fields, int latField, float& lat, float& lon)
{
    const QString latText = NmeaField(fields, latField), lonText = NmeaField(fields, latField + 2);
    if (latText.isEmpty() || lonText.isEmpty())
        return false;
    lat = float(LeadingNumber(latText.left(2)) + LeadingNumber(latText.mid(2)) / 60.0);
    if (NmeaField(fields, latField + 1).toUpper() == QLatin1String("S"))
        lat = -lat;
    lon = float(LeadingNumber(lonText.left(3)) + LeadingNumber(lonText.mid(3)) / 60.0);
    if (NmeaField(fields, latField + 3).toUpper() != QLatin1String("E"))
        lon = -lon;
    return true;
}

bool NmeaPosition(const QString& sentence, bool gga, float& lat, float& lon)
{
    return NmeaPositionFields(NmeaFields(sentence), gga ? 2 : 3, lat, lon);
}
