// Whole pictures open, and files that cannot hold the picture their header
// declares are refused before its pixels take memory. Every file is made here:
// by the toolkit's writers and ImageMagick (the outside readers that must open
// the whole ones too), or byte by byte where a header has to lie.
#include "picture/bitmaps.h"
#include "pictureformats/format_gif.h"
#include "pictureformats/formats.h"
#include "picture/openpicture.h"
#include "picture/picturefile.h"
#include "pictureread/readpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "testing/addressspace.h"
#include "testing/testsupport.h"
#include "pictureformats/tests/wholepictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>

// The helpers keep a namespace of their own: test files are compiled in batches.
namespace wholepicture {

const QString kUnreadable = QStringLiteral("Не вдається прочитати зображення\r\n");

// A picture of smooth ramps: what two JPEG decoders agree on (at sharp colour
// edges they differ, the colour planes being stored at half size).
QImage Ramps(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 255 - (x + y) * 255 / (w + h)));
    return img;
}

QByteArray Written(const QImage& img, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(img)) << format;
    return bytes;
}

// A file an outside tool makes from a source file (its bytes written here as
// source, a name whose extension tells the tool its format): args hold "{in}"
// and "{out}" (empty when the tool is missing or fails).
QByteArray MadeBy(const QString& program, const QByteArray& source, const QString& sourceName, const QString& target,
                  const QStringList& args)
{
    if (!testsupport::haveTool(program))
        return {};
    const QString dir = testsupport::scratchDir();
    const QString in = dir + "/made-" + sourceName, out = dir + "/made-out-" + target;
    testsupport::writeBytes(in, source);
    QFile::remove(out);
    QStringList filled;
    for (QString a : args)
        filled << a.replace("{in}", in).replace("{out}", out);
    int code = 0;
    testsupport::runProgram(program, filled, &code);
    QFile f(out);
    return code == 0 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 16-bit grey PGM whose samples keep to the middle of their range (15000 to
// about 45000, with low bits of their own): shown from its darkest to its
// lightest sample it would differ from its own values everywhere.
QByteArray MiddleGrey16(int w, int h)
{
    QByteArray b = QStringLiteral("P5\n%1 %2\n65535\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const quint16 v = quint16(15000 + (x * 97 + y * 61) % 30000);
            b += char(v >> 8);
            b += char(v & 0xFF);
        }
    return b;
}

// What ImageMagick makes of a file, as a toolkit picture (options: what it is
// told between reading and writing).
QImage OutsideReading(const QString& path, const QStringList& options = {})
{
    const QString ppm = path + ".outside.ppm";
    int code = 0;
    testsupport::runProgram("convert", QStringList{path} + options + QStringList{"-depth", "8", "ppm:" + ppm}, &code);
    return QImage(ppm).convertToFormat(QImage::Format_RGB32);
}

// The same BMP with the 108-byte header of version 4 in place of the 124-byte
// one of version 5 (the fields they share are the same).
QByteArray BmpVersion4(const QByteArray& v5)
{
    if (v5.size() < 14 + 124 || qFromLittleEndian<quint32>(v5.constData() + 14) != 124)
        return {};
    const quint32 start = qFromLittleEndian<quint32>(v5.constData() + 10);
    QByteArray b = v5.left(14 + 108) + v5.mid(start);
    qToLittleEndian<quint32>(quint32(b.size()), b.data() + 2);
    qToLittleEndian<quint32>(14 + 108, b.data() + 10);
    qToLittleEndian<quint32>(108, b.data() + 14);
    return b;
}

// A grey float map written here, little-endian (a negative scale), rows bottom
// row first: a ramp from 0 at the bottom left to 1 at the top right, with a
// bright spot at the top left, so that a picture upside down differs.
QByteArray GreyFloatMap(int w, int h)
{
    QByteArray b = QStringLiteral("Pf\n%1 %2\n-1.0\n").arg(w).arg(h).toLatin1();
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) {
            const float v = (x < 10 && row < 7) ? 1.0f : float(x + h - 1 - row) / float(w + h - 2);
            char f[4];
            qToLittleEndian<float>(v, f);
            b.append(f, 4);
        }
    return b;
}

// ImageMagick writes a TGA's rows top row first without saying so (its origin
// bits say bottom left) and reads them back alike; the origin bit for the top
// left says it to every reader.
QByteArray TopLeftOrigin(QByteArray tga)
{
    if (tga.size() > 18)
        tga[17] = char(tga[17] | 0x20);
    return tga;
}

// A top-down BMP of the picture, 24 bits, rows padded to 4 bytes.
QByteArray TopDownBmp(const QImage& img)
{
    const int pitch = (img.width() * 3 + 3) / 4 * 4;
    QByteArray b = Bmp(img.width(), -img.height(), 24, 54);
    for (int y = 0; y < img.height(); ++y) {
        QByteArray row(pitch, '\0');
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            row[3 * x] = char(qBlue(p));
            row[3 * x + 1] = char(qGreen(p));
            row[3 * x + 2] = char(qRed(p));
        }
        b += row;
    }
    qToLittleEndian<quint32>(quint32(b.size()), b.data() + 2);
    return b;
}

// A 16-bit grey PGM, samples big-endian.
QByteArray Pgm16(int w, int h)
{
    QByteArray b = QStringLiteral("P5\n%1 %2\n65535\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 0 and 65535 both present: the full range of the samples.
            const quint16 v = x == w - 1 && y == h - 1 ? 65535 : quint16((x * 977 + y * 331) % 65536);
            b += char(v >> 8);
            b += char(v & 0xFF);
        }
    return b;
}

