/*
 * Supplies the converter's unit pairs and handles its number text. A box's decimal separator is
 * detected first, then used both to write figures and to adapt typed text on the way back.
 */
#include "geo/unitconversion.h"

#include "geo/coordentry.h"   // ReadBoxNumber
#include "platform/numbertext.h"

#include <QLocale>

#include <cmath>

ConversionRow ConversionRowOf(int kind)
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 3, then 3.
    switch (((kind % 4) + 4) % 4) {
    case 1:
        return {QStringLiteral("Висота над рівнем моря"), QStringLiteral("Фути"), QStringLiteral("Метри"), 0.3048};
    case 2:
        // 6400 mils to the circle.
        return {QStringLiteral("Кут"), QStringLiteral("Mils (1/1000 дюйма)"), QStringLiteral("Градуси"), 0.05625};
    case 3:
        // The unit is per length, so the factor is the reciprocal of feet to metres: 1 / 0.3048 =
        // 3.28084.
        return {QStringLiteral("Згасання"), QStringLiteral("дБ/фут"), QStringLiteral("дБ/метр"), 3.28084};
    default:
        return {QStringLiteral("Відстань"), QStringLiteral("Милі"), QStringLiteral("Кілометри"), 1.6093};
    }
}

qint16 NextConversionKind(qint16 kind)
{
    return qint16((((kind + 1) % 4) + 4) % 4);
}

QString ConversionNumberText(double value, QChar point)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The general form with a point, then the point becomes the separator asked for.
    QString t = GeneralNumber(value, 15);
    if (point != QLatin1Char('.'))
        t.replace(QLatin1Char('.'), point);
    return t;
}

QChar ConversionSeparatorOf(const QString& boxText, const QLocale& locale)
{
    // Only a mark between two digits counts, so "5." or ",5" falls through to the locale. The
    // bounds keep both neighbours inside the text, even when it is empty.
    for (qsizetype i = 1; i + 1 < boxText.size(); ++i) {
        const QChar c = boxText[i];
        if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && boxText[i - 1].isDigit() && boxText[i + 1].isDigit())
            return c;
    }
    const QString point = locale.decimalPoint();
    return point.size() == 1 ? point[0] : QLatin1Char('.');
}

QString ConversionWriteBack(QString text, QChar point)
{
    double v = 0;
    // Text that does not read as a number goes back untouched.
    if (!ReadBoxNumber(text, v))
        return text;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        QChar& c = text[i];
        if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && text[i - 1].isDigit() && text[i + 1].isDigit())
            c = point;
    }
    return text;
}
