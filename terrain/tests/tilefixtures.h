// Tile fixtures for the reader tests: raw grids with a hand-written header that GDAL
// reads, converted by gdal_translate into the tile formats, and the gdallocationinfo
// oracle.
#pragma once

#include "testing/testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <functional>
#include <vector>

namespace fixtures {

// The elevation pattern of the synthetic tiles: varied, with negative values.
inline int16_t Pattern(int x, int y) { return static_cast<int16_t>((x * 7 + y * 13 + (x * y) % 97) % 2000 - 200); }

// Writes base.bil (16-bit, rows from the north) and base.hdr whose posts lie on the
// edges: the upper-left post at (west, north), spacing 1 / (cols - 1) and 1 / (rows - 1).
inline bool WriteEhdrPosts(const QString& base, int cols, int rows, double west, double north,
                           const std::function<int16_t(int, int)>& value = Pattern)
{
    QByteArray raw(qsizetype(cols) * rows * 2, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            qToLittleEndian<int16_t>(value(x, y), raw.data() + 2 * (qsizetype(y) * cols + x));
    const QString hdr = QStringLiteral(
                            "NROWS %1\nNCOLS %2\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\nBYTEORDER I\nLAYOUT BIL\n"
                            "ULXMAP %3\nULYMAP %4\nXDIM %5\nYDIM %6\nNODATA -32768\n")
                            .arg(rows)
                            .arg(cols)
                            .arg(west, 0, 'g', 17)
                            .arg(north, 0, 'g', 17)
                            .arg(1.0 / (cols - 1), 0, 'g', 17)
                            .arg(1.0 / (rows - 1), 0, 'g', 17);
    return testsupport::writeBytes(base + ".bil", raw) && testsupport::writeBytes(base + ".hdr", hdr.toLatin1());
}

// gdal_translate into a format ("SRTMHGT", "DTED", ...); true when the output exists.
inline bool Translate(const QString& source, const QString& target, const QString& format)
{
    int code = -1;
    testsupport::runProgram("gdal_translate", {"-q", "-a_srs", "EPSG:4326", "-of", format, source, target}, &code);
    return code == 0 && QFile::exists(target);
}

struct Position {
    double lon, lat;
};

// What gdallocationinfo reads at each position (longitude, latitude); extra
// arguments such as "-wgs84" or "-geoloc" choose how positions are read.
inline std::vector<double> LocationInfo(const QString& file, const std::vector<Position>& at,
                                        const QStringList& how = {"-wgs84"})
{
    QByteArray input;
    for (const Position& p : at)
        input += QByteArray::number(p.lon, 'g', 17) + ' ' + QByteArray::number(p.lat, 'g', 17) + '\n';
    const QByteArray out = testsupport::runProgram("gdallocationinfo", QStringList{"-valonly"} + how + QStringList{file},
                                                   nullptr, input);
    std::vector<double> values;
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            values.push_back(line.trimmed().toDouble());
    return values;
}

inline bool HaveGdal()
{
    return testsupport::haveTool("gdal_translate") && testsupport::haveTool("gdallocationinfo");
}

}  // namespace fixtures
