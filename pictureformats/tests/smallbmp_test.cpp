// Small 16-bit PNG and BMP pictures that ImageMagick writes, read in the
// program by our own readers: the bitmap of the program's plain reading of
// the same file field for field and byte for byte, and the pixels ImageMagick
// reads from it; read through the open with no decoder process to go to. And
// BMP files our reader does not take (other layouts, files that lie about
// their rows) go on as before: to the decoder process, or refused.
#include "pictureformats/dib.h"
#include "pictureread/libraryread.h"
#include "pictureformats/format_bmp.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "pictureformats/format_png.h"
#include "pictureformats/tiledecode.h"
#include "pictureformats/tests/bitmapdifferences.h"
#include "testing/testsupport.h"

#include <FreeImage.h>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using bitmapdifferences::Differences;

namespace smallbmptest {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/small/");

Dib ReadOwn(const QByteArray& bytes)
{
    return bytes.startsWith("BM") ? ReadSmallBmp(bytes) : ReadSmallPng(bytes);
}

// The first difference of the bitmap's pixels from ImageMagick's (RGBA, rows
// top first, of 16 bits a sample or 8), empty when there is none. The
// program brings 16-bit samples down to 8 by dividing them by 257.
QString PixelDifference(Dib dib, const QByteArray& oracle, bool sixteen)
{
    Dib rgba = FreeImage_ConvertTo32Bits(dib);
    const int width = DibWidth(dib), height = DibHeight(dib), bytes = sixteen ? 2 : 1;
    if (!rgba || oracle.size() != qsizetype(width) * height * 4 * bytes) {
        FreeDib(rgba);
        return QStringLiteral("no pixels to compare (%1 bytes of ImageMagick's)").arg(oracle.size());
    }
    const auto* o = reinterpret_cast<const uchar*>(oracle.constData());
    QString difference;
    for (int y = 0; y < height && difference.isEmpty(); ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgba, height - 1 - y);
        for (int x = 0; x < width && difference.isEmpty(); ++x)
            for (int k = 0; k < 4; ++k) {
                const uchar* s = o + ((qsizetype(y) * width + x) * 4 + k) * bytes;
                const int expected = sixteen ? (s[0] << 8 | s[1]) / 257 : s[0];
                const int at[] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
                if (row[x * 4 + at[k]] != expected)
                    difference = QStringLiteral("pixel %1,%2 channel %3: %4, ImageMagick's %5")
                                     .arg(x).arg(y).arg(k).arg(row[x * 4 + at[k]]).arg(expected);
            }
    }
    FreeDib(rgba);
    return difference;
}

// The picture at path through the open, on this thread, with no decoder
// process to go to: what our readers in the program make of it.
DecodedPicture ReadWithoutDecoder(const QString& path)
{
    PictureDecoderProgramHook = [] { return QString(); };
    DecodedPicture read = ReadPictureHere(path);
    PictureDecoderProgramHook = nullptr;
    return read;
}

TEST(OwnSmallReaders, ImageMagicksPicturesAreReadInTheProgramAsThePlainReadingReadsThem)
{
    const char* const names[] = {"rgb16.png",      "rgba16.png",     "grey16.png",    "greyalpha16.png",
                                 "rgb16-adam7.png", "rgb24-bmp3.bmp", "rgba32.bmp",
                                 "palette8.bmp",   "palette4.bmp",   "bilevel.bmp"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = kData + name;
        const bool png = path.endsWith(".png");
        const QByteArray bytes = readBytes(path);
        Dib ours = ReadOwn(bytes);
        Dib plain = LoadDibFromFile(path);
        ASSERT_TRUE(ours) << "not taken by our reader";
        ASSERT_TRUE(plain);
        EXPECT_EQ(Differences(ours, plain), QStringList());
        const QString oracle = kData + QString(name).section('.', 0, 0) + (png ? ".rgba16" : ".rgba");
        EXPECT_EQ(PixelDifference(ours, readBytes(oracle), png), QString());
        const DecodedPicture open = ReadWithoutDecoder(path);
        ASSERT_EQ(open.outcome, DecodeOutcome::Picture) << "not read in the program";
        EXPECT_EQ(Differences(open.dib, plain), QStringList());
        FreeDib(open.dib);
        FreeDib(plain);
        FreeDib(ours);
    }
}

