// Numbers as text: the one home of the decimal separator rule. Texts people read
// (windows, pictures, the texts written for them) take the user's separator through
// LocalePattern / LocaleSigned / RegionalGeneralNumber / PlainFloatText; files whose
// readers take a point take FormatNumber / FormatSigned / GeneralNumber. Nothing
// else swaps a separator by hand. Every one of them writes "-" for the minus and no
// digit grouping, whatever the locale writes: a locale's own minus sign (U+2212
// under sv_SE) or group separator would not read back.
#pragma once
#include <QLocale>
#include <QString>

// Number formatting by a pattern of the classic toolkit ("0.0", "000",
// "0.000km", " 00.00000", "0.##"): literal text around one numeric part of '0' /
// '#' digits with an optional '.'. The value is rounded to the pattern's decimals
// ('#' decimals drop trailing zeros), padded with zeros to the pattern's whole '0'
// digits; a negative value gets "-" before its digits unless it rounds to zero.
// separator takes the place of the pattern's ".".
QString PatternText(double value, const QString& pattern, const QString& separator);

// The pattern of wholeDigits "0" digits, then "." and decimals "0" digits (none
// without decimals): DigitsPattern(2, 5) is "00.00000".
QString DigitsPattern(int wholeDigits, int decimals);

// The pattern with "." always as the decimal point. Files whose readers take a
// point are written with it.
QString FormatNumber(double value, const QString& pattern);
// "-" for a negative value (even one that rounds to zero), then the absolute
// value by the number pattern, with ".".
QString FormatSigned(double value, const QString& pattern);
// The same with the locale's decimal separator in place of the pattern's "."
// (a comma under uk_UA): the numbers people read in windows, on pictures and in
// the texts written for them. LocaleSigned puts "-" before the magnitude of a
// negative value, as FormatSigned does.
QString LocalePattern(double value, const QString& pattern, const QLocale& locale = QLocale());
QString LocaleSigned(double value, const QString& pattern, const QLocale& locale = QLocale());

// A number text written with "." as its decimal point (a shortest form, say), with
// the locale's separator in its place.
QString WithDecimalSeparator(QString pointText, const QLocale& locale = QLocale());

// The general number form: at most `digits` significant digits (7 for a single,
// 15 for a double), no trailing zeros, no grouping, no sign on zero, an exponent
// where C's "%.*G" takes one, always with a Latin "E" ("1E+07", "1.5E-05"): some
// locales write their own exponent letter, which no number reader of ours takes
// back. GeneralNumber writes "." (files); RegionalGeneralNumber the locale's
// separator (what people read, and the files written in the user's form).
QString GeneralNumber(double value, int digits);
QString RegionalGeneralNumber(double value, int digits, const QLocale& locale = QLocale());

// A single held by the program (a stored position, a height) as people read it: the
// shortest digits that read back as the same single, no exponent, "0" for -0, with
// the locale's separator; a box filled with it gives back the very value it shows.
QString PlainFloatText(float value, const QLocale& locale = QLocale());
// A figure computed from singles (such as the mean of a few) at a single's
// precision: at most 7 significant digits, no trailing zeros, no exponent, "0" for
// -0, with the locale's separator. The mean of 44.2f and 44.4f shows "44.3".
QString SingleFigureText(double value, const QLocale& locale = QLocale());

// A count or size in a message people read (pixels, bytes), its digits grouped
// as the user's locale groups them (a no-break space under uk_UA, a comma under
// en_US, none under C): "400 000 000". Never for a file a reader takes back.
QString GroupedNumber(qint64 value, const QLocale& locale = QLocale());