// A 16-colour PCX as old paint programs wrote it: four planes of one bit a
// pixel (the bits of an index into the header's colours), each line in runs.
QByteArray SixteenColourPcx(const QImage& img)
{
    const int w = img.width(), h = img.height(), lineBytes = ((w + 7) / 8 + 1) / 2 * 2;
    QByteArray bytes(128, '\0');
    bytes[0] = 0x0A, bytes[1] = 5, bytes[2] = 1, bytes[3] = 1;
    qToLittleEndian<quint16>(quint16(w - 1), bytes.data() + 8);
    qToLittleEndian<quint16>(quint16(h - 1), bytes.data() + 10);
    for (int i = 0; i < 16; ++i) {
        bytes[16 + 3 * i] = char(i * 17);
        bytes[17 + 3 * i] = char(255 - i * 13);
        bytes[18 + 3 * i] = char((i * 71) & 255);
    }
    bytes[65] = 4;
    qToLittleEndian<quint16>(quint16(lineBytes), bytes.data() + 66);
    bytes[68] = 1;
    for (int y = 0; y < h; ++y)
        for (int plane = 0; plane < 4; ++plane) {
            QByteArray line(lineBytes, '\0');
            for (int x = 0; x < w; ++x)
                if ((qGray(img.pixel(x, y)) >> 4 >> plane) & 1)
                    line[x / 8] = char(quint8(line[x / 8]) | (0x80 >> (x % 8)));
            for (int at = 0; at < lineBytes;) {
                int run = 1;
                while (at + run < lineBytes && run < 63 && line[at + run] == line[at])
                    ++run;
                if (run > 1 || quint8(line[at]) >= 0xC0)
                    bytes += char(0xC0 | run);
                bytes += line[at];
                at += run;
            }
        }
    return bytes;
}

// An SGI file of the picture's colours in 16-bit samples, run-length coded
// (ImageMagick writes 16-bit samples only as they are): runs of one value
// where samples repeat, of values as they are elsewhere. damage 1 leaves the
// first row without its last run, 2 gives it one run too many; its table says so.
QByteArray RleSgi16(const QImage& img, int damage = 0)
{
    const int w = img.width(), h = img.height();
    QByteArray header(512, '\0');
    qToBigEndian<quint16>(474, header.data());
    header[2] = 1;
    header[3] = 2;
    qToBigEndian<quint16>(3, header.data() + 4);
    qToBigEndian<quint16>(quint16(w), header.data() + 6);
    qToBigEndian<quint16>(quint16(h), header.data() + 8);
    qToBigEndian<quint16>(3, header.data() + 10);
    qToBigEndian<quint32>(65535, header.data() + 16);
    QByteArray starts(h * 3 * 4, '\0'), lengths(h * 3 * 4, '\0'), data;
    const auto put16 = [&](int v) {
        data += char(v >> 8);
        data += char(v & 0xFF);
    };
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < h; ++y) {   // the bottom row first
            QList<int> v;
            for (int x = 0; x < w; ++x) {
                const QRgb p = img.pixel(x, h - 1 - y);
                v << ((z == 0 ? qRed(p) : z == 1 ? qGreen(p) : qBlue(p)) * 257 ^ (y % 3));   // low bits too
            }
            const int at = 512 + 2 * h * 3 * 4 + int(data.size());
            QList<QByteArray> runs;
            for (int x = 0; x < w;) {
                QByteArray run;
                int n = 1;
                while (x + n < w && n < 127 && v[x + n] == v[x])
                    ++n;
                if (n > 1) {
                    run += '\0';
                    run += char(n);
                    run += char(v[x] >> 8);
                    run += char(v[x] & 0xFF);
                } else {
                    while (x + n < w && n < 127 && v[x + n] != v[x + n - 1])
                        ++n;
                    run += '\0';
                    run += char(0x80 | n);
                    for (int i = 0; i < n; ++i) {
                        run += char(v[x + i] >> 8);
                        run += char(v[x + i] & 0xFF);
                    }
                }
                runs << run;
                x += n;
            }
            if (y == 0 && z == 0 && damage == 1)
                runs.removeLast();
            if (y == 0 && z == 0 && damage == 2)
                runs << QByteArray::fromHex("00020000");
            for (const QByteArray& run : runs)
                data += run;
            put16(0);
            qToBigEndian<quint32>(quint32(at), starts.data() + (z * h + y) * 4);
            qToBigEndian<quint32>(quint32(512 + 2 * h * 3 * 4 + data.size() - at), lengths.data() + (z * h + y) * 4);
        }
    return header + starts + lengths + data;
}

// A DXT1 surface with the two end colours of every block swapped: blocks whose
// first colour was the larger now code three colours and transparent black.
QByteArray ThreeColourBlocks(QByteArray dds)
{
    for (int at = 128; at + 8 <= dds.size(); at += 8) {
        std::swap(dds[at], dds[at + 2]);
        std::swap(dds[at + 1], dds[at + 3]);
    }
    return dds;
}

