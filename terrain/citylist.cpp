#include "terrain/citylist.h"

#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/startup_logic.h"

#include <QFile>
#include <cmath>

QString CityListEntry(const QString& name, const QString& latField, double lon)
{
    return name + QString(100, QLatin1Char(' ')) + QLatin1Char('\t') + latField + QLatin1Char('\t') +
           QString::number(lon, 'g', 15);
}

QStringList ReadCityList(const QString& path)
{
    QStringList list;
    // Within a city list's bound: a large file, a pipe or a device reads as none.
    QBuffer file;
    if (!ReadPlainFileIntoBuffer(path, readbound::kCityList, file))
        return list;
    const QString header = kCityFileAppName.left(5).toLower();
    double sign = -1;
    while (!file.atEnd()) {
        QStringList f(5, QString());
        const int count = ReadDelimitedLine(file, f, 0);
        if (list.isEmpty() && f[0].toLower().startsWith(header))
            sign = 1;
        if (count < 4)
            continue;
        double lon = startup::LeadingNumber(f[2]) * sign;
        if (!std::isfinite(lon))
            continue;
        if (lon == 0)
            lon = 0;   // no "-0"
        list << CityListEntry(f[3], f[1], lon);
    }
    return list;
}

bool ParseCityListEntry(const QString& entry, QString& name, float& lon, float& lat)
{
    const int p1 = entry.indexOf(QLatin1Char('\t'));
    if (p1 < 0)
        return false;
    const int p2 = entry.indexOf(QLatin1Char('\t'), p1 + 1);
    if (p2 < 0)
        return false;
    lat = float(startup::LeadingNumber(entry.mid(p1 + 1, p2 - p1 - 1)));
    lon = float(startup::LeadingNumber(entry.mid(p2 + 1)));
    name = entry.left(p1).trimmed();
    return true;
}
