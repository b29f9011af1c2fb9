// The engine's map bitmaps read back by our own BMP reader.
#include "pictureformats/dib.h"
#include "pictureformats/format_bmp.h"
#include "testing/testsupport.h"

#include <FreeImage.h>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A 7 x 5 picture of distinct colours (an odd width: its rows are padded).
QImage OddPicture()
{
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgb(30 * x + 5, 50 * y + 3, (x * 37 + y * 11) & 255));
    return image;
}

// A BMP of image with bpp 24 or 32, rows bottom-up (or top-down), as written by
// hand: the header fields a reader must honour.
QByteArray HandBmp(const QImage& image, int bpp, bool topDown, quint32 compression = 0)
{
    const int w = image.width(), h = image.height();
    const int stride = (w * bpp + 31) / 32 * 4;
    QByteArray b(54 + stride * h, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(topDown ? -h : h));
    b[26] = 1;
    b[28] = char(bpp);
    put32(30, compression);
    for (int y = 0; y < h; ++y) {
        char* row = b.data() + 54 + stride * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            row[x * bpp / 8] = char(qBlue(c));
            row[x * bpp / 8 + 1] = char(qGreen(c));
            row[x * bpp / 8 + 2] = char(qRed(c));
        }
    }
    return b;
}

QImage Read(const QString& path, bool* unreadable)
{
    Dib dib = ReadMapBitmap(path, unreadable);
    const QImage image = dib ? DibToImage(dib) : QImage();
    FreeDib(dib);
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The engine's map bitmap is read by our own reader: what ImageMagick writes as
// a 24-bit BMP comes back pixel for pixel as ImageMagick reads it, and 32-bit and
// top-down rows as well; any other bitmap, or one cut short, is no map picture.
TEST(MapBitmapTest, ReadsTheEnginesBitmapsAndNothingElse)
{
    const QString dir = testsupport::scratchDir();
    const QImage picture = OddPicture();
    bool unreadable = true;
    if (testsupport::haveTool("convert")) {
        ASSERT_TRUE(picture.save(dir + "/odd.ppm"));
        int code = -1;
        testsupport::runProgram("convert", {dir + "/odd.ppm", "-type", "TrueColor", "BMP3:" + dir + "/magick.bmp"}, &code);
        ASSERT_EQ(code, 0);
        testsupport::runProgram("convert", {dir + "/magick.bmp", "ppm:" + dir + "/back.ppm"}, &code);
        const QImage outside = QImage(dir + "/back.ppm").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(outside, picture);
        EXPECT_EQ(Read(dir + "/magick.bmp", &unreadable), outside);
        EXPECT_FALSE(unreadable);
    }
    for (const auto& [bpp, topDown] : {std::pair{24, true}, std::pair{32, false}, std::pair{32, true}}) {
        SCOPED_TRACE(testing::Message() << bpp << (topDown ? " top-down" : " bottom-up"));
        ASSERT_TRUE(testsupport::writeBytes(dir + "/hand.bmp", HandBmp(picture, bpp, topDown)));
        EXPECT_EQ(Read(dir + "/hand.bmp", &unreadable), picture);
        EXPECT_FALSE(unreadable);
    }

    const QByteArray whole = HandBmp(picture, 24, false);
    QByteArray wide = whole;
    qToLittleEndian(quint32(12001), wide.data() + 18);
    QByteArray eightBit = whole;
    eightBit[28] = 8;
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"cut in its last row", whole.left(whole.size() - 1)},
        {"only its header", whole.left(54)},
        {"compressed", HandBmp(picture, 24, false, 1)},
        {"8 bits a pixel", eightBit},
        {"wider than any picture", wide},
        {"no BMP", QByteArray("PK") + whole.mid(2)},
        {"empty", QByteArray()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::writeBytes(dir + "/bad.bmp", c.bytes));
        unreadable = false;
        EXPECT_TRUE(Read(dir + "/bad.bmp", &unreadable).isNull());
        EXPECT_TRUE(unreadable);
    }
    EXPECT_TRUE(Read(dir + "/none.bmp", &unreadable).isNull());
    EXPECT_TRUE(unreadable);
}