// A GIF of w x h pixels whose one image has coded bytes of filler.
QByteArray GifWithCodes(int w, int h, int coded)
{
    QByteArray b("GIF89a");
    char n[4];
    qToLittleEndian<quint16>(quint16(w), n);
    qToLittleEndian<quint16>(quint16(h), n + 2);
    b.append(n, 4).append(QByteArray::fromHex("800000" "000000ffffff"));
    b.append(QByteArray::fromHex("2c00000000")).append(n, 4).append(QByteArray::fromHex("00" "02"));
    for (int left = coded; left > 0; left -= 255) {
        const int block = std::min(left, 255);
        b += char(block);
        b += QByteArray(block, '\0');
    }
    return b + QByteArray::fromHex("003b");
}

// An 8-bit run-length coded BMP of w x h pixels, two colours, whose codes are
// given.
QByteArray RleBmp(int w, int h, const QByteArray& codes)
{
    QByteArray b = Bmp(w, h, 8, 54);
    qToLittleEndian<quint32>(1, b.data() + 30);    // run-length coded, 8 bits
    qToLittleEndian<quint32>(2, b.data() + 46);    // colours used
    qToLittleEndian<quint32>(62, b.data() + 10);   // the codes after the colours
    b += QByteArray::fromHex("00000000ffffff00") + codes;
    qToLittleEndian<quint32>(quint32(b.size()), b.data() + 2);
    return b;
}

// A little-endian TIFF of 4 x 2 pixels of 8 bits through a colour map (of 768
// values after the pixels), cut to total bytes (0: whole).
QByteArray PaletteTiff(int total = 0)
{
    QByteArray b("II*\0\x08\0\0\0", 8);
    const quint32 pixels = 8 + 2 + 10 * 12 + 4, map = pixels + 8;
    b.append("\x0a\0", 2);
    const quint32 entries[10][3] = {{256, 3, 4}, {257, 3, 2}, {258, 3, 8}, {259, 3, 1}, {262, 3, 3},
                                    {273, 4, pixels}, {277, 3, 1}, {278, 3, 2}, {279, 4, 8}, {320, 3, map}};
    for (const auto& e : entries) {
        char x[12] = {};
        qToLittleEndian<quint16>(quint16(e[0]), x);
        qToLittleEndian<quint16>(quint16(e[1]), x + 2);
        qToLittleEndian<quint32>(e[0] == 320 ? 768 : 1, x + 4);
        qToLittleEndian<quint32>(e[2], x + 8);
        b.append(x, 12);
    }
    b.append(4, '\0');
    b += QByteArray::fromHex("0001000100010001");
    for (int i = 0; i < 768; ++i)
        b += (i % 256 == 1) ? QByteArray::fromHex("ffff") : QByteArray(2, '\0');   // black and white: red, green, blue
    return total ? b.left(total) : b;
}

// A little-endian BigTIFF of w x h grey pixels of 8 bits in one strip.
QByteArray BigTiff(quint32 w, quint32 h)
{
    QByteArray b("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16);
    const quint64 entries[8][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1},
                                   {262, 3, 1}, {273, 16, 400}, {278, 4, h}, {279, 16, 64}};
    char n[8];
    qToLittleEndian<quint64>(8, n);
    b.append(n, 8);
    for (const auto& e : entries) {
        char x[20] = {};
        qToLittleEndian<quint16>(quint16(e[0]), x);
        qToLittleEndian<quint16>(quint16(e[1]), x + 2);
        qToLittleEndian<quint64>(1, x + 4);
        qToLittleEndian<quint64>(e[2], x + 12);
        b.append(x, 20);
    }
    b.append(8, '\0');
    return b + QByteArray(600 - b.size(), '\x40');
}

// The bytes before the last scan of a progressive JPEG.
QByteArray BeforeLastScan(const QByteArray& jpeg) { return jpeg.left(jpeg.lastIndexOf("\xFF\xDA")); }

struct Refusal {
    QString name;
    QByteArray bytes;
    int tooLargeWidth;   // 0: refused as damaged; else the too-large message with this width
    int tooLargeHeight;
    PictureDamage damage = PictureDamage::None;   // the damage named (None: any, so long as one is named)
};