QByteArray Le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The file with its rows stored top-down (the height made negative).
QByteArray TopDown(const QByteArray& bmp)
{
    const qint32 width = qFromLittleEndian<qint32>(bmp.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(bmp.constData() + 22);
    const int bits = qFromLittleEndian<quint16>(bmp.constData() + 28);
    const qint32 start = qFromLittleEndian<qint32>(bmp.constData() + 10);
    const qsizetype pitch = (qsizetype(width) * bits + 31) / 32 * 4;
    QByteArray out = bmp.left(start);
    out.replace(22, 4, Le32(-height));
    for (int y = height - 1; y >= 0; --y)
        out += bmp.mid(start + y * pitch, pitch);
    return out;
}

// A 32-bit file (of a 40-byte header) with its pixels in bit fields of these
// masks, which follow the header.
QByteArray BitFields(const QByteArray& bmp, qint32 red, qint32 green, qint32 blue)
{
    QByteArray out = bmp.left(54) + Le32(red) + Le32(green) + Le32(blue) + bmp.mid(54);
    out.replace(10, 4, Le32(66));
    out.replace(30, 4, Le32(3));
    return out;
}

// Variants our reader takes: top-down rows, the usual bit fields, a colour
// table shorter than the bits allow or with its fourth bytes set, bytes after
// the rows. Each the plain reading's bitmap.
TEST(OwnSmallReaders, BmpLayoutsTakenAreThePlainReadingsBitmap)
{
    const QByteArray rgb = readBytes(kData + "rgb24-bmp3.bmp"), palette = readBytes(kData + "palette8.bmp");
    const QByteArray bilevel = readBytes(kData + "bilevel.bmp"), alpha = readBytes(kData + "rgba32.bmp");
    QByteArray shortTable = readBytes(kData + "palette4.bmp");
    shortTable.replace(46, 4, Le32(12));   // 12 colours used of 16, the table's room kept
    QByteArray reserved = palette;         // the fourth byte of each colour set
    for (int i = 0; i < 256; ++i)
        reserved[54 + 4 * i + 3] = char(i);
    const std::pair<const char*, QByteArray> cases[] = {
        {"rgb24-top-down", TopDown(rgb)},         {"palette8-top-down", TopDown(palette)},
        {"bilevel-top-down", TopDown(bilevel)},   {"rgba32-top-down", TopDown(alpha)},
        {"palette4-12-colours", shortTable},      {"rgb24-bytes-after", rgb + QByteArray(100, 'x')},
        {"palette8-reserved-bytes", reserved},   {"rgba32-bit-fields", BitFields(alpha, 0xFF0000, 0xFF00, 0xFF)},
    };
    const QString dir = scratchDir();
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir + "/" + name + ".bmp";
        ASSERT_TRUE(writeBytes(path, bytes));
        Dib ours = ReadSmallBmp(bytes);
        Dib plain = LoadDibFromFile(path);
        ASSERT_TRUE(ours) << "not taken by our reader";
        ASSERT_TRUE(plain);
        EXPECT_EQ(Differences(ours, plain), QStringList());
        FreeDib(plain);
        FreeDib(ours);
    }
}

// BMP files our reader leaves alone: other layouts, read as before by the
// decoder process, and files whose rows the bytes do not hold, refused. Through
// the open each comes out as the plain reading of it does: a picture, the same
// bitmap (but for its resolution, which the decoder's answer does not carry),
// or none.
TEST(OwnSmallReaders, BmpFilesNotTakenGoOnAsBefore)
{
    const QByteArray rgb = readBytes(kData + "rgb24-bmp3.bmp"), alpha = readBytes(kData + "rgba32.bmp");
    auto changed = [](QByteArray b, int at, const QByteArray& with) { return b.replace(at, with.size(), with); };
    QByteArray sixteen = rgb;   // 16 bits a pixel: the rows of 33 pixels fit in the 24-bit ones' bytes
    sixteen.replace(28, 2, QByteArray("\x10\0", 2));
    QFile rle(QStringLiteral(OVX_TEST_DATA_DIR "/rle/rle8-moves.bmp"));
    ASSERT_TRUE(rle.open(QIODevice::ReadOnly));
    const struct {
        const char* name;
        QByteArray bytes;
        bool refused;   // a file that lies about its rows: no picture
    } cases[] = {
        {"last-row-without-its-padding", rgb.left(rgb.size() - 1), false},
        {"a-row-cut", rgb.left(rgb.size() - 100), true},
        {"version-5-header", readBytes(kData + "rgb24-bmp5.bmp"), false},
        {"width-past-the-bytes", changed(rgb, 18, Le32(300)), true},
        {"height-past-the-bytes", changed(rgb, 22, Le32(-300)), true},
        {"rows-start-past-the-bytes", changed(rgb, 10, Le32(rgb.size())), true},
        {"rows-start-in-the-header", changed(rgb, 10, Le32(20)), false},
        {"sixteen-bits", sixteen, false},
        {"run-length-coded", rle.readAll(), false},
        {"bit-fields-other-masks", BitFields(alpha, 0xFF, 0xFF00, 0xFF0000), false},
        {"colours-past-the-bits", changed(readBytes(kData + "palette4.bmp"), 46, Le32(17)), false},
        {"two-planes", changed(rgb, 26, QByteArray("\2\0", 2)), false},
        {"wider-than-a-tile", changed(rgb, 18, Le32(kSmallPictureSide + 1)).append(QByteArray(1 << 20, '\0')), false},
    };
    const QString dir = scratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name + ".bmp";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Dib ours = ReadSmallBmp(c.bytes);
        EXPECT_FALSE(ours) << "taken by our reader";
        FreeDib(ours);
        Dib plain = LoadDibFromFile(path);
        const DecodedPicture open = ReadPictureHere(path);
        EXPECT_EQ(open.outcome == DecodeOutcome::Picture, plain != nullptr);
        if (c.refused)
            EXPECT_FALSE(plain);
        if (plain && open.dib)
            EXPECT_EQ(Differences(open.dib, plain).filter(QRegularExpression("^(?!dots)")), QStringList());
        FreeDib(open.dib);
        FreeDib(plain);
    }
}

}  // namespace smallbmptest
