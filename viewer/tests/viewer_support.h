// Fixture files for the path viewer's tests: a path profile text as the link export
// writes it (CR LF, code page 1251), with rows given as text.
#pragma once
#include "platform/codepage.h"
#include "testing/testsupport.h"

#include <QString>
#include <QStringList>

namespace viewerfixture {

// The head of a file: a version line, "Start", both ends, frequency and k-factor.
inline QStringList Head(const QString& freq = QStringLiteral("1"), const QString& k = QStringLiteral("1.333"),
                        const QString& heightA = QStringLiteral("10"), const QString& heightB = QStringLiteral("10"))
{
    return {QStringLiteral("Версія 10.0"), QStringLiteral("Start"), QStringLiteral("Альфа"), heightA,
            QStringLiteral("Браво"), heightB, freq, k};
}

// Rows of a flat path: n + 1 points 0, D/n, … D km at elevation h.
inline QStringList FlatRows(int n, double D, double h = 100, const QString& tail = QStringLiteral("\t0\t0"))
{
    QStringList rows;
    for (int i = 0; i <= n; ++i)
        rows << QString::number(D * i / n, 'f', 4) + QLatin1Char('\t') + QString::number(h, 'f', 1) + tail;
    return rows;
}

// Writes lines (CR LF, cp1251) to a fresh file in the scratch folder; answers its path.
inline QString WriteFixture(const QString& name, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += StringToCp1251(l) + "\r\n";
    const QString path = testsupport::scratchDir() + QLatin1Char('/') + name;
    testsupport::writeBytes(path, bytes);
    return path;
}

}  // namespace viewerfixture
