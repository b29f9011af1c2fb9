// Pictures made for the tests of whole and cut picture files (in the formats'
// tests and in the window's): patterns, files ImageMagick writes, and headers
// made by hand.
#pragma once

#include "testing/testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace wholepicture {

// A picture with detail in every row and column (a smooth one would let a
// wrong row or a grey fill pass unnoticed).
inline QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 3 + y) & 255, (y * 5) & 255, ((x / 8 + y / 8) % 2) * 200 + 20));
    return img;
}

// A file ImageMagick writes from a toolkit picture (empty without ImageMagick).
inline QByteArray Converted(const QImage& img, const QStringList& options, const QString& target)
{
    if (!testsupport::haveTool("convert"))
        return {};
    const QString dir = testsupport::scratchDir();
    const QString source = dir + "/im-source.png", out = dir + "/im-out." + target;
    img.save(source);
    int code = 0;
    testsupport::runProgram("convert", QStringList{source} + options + QStringList{target + ":" + out}, &code);
    QFile f(out);
    return code == 0 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 54-byte BMP headers, 24 bits (or bits), then filler.
inline QByteArray Bmp(qint32 w, qint32 h, int bits = 24, int total = 300)
{
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(total), b.data() + 2);
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(w, b.data() + 18);
    qToLittleEndian<qint32>(h, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(quint16(bits), b.data() + 28);
    return b + QByteArray(std::max(total - 54, 0), '\x55');
}

// A PCX header of w x h pixels, 8 bits in one plane, lineBytes a line, run-length
// coded, followed by filler up to total bytes.
inline QByteArray PcxHeader(int w, int h, int lineBytes, int total)
{
    QByteArray b(128, '\0');
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    qToLittleEndian<quint16>(quint16(w - 1), b.data() + 8);
    qToLittleEndian<quint16>(quint16(h - 1), b.data() + 10);
    b[65] = 1;
    qToLittleEndian<quint16>(quint16(lineBytes), b.data() + 66);
    return b + QByteArray(total - 128, '\x01');
}

// A little-endian TIFF of w x h RGB pixels, 8 bits, with one directory of the
// given compression whose strips (rowsPerStrip rows each) are listed at
// offsets with counts; filler up to total bytes.
inline QByteArray Tiff(quint32 w, quint32 h, quint16 compression, quint32 rowsPerStrip, const QList<quint32>& offsets,
                const QList<quint32>& counts, int total)
{
    QByteArray b("II*\0\x08\0\0\0", 8);
    const int entries = 9;
    const int arrays = 8 + 2 + entries * 12 + 4;   // where the strip lists go
    auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        char e[12];
        qToLittleEndian<quint16>(tag, e);
        qToLittleEndian<quint16>(type, e + 2);
        qToLittleEndian<quint32>(count, e + 4);
        qToLittleEndian<quint32>(value, e + 8);
        if (type == 3 && count == 1)
            qToLittleEndian<quint32>(value & 0xFFFF, e + 8);
        b.append(e, 12);
    };
    b.append("\x09\0", 2);
    const auto list = [&](const QList<quint32>& v, int at) { return v.size() == 1 ? v[0] : quint32(at); };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, compression);
    entry(262, 3, 1, 2);
    entry(273, 4, quint32(offsets.size()), list(offsets, arrays));
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, quint32(counts.size()), list(counts, arrays + 4 * int(offsets.size())));
    b.append(4, '\0');
    for (const QList<quint32>* v : {&offsets, &counts})
        if (v->size() > 1)
            for (quint32 x : *v) {
                char n[4];
                qToLittleEndian<quint32>(x, n);
                b.append(n, 4);
            }
    return b + QByteArray(std::max(total - int(b.size()), 0), '\x20');
}

}  // namespace wholepicture
