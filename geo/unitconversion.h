// The unit converter's kinds: which two units it shows and the factor between them
// (right = left x factor).
#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// -1 asks the converter for its kind button (and starts at distance); 0 distance,
// 1 height above sea level, 2 angle, 3 attenuation. Kept for the whole run.
inline qint16 ConversionKind = 0;

struct ConversionRow {
    QString frame;   // frame caption
    QString left;    // non-metric unit
    QString right;   // metric unit
    double factor;
};

// The row of a kind (0..3); others are taken modulo 4.
ConversionRow ConversionRowOf(int kind);
// The kind after the kind button: 0 -> 1 -> 2 -> 3 -> 0.
qint16 NextConversionKind(qint16 kind);
// A number as the converter writes it: the system's number text (the general form,
// up to 15 significant digits, no grouping) with the given decimal separator.
QString ConversionNumberText(double value, QChar point);
// The decimal separator of the converter's figures: the one the box it serves
// shows ("50.00" gives ".", "50,00" ","), else the user's.
QChar ConversionSeparatorOf(const QString& boxText, const QLocale& locale = QLocale());
// What OK writes back into the box the converter serves: the right-hand text as it
// stands, but a number typed with the other decimal separator takes point, the
// box's ("4.02325" into a box of "4,02" becomes "4,02325").
QString ConversionWriteBack(QString text, QChar point);