// Files that cannot hold the picture their header declares, each refused with
// the program's message, no window, before a bitmap of the declared size is made.
QList<Refusal> Refusals()
{
    const QImage big = Pattern(640, 480);
    const QByteArray jpeg = Written(big, "JPG");
    const QByteArray rleBmp = Converted(big, {"-colors", "200", "-type", "Palette", "-compress", "RLE"}, "bmp3");
    const QByteArray rleTga = Converted(big, {"-colors", "16", "-type", "Palette", "-compress", "RLE"}, "tga");
    const QByteArray gif = Converted(big, {"-colors", "64"}, "gif");
    const QByteArray pcx = Converted(big, {"-colors", "200", "-type", "Palette"}, "pcx");
    QList<Refusal> cases = {
        // Sizes that wrap 32 bits (and 64, multiplied the old way), negative and zero.
        {"wraps.bmp", Bmp(0x7FFFFFFF, 2, 32), 0x7FFFFFFF, 2},
        {"lowest-height.bmp", Bmp(100, INT_MIN), 0, 0},
        {"negative-width.bmp", Bmp(-100, 100), 0, 0},
        {"zero-height.bmp", Bmp(100, 0), 0, 0},
        {"top-down-lie.bmp", Bmp(3000, -3000), 0, 0},
        {"huge.ppm", QByteArray("P6 1099511627776 1099511627776 65535\n") + QByteArray(60, '\x11'), 0, 0},
        // A PCX whose lines (one byte each) are far shorter than its width.
        {"lying-lines.pcx", PcxHeader(12000, 12000, 1, 528), 0, 0},
        {"short.pfm", QByteArray("PF\n12000 12000\n-1.0\n") + QByteArray(60, '\0'), 0, 0},
        // TIFF strips beyond the file, too few strips, LZW data too short for the pixels.
        {"beyond.tif", Tiff(10000, 10000, 1, 10000, {200}, {300000000}, 300), 0, 0},
        {"few-strips.tif", Tiff(10000, 10000, 1, 1, {200}, {30000}, 300), 0, 0},
        {"short-lzw.tif", Tiff(10000, 10000, 5, 5000, {200, 240}, {40, 40}, 300), 0, 0},
        // Compressed files cut part-way.
        {"cut.jpg", jpeg.left(jpeg.size() / 2), 0, 0},
        {"cut-scans.jpg", BeforeLastScan(Written(big, "JPG", true)), 0, 0, PictureDamage::EndsEarly},
    };
    if (!rleBmp.isEmpty())
        cases.append({"cut-rle.bmp", rleBmp.left(rleBmp.size() * 2 / 3), 0, 0, PictureDamage::EndsEarly});
    if (!rleTga.isEmpty())
        cases.append({"cut-rle-map.tga", rleTga.left(rleTga.size() * 2 / 3), 0, 0});
    // A GIF of a few bytes declaring 60000 x 60000, with its trailer and without.
    const QByteArray lyingGif = QByteArray::fromHex("47494638396160ea60ea8000" "00ffffff000000" "21f90401000000" "00"
                                                    "2c0000000060ea60ea000202440100" "3b");
    cases.append({"lying.gif", lyingGif, 60000, 60000});
    cases.append({"lying-no-trailer.gif", lyingGif.chopped(1), 60000, 60000});
    QByteArray lyingImage = lyingGif;   // a screen of 1 x 1, the image 60000 x 60000
    lyingImage.replace(6, 4, QByteArray::fromHex("01000100"));
    cases.append({"lying-image.gif", lyingImage, 60000, 60000});
    cases.append({"lying-image-no-trailer.gif", lyingImage.chopped(1), 60000, 60000});
    QByteArray shortCodes = lyingGif;   // 12000 x 12000 from 2 coded bytes
    shortCodes.replace(6, 4, QByteArray::fromHex("e02ee02e"));
    shortCodes.replace(shortCodes.indexOf(QByteArray::fromHex("60ea60ea00")), 4, QByteArray::fromHex("e02ee02e"));
    cases.append({"short-codes.gif", shortCodes, 0, 0});
    if (!gif.isEmpty()) {
        // Cut inside the picture, and with the end of its last block gone too.
        cases.append({"cut.gif", gif.left(gif.size() / 2), 0, 0});
        cases.append({"no-block-end.gif", gif.chopped(2), 0, 0});
    }
    // 12000 x 12000 from 20,400 coded bytes: a code of 12 bits gives at most
    // 4096 pixels, so these give at most about 56 million.
    cases.append({"lying-codes.gif", GifWithCodes(12000, 12000, 20400), 0, 0});
    // Run-length coded rows whose end code comes on the picture's first row:
    // the rest of its 12000 rows would be made up.
    cases.append({"early-end.bmp", RleBmp(12000, 12000, QByteArray::fromHex("ff01ff01ff010000ff000001")), 0, 0,
                  PictureDamage::EndsEarly});
    // A palette TIFF whose colour map is cut, and one cut inside its map.
    cases.append({"cut-map.tif", PaletteTiff(PaletteTiff().size() - 700), 0, 0});
    cases.append({"no-map.tif", PaletteTiff(142), 0, 0});
    // Signed sizes: no size at all (read as 211 by a reader passing the sign over).
    cases.append({"negative.ppm", QByteArray("P6\n-211 4\n255\n") + QByteArray(211 * 4 * 3, '\x40'), 0, 0});
    cases.append({"negative.pfm", QByteArray("PF\n211 -4\n-1.0\n") + QByteArray(211 * 4 * 12, '\0'), 0, 0});
    // A BigTIFF past the program's largest side is too large, as a classic one.
    cases.append({"large.tif", BigTiff(60000, 60000), 60000, 60000});
    // A BMP whose header length is no BMP header's: no size is told.
    QByteArray noHeader = Bmp(100, 100, 24, 30054);
    qToLittleEndian<quint32>(806912, noHeader.data() + 14);
    cases.append({"no-header.bmp", noHeader, 0, 0});
    if (!pcx.isEmpty()) {
        // The 256 colours after the pixels, one byte short and all gone.
        cases.append({"cut-palette.pcx", pcx.chopped(1), 0, 0});
        cases.append({"no-palette.pcx", pcx.chopped(769), 0, 0});
    }
    // The files our own readers read, cut at two thirds and by the last bytes
    // of their pixels (a BMP's last row may lack its padding: 3 bytes).
    const QImage odd = Pattern(301, 203);
    const struct {
        const char* name;
        QByteArray whole;
        int last;   // the bytes cut off the end besides
        PictureDamage cut = PictureDamage::None;   // how a cut one is named damaged (None: unreadable)
    } own[] = {
        {"dxt1.dds", Converted(odd, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, "dds"), 1},
        {"dxt5.dds", Converted(odd, {"-alpha", "set", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"}, "dds"), 1},
        {"palette.pict", Converted(Pattern(211, 97), {"-colors", "200", "-type", "Palette"}, "pict"), 3},
        {"rgb565.bmp", Converted(odd, {"-define", "bmp:subtype=RGB565"}, "bmp"), 3},
        {"colour16.sgi", Converted(odd, {"-depth", "16"}, "sgi"), 1},
        {"colour16-rle.sgi", RleSgi16(odd), 1, PictureDamage::EndsEarly},
        {"colour.pam", Converted(odd, {}, "pam"), 1},
        {"bilevel.wbmp", Converted(odd, {"-threshold", "50%"}, "wbmp"), 1},
        {"four-planes.pcx", Converted(odd, {"-alpha", "set", "-type", "TrueColorAlpha"}, "pcx"), 1},
    };
    for (const auto& c : own) {
        if (c.whole.isEmpty())
            continue;
        cases.append({QStringLiteral("two-thirds-") + c.name, c.whole.left(c.whole.size() * 2 / 3), 0, 0, c.cut});
        cases.append({QStringLiteral("short-") + c.name, c.whole.chopped(c.last), 0, 0, c.cut});
    }
    // A surface cut inside its 128-byte header: no pixel is in the file.
    const QByteArray dds = Converted(odd, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, "dds");
    if (!dds.isEmpty())
        for (const int cut : {60, 100, 127})
            cases.append({QStringLiteral("header-cut-%1.dds").arg(cut), dds.left(cut), 0, 0});
    // A picture of 32-bit pixels whose width was raised from 64 to 80 (its
    // frame and its bit map's): with the rows' field as it was (too short for
    // 80 pixels), and raised too (rows that make 64 pixels, not 80).
    const QByteArray pict = Converted(Pattern(64, 48), {"-type", "TrueColor"}, "pict");
    const qsizetype direct = pict.indexOf(QByteArray("\x00\x9a\x00\x00\x00\xff", 6));
    if (direct > 0) {
        QByteArray wider = pict;
        qToBigEndian<quint16>(80, wider.data() + 520);
        qToBigEndian<quint16>(80, wider.data() + direct + 14);
        cases.append({"lying-width.pict", wider, 0, 0});
        qToBigEndian<quint16>(0x8000 | 320, wider.data() + direct + 6);
        cases.append({"lying-width-and-rows.pict", wider, 0, 0});
    }
    // A whole wireless bitmap (known by its name) wider than the program's pictures.
    cases.append({"too-wide.wbmp", QByteArray::fromHex("0000e54801") + QByteArray(1625, '\0'), 13000, 1});
    // Rows whose runs make fewer or more pixels than the row has.
    cases.append({"short-row.sgi", RleSgi16(odd, 1), 0, 0, PictureDamage::RowTable});
    cases.append({"long-row.sgi", RleSgi16(odd, 2), 0, 0, PictureDamage::RowTable});
    return cases;
}

QStringList Prompts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << QStringLiteral("%1 (%2)").arg(r.text).arg(r.style);
    return out;
}

// Opens each file as the program does; the faults found.
QStringList RefusalFaults(const QList<Refusal>& cases, const QString& dir, const std::function<QString()>& afterEach = {})
{
    QStringList faults;
    for (const Refusal& c : cases) {
        const QString path = dir + "/" + c.name;
        if (!testsupport::writeBytes(path, c.bytes)) {
            faults << QStringLiteral("%1 not written").arg(c.name);
            continue;
        }
        ClearPrompts();
        PicDoc* window = OpenPicture(path, 0, false);
        const QString expected =
            c.tooLargeWidth ? QStringLiteral("%1 (%2)").arg(PictureTooLargeText(path, c.tooLargeWidth, c.tooLargeHeight)).arg(int(MsgStyle::Exclamation))
            : c.damage != PictureDamage::None
                ? QStringLiteral("%1 (%2)").arg(PictureDamagedText(path, c.damage, c.bytes.size())).arg(int(MsgStyle::Exclamation))
                : QString();
        // Without a damage given: refused as damaged with one named; a file
        // whose bytes are no picture type's (a wireless bitmap cut short, a
        // surface cut before its header's mark) as one no reader takes.
        const QString damaged = path + QStringLiteral("\r\nФайл зображення пошкоджений: ");
        const bool told = !expected.isEmpty() ? Prompts() == QStringList{expected}
                          : PictureFileType(path, path) == FIF_UNKNOWN
                              ? Prompts() == QStringList{QStringLiteral("%1 (16)").arg(kUnreadable + path)}
                              : Prompts().size() == 1 && Prompts()[0].startsWith(damaged) &&
                                    Prompts()[0].endsWith(QStringLiteral(" (%1)").arg(int(MsgStyle::Exclamation)));
        if (window || !PictureWindows().isEmpty())
            faults << QStringLiteral("%1 opened").arg(c.name);
        if (!told)
            faults << QStringLiteral("%1 asked: %2").arg(c.name, Prompts().join(" | "));
        if (afterEach) {
            const QString more = afterEach();
            if (!more.isEmpty())
                faults << QStringLiteral("%1: %2").arg(c.name, more);
        }
        for (PicDoc* w : PictureWindows())
            delete w;
    }
    return faults;
}

// The most address space the process has had, bytes.
qint64 PeakAddressSpace()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

class WholePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        dir = testsupport::scratchDir();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
    }
    QString dir;
};

}  // namespace wholepicture

