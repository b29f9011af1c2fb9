#include "picture/picturecheck.h"

#include <QtEndian>

#include <algorithm>

#include <cstdint>

namespace {

quint32 U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

qint64 CeilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

qint64 BmpBytes(const QByteArray& h)
{
    if (h.size() < 26 || h[0] != 'B' || h[1] != 'M')
        return 0;
    const qint64 offset = U32(h, 10);
    const qint64 infoSize = U32(h, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (infoSize == 12) {   // the old core header: 16-bit sizes, no compression
        width = U16(h, 18);
        height = U16(h, 20);
        bits = U16(h, 24);
    } else if (infoSize >= 40 && h.size() >= 34) {
        width = qint32(U32(h, 18));
        height = qint32(U32(h, 22));
        bits = U16(h, 28);
        compression = U32(h, 30);
    } else {
        return 0;
    }
    // Run-length coded rows (and embedded JPEG or PNG) give no size; the plain
    // and bit-field forms store every row whole, each to a 4-byte boundary.
    // (In the 64-byte header of the OS/2 form, 3 is Huffman coding.)
    const bool bitFields = (compression == 3 && infoSize != 64) || compression == 6;
    if (compression != 0 && !bitFields)
        return 0;
    if (width <= 0 || height == 0 || bits <= 0 || bits > 64)
        return 0;
    const qint64 rowBytes = CeilDiv(width * bits, 32) * 4;
    const qint64 start = std::max(offset, 14 + infoSize);
    return start + rowBytes * (height < 0 ? -height : height);
}

qint64 TargaBytes(const QByteArray& h)
{
    if (h.size() < 18)
        return 0;
    const qint64 idLength = quint8(h[0]);
    const int type = quint8(h[2]);
    const qint64 mapLength = quint8(h[1]) ? U16(h, 5) : 0;
    const qint64 mapEntryBytes = CeilDiv(quint8(h[7]), 8);
    const qint64 width = U16(h, 12), height = U16(h, 14);
    const qint64 pixelBytes = CeilDiv(quint8(h[16]), 8);
    if (width == 0 || height == 0 || pixelBytes == 0)
        return 0;
    const qint64 start = 18 + idLength + mapLength * mapEntryBytes;
    const qint64 pixels = width * height;
    if (type >= 1 && type <= 3)
        return start + pixels * pixelBytes;
    // A run-length packet: one count byte and at least one pixel, for at most
    // 128 pixels.
    if (type >= 9 && type <= 11)
        return start + CeilDiv(pixels, 128) * (1 + pixelBytes);
    return 0;
}

qint64 PcxBytes(const QByteArray& h)
{
    if (h.size() < 128 || quint8(h[0]) != 0x0A)
        return 0;
    const qint64 height = qint64(U16(h, 10)) - U16(h, 6) + 1;
    const qint64 planes = quint8(h[65]);
    const qint64 lineBytes = U16(h, 66);
    if (height <= 0 || planes == 0 || lineBytes == 0)
        return 0;
    const qint64 data = planes * lineBytes * height;
    // Run-length coded: two bytes give at most 63.
    return 128 + (quint8(h[2]) == 1 ? CeilDiv(data, 63) * 2 : data);
}

// The binary portable pixmaps: the magic, then width, height and (but for
// bitmaps) the largest sample as text with comments, one blank, then the rows.
qint64 PortableBytes(const QByteArray& h)
{
    if (h.size() < 3 || h[0] != 'P' || h[1] < '1' || h[1] > '6')
        return 0;
    const int kind = h[1] - '0';
    const int numbers = (kind == 1 || kind == 4) ? 2 : 3;
    qint64 value[3] = {0, 0, 0};
    int at = 2;
    for (int n = 0; n < numbers; ++n) {
        while (at < h.size()) {
            if (h[at] == '#') {
                while (at < h.size() && h[at] != '\n' && h[at] != '\r')
                    ++at;
            } else if (h[at] == ' ' || h[at] == '\t' || h[at] == '\n' || h[at] == '\r') {
                ++at;
            } else {
                break;
            }
        }
        if (at >= h.size() || h[at] < '0' || h[at] > '9')
            return 0;
        while (at < h.size() && h[at] >= '0' && h[at] <= '9' && value[n] < (qint64(1) << 40))
            value[n] = value[n] * 10 + (h[at++] - '0');
    }
    const qint64 width = value[0], height = value[1], largest = numbers == 3 ? value[2] : 1;
    if (width == 0 || height == 0 || largest == 0 || at >= h.size())
        return 0;
    const qint64 samples = kind == 3 || kind == 6 ? 3 : 1;
    // The text forms: at least one character a sample.
    if (kind <= 3)
        return at + width * height * samples;
    const qint64 start = at + 1;   // the one blank after the header
    if (kind == 4)
        return start + CeilDiv(width, 8) * height;
    return start + width * height * samples * (largest > 255 ? 2 : 1);
}

}  // namespace

qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head)
{
    switch (fif) {
    case FIF_BMP: return BmpBytes(head);
    case FIF_TARGA: return TargaBytes(head);
    case FIF_PCX: return PcxBytes(head);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return PortableBytes(head);
    default: return 0;
    }
}

bool MessagesTellOfDamage(const QStringList& messages)
{
    // What the readers under the image library say of a file that ends early or
    // whose coded pixels are broken (JPEG, PNG, GIF, TIFF strips, run-length BMP
    // and TGA); warnings of other kinds (an unknown tag, a colour profile) are not.
    static const char* const marks[] = {
        "premature end", "eof reading", "read error", "image data corrupted", "error encountered while decoding",
        "truncat", "not enough image data", "unexpected end", "end of file",
    };
    for (const QString& m : messages)
        for (const char* mark : marks)
            if (m.contains(QLatin1String(mark), Qt::CaseInsensitive))
                return true;
    return false;
}
