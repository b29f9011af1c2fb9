#include "geo/unitconversion.h"

#include <QLocale>

#include <cmath>

ConversionRow ConversionRowOf(int kind)
{
    switch (((kind % 4) + 4) % 4) {
    case 1:
        return {QStringLiteral("Висота над рівнем моря"), QStringLiteral("Фути"), QStringLiteral("Метри"), 0.3048};
    case 2:
        // 6400 mils to the circle.
        return {QStringLiteral("Кут"), QStringLiteral("Mils (1/1000 дюйма)"), QStringLiteral("Градуси"), 0.05625};
    case 3:
        return {QStringLiteral("Згасання"), QStringLiteral("дБ/фут"), QStringLiteral("дБ/метр"), 3.28084};
    default:
        return {QStringLiteral("Відстань"), QStringLiteral("Милі"), QStringLiteral("Кілометри"), 1.6093};
    }
}

qint16 NextConversionKind(qint16 kind)
{
    return qint16((((kind + 1) % 4) + 4) % 4);
}

QString ConversionNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QLocale loc = QLocale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(value, 'g', 15);
}