using wholepicture::WholePictureTest;

TEST_F(WholePictureTest, WholePicturesOpenAsTheOutsideReadersReadThem)
{
    using namespace wholepicture;
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const QImage img = Pattern(301, 203);   // 301 x 3 bytes: one byte of padding a BMP row
    const QByteArray jpeg = Written(Ramps(301, 203), "JPG"), progressive = Written(Ramps(301, 203), "JPG", true);
    const QByteArray bmp = Written(img, "BMP");
    const QByteArray gif = Converted(img, {"-colors", "64"}, "gif");
    const QByteArray bmp5 = Converted(img, {"-type", "TrueColor"}, "bmp");   // version 5, as ImageMagick writes it
    // Grey with black and white in it.
    QImage greys = img;
    greys.setPixel(0, 0, qRgb(0, 0, 0));
    greys.setPixel(1, 0, qRgb(255, 255, 255));
    const QByteArray midGrey = MiddleGrey16(301, 203);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray whole;   // what the outside reader reads, when not bytes: the file before it lost its end
        int tolerance;      // per colour: the largest difference, or for a lossy file (8) the mean
        QStringList outside = {};   // what the outside reader is told after reading
    } cases[] = {
        {"no-end-marker.jpg", jpeg.chopped(2), jpeg, 8},
        {"trailing.jpg", jpeg + QByteArray(100, '\0'), {}, 8},
        {"progressive.jpg", progressive, {}, 8},
        {"progressive-no-end-marker.jpg", progressive.chopped(2), progressive, 8},
        {"no-last-padding.bmp", bmp.chopped(1), bmp, 0},
        {"top-down.bmp", TopDownBmp(img), {}, 0},
        {"trailing.png", Written(img, "PNG") + QByteArray("trailing bytes after the end"), {}, 0},
        {"grey16.pgm", Pgm16(97, 61), {}, 1},
        {"colour-map.tga", TopLeftOrigin(Converted(img, {"-colors", "16", "-type", "Palette", "-compress", "None"}, "tga")), {}, 0},
        {"colour-map-rle.tga", TopLeftOrigin(Converted(img, {"-colors", "16", "-type", "Palette", "-compress", "RLE"}, "tga")), {}, 0},
        {"planes.pcx", Converted(img, {"-type", "TrueColor"}, "pcx"), {}, 0},
        {"rle.bmp", Converted(img, {"-colors", "200", "-type", "Palette", "-compress", "RLE"}, "bmp3"), {}, 0},
        {"lzw.tif", Converted(img, {"-compress", "LZW"}, "tiff"), {}, 0},
        {"packbits.tif", Converted(img, {"-compress", "RLE"}, "tiff"), {}, 0},
        // The last byte of a GIF is its trailer, and nothing of the picture.
        {"no-trailer.gif", gif.chopped(1), gif, 0},
        {"v5-no-last-padding.bmp", bmp5.chopped(1), bmp5, 0},
        {"v4-no-last-padding.bmp", BmpVersion4(bmp5).chopped(1), BmpVersion4(bmp5), 0},
        {"palette.pcx", Converted(img, {"-colors", "200", "-type", "Palette"}, "pcx"), {}, 0},
        // Float samples: 0 to 1 is black to white.
        {"colour.pfm", Converted(img, {}, "pfm"), {}, 1},
        {"grey.pfm", Converted(greys, {"-colorspace", "Gray"}, "pfm"), {}, 1},
        {"grey-little-endian.pfm", GreyFloatMap(123, 77), {}, 1},
        {"float.tif", Converted(img, {"-define", "quantum:format=floating-point", "-depth", "32"}, "tiff"), {}, 1},
        // A Radiance file's samples are of linear light, shown through the
        // sRGB curve (the program showed them as they stand before: up to 73
        // levels dark). ImageMagick is told to take them to sRGB before its 8
        // bits: told the 8 bits first, it cuts the linear samples to 8 bits
        // before the curve (up to 12 levels lost near black).
        {"radiance.hdr", Converted(img, {}, "hdr"), {}, 2, {"-colorspace", "sRGB"}},
        // CIE L*a*b* samples as the file holds them, through D65 and the sRGB
        // curve (36 levels off before; 16-bit ones made up): of 16 bits as
        // the picture they were written from, of 8 bits as ImageMagick reads
        // them. ImageMagick reads a* and b* half a unit high, so that its
        // reading of its own 16-bit file is up to 34 levels from the picture
        // it wrote; a saturated colour near black in one channel moves far for
        // that half unit (up to 23 levels here): held to the mean (8).
        {"lab16.tif", Converted(img, {"-colorspace", "Lab", "-depth", "16"}, "tiff"), Written(img, "PNG"), 8},
        {"lab8.tif", Converted(img, {"-colorspace", "Lab", "-depth", "8"}, "tiff"), {}, 8},
        // Block-coded surfaces whose sides are not multiples of the 4 x 4 blocks.
        {"dxt1.dds", Converted(img, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, "dds"), {}, 1},
        {"dxt1-three-colours.dds",
         ThreeColourBlocks(Converted(img, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, "dds")), {}, 1},
        {"dxt5.dds", Converted(img, {"-alpha", "set", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"}, "dds"), {}, 1},
        {"dxt1-mipmaps.dds", Converted(Pattern(211, 97), {"-define", "dds:compression=dxt1"}, "dds"), {}, 1},
        // Colour tables of 16-bit samples: ImageMagick's 8 bits are cut, ours
        // rounded. 211 pixels a row: ImageMagick gives such rows a two-byte
        // length, as it does for rows of more than 250 bytes.
        {"palette.pict", Converted(Pattern(211, 97), {"-colors", "200", "-type", "Palette"}, "pict"), {}, 1},
        {"palette-wide.pict", Converted(img, {"-colors", "200", "-type", "Palette"}, "pict"), {}, 1},
        {"rgb565.bmp", Converted(img, {"-define", "bmp:subtype=RGB565"}, "bmp"), {}, 0},
        {"rgb555.bmp", Converted(img, {"-define", "bmp:subtype=RGB555"}, "bmp"), {}, 0},
        {"colour16.sgi", Converted(img, {"-depth", "16"}, "sgi"), {}, 1},
        // ImageMagick reads its own grey 16-bit SGI through a table of 256
        // colours (white comes out black): it reads the same picture as 16-bit grey.
        {"grey16.sgi", Converted(greys, {"-colorspace", "Gray", "-depth", "16"}, "sgi"),
         Converted(greys, {"-colorspace", "Gray", "-depth", "16"}, "pgm"), 1},
        {"colour16-rle.sgi", RleSgi16(img), {}, 1},
        {"colour.pam", Converted(img, {}, "pam"), {}, 0},
        {"grey.pam", Converted(greys, {"-colorspace", "Gray"}, "pam"), {}, 0},
        {"alpha.pam", Converted(img, {"-alpha", "set"}, "pam"), {}, 0},
        {"colour16.pam", Converted(img, {"-depth", "16"}, "pam"), {}, 1},
        {"bilevel.wbmp", Converted(img, {"-threshold", "50%"}, "wbmp"), {}, 0},
        {"four-planes.pcx", Converted(img, {"-alpha", "set", "-type", "TrueColorAlpha"}, "pcx"), {}, 0},
        // 301 pixels a row: the last column is a bit of its own in each plane.
        {"sixteen-colours.pcx", SixteenColourPcx(img), {}, 0},
        // Samples of 16 and 32 bits and floats at their own values (16 bits
        // brought down as ImageMagick does), never stretched between the
        // darkest and the lightest.
        {"middle-grey16.pgm", midGrey, {}, 0},
        {"middle-grey16.png", MadeBy("convert", midGrey, "grey.pgm", "png", {"{in}", "png:{out}"}), {}, 0},
        {"middle-grey16.tif", MadeBy("convert", midGrey, "grey.pgm", "tif", {"{in}", "-compress", "zip", "tiff:{out}"}), {}, 0},
        {"int32.tif", MadeBy("gdal_translate", midGrey, "grey.pgm", "tif",
                             {"-q", "-ot", "Int32", "-scale", "0", "65535", "0", "2000000000", "{in}", "{out}"}), {}, 0},
        {"float64.tif", MadeBy("gdal_translate", midGrey, "grey.pgm", "tif",
                               {"-q", "-ot", "Float64", "-scale", "0", "65535", "0", "1", "{in}", "{out}"}), {}, 0},
        // Planes in tiles of their own, the last tiles only partly in the picture.
        {"plane-tiles.tif", MadeBy("gdal_translate", Written(img, "PNG"), "img.png", "tif",
                                   {"-q", "-co", "TILED=YES", "-co", "INTERLEAVE=BAND", "-co", "BLOCKXSIZE=64",
                                    "-co", "BLOCKYSIZE=32", "{in}", "{out}"}), {}, 0},
        {"plane-tiles-deflate.tif", MadeBy("gdal_translate", Written(img, "PNG"), "img.png", "tif",
                                           {"-q", "-co", "TILED=YES", "-co", "INTERLEAVE=BAND", "-co", "COMPRESS=DEFLATE",
                                            "{in}", "{out}"}), {}, 0},
        {"colour12.tif", Converted(img, {"-depth", "12"}, "tiff"), {}, 0},
        {"grey12.tif", MadeBy("convert", midGrey, "grey.pgm", "tif", {"{in}", "-depth", "12", "tiff:{out}"}), {}, 0},
        // Colour of 32-bit integers and of 64-bit floats, and grey of 2 bits
        // (which the library refuses), and of 5.
        {"colour32.tif", Converted(img, {"-depth", "32"}, "tiff"), {}, 0},
        {"colour64f.tif", Converted(img, {"-depth", "64", "-define", "quantum:format=floating-point", "-compress", "zip"}, "tiff"),
         {}, 0},
        {"grey2.tif", Converted(greys, {"-colorspace", "gray", "-depth", "2"}, "tiff"), {}, 0},
        {"grey5.tif", Converted(greys, {"-colorspace", "gray", "-depth", "5"}, "tiff"), {}, 0},
        // An animation shows its first frame first.
        {"animated.webp", MadeBy("convert", Written(img, "PNG"), "img.png", "webp",
                                 {"{in}", "(", "+clone", "-negate", ")", "-delay", "10", "-loop", "0",
                                  "-define", "webp:lossless=true", "webp:{out}"}), {}, 0, {"-delete", "1--1"}},
        // 32-bit pixels in rows of three components: of 64 pixels (192 bytes,
        // a one-byte length though the rows' field says 256) and of 301.
        {"direct-64x48.pict", Converted(Pattern(64, 48), {"-type", "TrueColor"}, "pict"), {}, 0},
        {"direct.pict", Converted(img, {"-type", "TrueColor"}, "pict"), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString outsidePath = dir + "/outside-" + c.name;
        ASSERT_TRUE(testsupport::writeBytes(outsidePath, c.whole.isEmpty() ? c.bytes : c.whole));
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        const QImage outside = OutsideReading(outsidePath, c.outside);
        ASSERT_FALSE(outside.isNull()) << "the outside reader opens it";
        ClearPrompts();
        PicDoc* window = OpenPicture(path, 0, false);
        EXPECT_TRUE(AskedPrompts().isEmpty()) << Prompts().join(" | ").toStdString();
        // Each case goes on to the next: the table tells every one that fails.
        PixelArray px;
        const bool read = window && DibToPixels(window->dib, px, false);
        // Saved with questions (from the window's own bitmap), it is the picture shown.
        const QString saved = dir + "/saved-" + c.name + ".bmp";
        const bool save = window && SavePictureFile(*window->Picture1, saved, false);
        for (PicDoc* w : PictureWindows())
            delete w;
        if (read) {
            const QImage back = QImage(saved).convertToFormat(QImage::Format_RGB32);
            int differ = save && back.size() == QSize(px.width, px.height) ? 0 : -1;
            for (int y = 0; differ == 0 && y < px.height; ++y)
                for (int x = 0; x < px.width; ++x)
                    differ += (back.pixel(x, y) & 0xFFFFFF) != quint32(px(x + 1, y + 1));
            EXPECT_EQ(differ, 0) << "saved as shown" << (save ? "" : ": not saved");
        }
        if (!read || px.width != outside.width() || px.height != outside.height()) {
            ADD_FAILURE() << (window ? "opened as " : "not opened ") << px.width << " x " << px.height;
            continue;
        }
        // A grey fill where pixels were missing would move the mean.
        const bool lossy = c.tolerance == 8;
        int worst = 0, worstX = 0, worstY = 0;
        qint64 sum = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                const QRgb o = outside.pixel(x, y);
                const int p = px(x + 1, y + 1);
                const int d[3] = {std::abs(((p >> 16) & 255) - qRed(o)), std::abs(((p >> 8) & 255) - qGreen(o)),
                                  std::abs((p & 255) - qBlue(o))};
                sum += d[0] + d[1] + d[2];
                if (std::max({d[0], d[1], d[2]}) > worst) {
                    worst = std::max({d[0], d[1], d[2]});
                    worstX = x;
                    worstY = y;
                }
            }
        if (lossy)
            EXPECT_LE(double(sum) / (3.0 * px.width * px.height), 2.0);
        else
            EXPECT_LE(worst, c.tolerance) << "at " << worstX << ", " << worstY << ": " << std::hex
                                          << px(worstX + 1, worstY + 1) << " against " << (outside.pixel(worstX, worstY) & 0xFFFFFF);
    }
}

TEST_F(WholePictureTest, APcxOfFourPlanesKeepsItsAlpha)
{
    using namespace wholepicture;
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    QImage img = Pattern(101, 67).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFF) | quint32((x * 5 + y * 3) & 255) << 24);
    const QString path = dir + "/alpha.pcx";
    ASSERT_TRUE(testsupport::writeBytes(path, Converted(img, {"-type", "TrueColorAlpha"}, "pcx")));
    int code = 0;
    const QByteArray outside = testsupport::runProgram("convert", {path, "-depth", "8", "rgba:-"}, &code);
    ASSERT_EQ(outside.size(), 101 * 67 * 4);
    PicDoc* window = OpenPicture(path, 0, false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(FreeImage_GetBPP(window->dib), 32u);
    int differ = 0;
    for (int y = 0; y < 67; ++y) {
        const BYTE* row = FreeImage_GetScanLine(window->dib, 66 - y);
        for (int x = 0; x < 101; ++x) {
            const char* o = outside.constData() + 4 * (y * 101 + x);
            const BYTE* p = row + 4 * x;
            differ += p[FI_RGBA_RED] != quint8(o[0]) || p[FI_RGBA_GREEN] != quint8(o[1]) || p[FI_RGBA_BLUE] != quint8(o[2]) ||
                      p[FI_RGBA_ALPHA] != quint8(o[3]);
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(WholePictureTest, FilesThatCannotHoldTheirPictureAreRefused)
{
    using namespace wholepicture;
    EXPECT_EQ(RefusalFaults(Refusals(), dir).join("\n").toStdString(), "");
}

TEST_F(WholePictureTest, UnderAMemoryLimitTheyAreRefusedBeforeTheirPixelsTakeMemory)
{
    using namespace wholepicture;
    OVX_SKIP_UNDER_ASAN();
    // 600 MB above what the program uses: less than any of the lying pictures'
    // bitmap and pixel array, so a refusal for want of memory would tell that
    // the file was not weighed first; and the peak of the address space tells
    // that no bitmap of the declared size was made.
    const QList<Refusal> cases = Refusals();
    const auto child = [&] {
        if (!testsupport::LimitAddressSpaceTo((std::size_t(600) << 20) + testsupport::PoolThreadsRoom()) || PrepareForMemoryLimit() < 1) {
            std::fprintf(stderr, "no limit\n");
            std::_Exit(1);
        }
        const qint64 start = PeakAddressSpace();
        const QStringList faults = RefusalFaults(cases, dir, [&] {
            const qint64 grown = PeakAddressSpace() - start;
            return grown > (qint64(64) << 20) ? QStringLiteral("address space grew by %1 MB").arg(grown >> 20) : QString();
        });
        std::fprintf(stderr, "refused: %s\n", faults.isEmpty() ? "all" : faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "refused: all");
}
