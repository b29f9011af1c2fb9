/*
 * Turns numbers into text along two paths. Pattern calls end in PatternText, which splits the
 * pattern, rounds the magnitude in the C form and puts sign, separator and literal text back
 * around it. General and shortest forms are first written with "." and pass through
 * WithDecimalSeparator last, because the steps before it parse or edit the point form. No state is
 * kept between calls; GroupedNumber stands apart and leaves the layout to the locale.
 */
#include "platform/numbertext.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

QString PatternText(double value, const QString& pattern, const QString& separator)
{
    // Split the pattern into prefix, numeric part and suffix.
    int start = -1, end = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        QChar ch = pattern[i];
        bool numeric = ch == u'0' || ch == u'#' || (ch == u'.' && start >= 0);
        // A leading point counts only with a digit mark right after it, so ".00" (what
        // DigitsPattern(0, 2) makes) is numeric while a full stop in the prefix stays literal.
        if (ch == u'.' && start < 0 && i + 1 < pattern.size() && (pattern[i + 1] == u'0' || pattern[i + 1] == u'#'))
            numeric = true;
        if (numeric) {
            if (start < 0)
                start = i;
            end = i + 1;
        } else if (start >= 0) {
            // Only the first run is numeric; later '0' or '#' characters stay in the suffix as
            // text.
            break;
        }
    }
    if (start < 0)
        return pattern;
    QString prefix = pattern.left(start), suffix = pattern.mid(end), num = pattern.mid(start, end - start);
    int dot = num.indexOf(u'.');
    QString intPart = dot >= 0 ? num.left(dot) : num;
    QString fracPart = dot >= 0 ? num.mid(dot + 1) : QString();
    int minInt = int(intPart.count(u'0'));
    int decimals = int(fracPart.size());
    int minDecimals = 0;
    // The last '0' sets the decimals that must stay: "0.0#" gives decimals 2 and minDecimals 1, so
    // 2.5 is first "2.50", then "2.5".
    for (int i = 0; i < fracPart.size(); ++i)
        if (fracPart[i] == u'0')
            minDecimals = i + 1;
    bool negative = value < 0;
    QString digits = QString::number(std::abs(value), 'f', decimals);
    if (decimals > minDecimals) {
        while (digits.size() > 0 && digits.endsWith(u'0') && digits.indexOf(u'.') >= 0 &&
               digits.size() - digits.indexOf(u'.') - 1 > minDecimals)
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    int point = digits.indexOf(u'.');
    QString whole = point >= 0 ? digits.left(point) : digits;
    QString frac = point >= 0 ? digits.mid(point) : QString();
    // Without a whole '0' the lone zero goes: 0.5 by "#.00" is ".50".
    if (whole == QStringLiteral("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(u'0');
    QString body = whole + frac;
    // A value that rounds to zero shows no sign, as the toolkit does.
    bool allZero = true;
    for (QChar ch : body)
        if (ch.isDigit() && ch != u'0')
            allZero = false;
    // frac still begins with its point, hence mid(1). Only the number's own point is replaced,
    // never one in the prefix or suffix.
    if (!frac.isEmpty() && separator != QStringLiteral("."))
        body = whole + separator + frac.mid(1);
    return prefix + ((negative && !allZero) ? QStringLiteral("-") : QString()) + body + suffix;
}

QString DigitsPattern(int wholeDigits, int decimals)
{
    QString pattern(std::max(0, wholeDigits), QLatin1Char('0'));
    if (decimals > 0)
        pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return pattern;
}

QString FormatNumber(double value, const QString& pattern)
{
    return PatternText(value, pattern, QStringLiteral("."));
}

QString FormatSigned(double value, const QString& pattern)
{
    // The sign is taken before rounding and stands before the prefix: -5 by " 00.0" gives "- 05.0"
    // here, but " -05.0" from FormatNumber.
    return (value < 0 ? QStringLiteral("-") : QString()) + FormatNumber(std::abs(value), pattern);
}

QString LocalePattern(double value, const QString& pattern, const QLocale& locale)
{
    return PatternText(value, pattern, locale.decimalPoint());
}

QString LocaleSigned(double value, const QString& pattern, const QLocale& locale)
{
    return (value < 0 ? QStringLiteral("-") : QString()) + LocalePattern(std::abs(value), pattern, locale);
}

QString WithDecimalSeparator(QString pointText, const QLocale& locale)
{
    const QString separator = locale.decimalPoint();
    // Replaces every point, so the text may hold no other than the decimal one.
    if (separator != QStringLiteral("."))
        pointText.replace(QLatin1Char('.'), separator);
    return pointText;
}

QString GeneralNumber(double value, int digits)
{
    if (value == 0)
        value = 0;   // no "-0"
    // The C locale writes no grouping and a Latin exponent, where "%G" would.
    QString s = QLocale::c().toString(value, 'g', digits);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

QString RegionalGeneralNumber(double value, int digits, const QLocale& locale)
{
    return WithDecimalSeparator(GeneralNumber(value, digits), locale);
}

QString PlainFloatText(float value, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QString::number(double(value));
    if (value == 0)
        value = 0;   // no "-0"
    // The shortest digits that read back as this very single.
    char digits[32];
    // The float overload matters: 0.1f gives "0.1", where its widened double would give
    // 0.10000000149011612. to_chars writes no terminating zero, so the length comes from end.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const double shortest = QByteArray(digits, int(end - digits)).toDouble();
    return WithDecimalSeparator(QString::number(shortest, 'f', QLocale::FloatingPointShortest), locale);
}

QString SingleFigureText(double value, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        value = 0;   // no "-0"
    // Its 7 significant digits, then those digits written out without exponent.
    const double digits = GeneralNumber(value, 7).toDouble();
    // 12345678 becomes "1.234568E+07", is read back and shows as "12345680".
    return WithDecimalSeparator(QString::number(digits, 'f', QLocale::FloatingPointShortest), locale);
}

QString GroupedNumber(qint64 value, const QLocale& locale)
{
    // The C locale groups nothing (its thousands separator is empty).
    if (locale.language() == QLocale::C)
        return QString::number(value);
    // Works on a copy, clearing only the option that would suppress grouping; the locale's other
    // options stay.
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}
