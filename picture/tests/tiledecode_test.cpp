// Which pictures are decoded in the program's own process (JPEG and PNG of a web
// tile's size, weighed whole) and which still go to the decoder process, and
// that both give the same bitmap.
#include "picture/bitmaps.h"
#include "picture/picturedecoder.h"
#include "picture/pngtojpeg.h"
#include "picture/tiledecode.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QImage Noise(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    quint32 state = 77;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgba(state >> 24, (state >> 16) & 255, x & 255, format == QImage::Format_ARGB32 ? (y * 7) & 255 : 255));
        }
    return image.convertToFormat(format);
}

QByteArray Encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A JPEG whose frame our header reading and the library's find in different
// places: two bytes of stuffed zero after the start, which the library passes
// over as stray data, read by a plain walk of the segments as a marker whose
// length leaps over the real frame (made large) to a small frame further on.
QByteArray JpegWithHiddenFrame(QByteArray real, int side)
{
    for (qsizetype at = 2; at + 9 < real.size();) {
        const quint8 marker = quint8(real[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            real[at + 5] = char(side >> 8), real[at + 6] = char(side & 255);
            real[at + 7] = char(side >> 8), real[at + 8] = char(side & 255);
            break;
        }
        at += 2 + (quint8(real[at + 2]) << 8 | quint8(real[at + 3]));
    }
    QByteArray bytes = QByteArrayLiteral("\xFF\xD8\xFF\x00") + real.mid(2);
    const qsizetype leap = 4 + (quint8(bytes[4]) << 8 | quint8(bytes[5]));
    EXPECT_LT(bytes.size(), leap);
    bytes.append(leap - bytes.size(), '\0');
    return bytes + QByteArrayLiteral("\xFF\xC0\x00\x11\x08\x00\x40\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9");
}

// The decoder process made unreachable for a scope: only what is decoded in
// this process still gives a picture.
struct NoDecoderProcess {
    NoDecoderProcess() { PictureDecoderProgramHook = [] { return QString(); }; }
    ~NoDecoderProcess() { PictureDecoderProgramHook = nullptr; }
};

}  // namespace

TEST(SmallPictures, TileSizedJpegAndPngDecodeInProcessAsTheDecoderProcessDecodesThem)
{
    const QString dir = scratchDir();
    const QByteArray jpeg = Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG");
    QByteArray manyScans = jpeg;
    for (int i = 0; i <= kSmallJpegMostScans; ++i)
        manyScans += QByteArrayLiteral("\xFF\xDA");   // after the end: the file still decodes
    const QByteArray png = Encoded(Noise(256, 256, QImage::Format_RGB32), "PNG");
    const struct {
        const char* name;
        QByteArray bytes;
        bool weighedIn;   // its bytes may be decoded here
        bool here;        // decoded here (a picture even without the decoder process)
        bool picture;     // a picture at all (through the decoder process when not here)
    } cases[] = {
        {"rgb.png", png, true, true, true},
        {"alpha.png", Encoded(Noise(200, 120, QImage::Format_ARGB32), "PNG"), true, true, true},
        {"palette.png", Encoded(Noise(64, 64, QImage::Format_Indexed8), "PNG"), true, true, true},
        {"side512.png", Encoded(Noise(512, 3, QImage::Format_RGB32), "PNG"), true, true, true},
        {"baseline.jpg", jpeg, true, true, true},
        {"progressive.jpg", Encoded(Noise(256, 256, QImage::Format_RGB32), "JPG", true), true, true, true},
        {"grey.jpg", Encoded(Noise(256, 256, QImage::Format_Grayscale8), "JPG"), true, true, true},
        // Past a tile's size, its length or its scans: the decoder process.
        {"side513.png", Encoded(Noise(513, 3, QImage::Format_RGB32), "PNG"), false, false, true},
        {"long.png", png + QByteArray(int(kSmallPictureBytes), 'x'), false, false, true},
        {"scans.jpg", manyScans, false, false, true},
        // Its frame where the library finds it is 4000 x 4000: never decoded
        // here, and the decoder process refuses it as not the size declared.
        {"hidden-frame.jpg", JpegWithHiddenFrame(Encoded(Noise(64, 64, QImage::Format_RGB32), "JPG"), 4000), false, false, false},
        // 16 bits a channel: weighed here, brought down by the decoder process.
        {"deep.png", Encoded(Noise(32, 32, QImage::Format_RGBA64), "PNG"), true, false, true},
        // Another format: the decoder process.
        {"tile.bmp", Encoded(Noise(16, 16, QImage::Format_RGB32), "BMP"), false, false, true},
        // Cut short where our checks do not see it: the library here refuses it
        // as the decoder process does.
        {"cut.png", png.left(png.size() / 2), true, false, false},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(writeBytes(path, c.bytes));
        EXPECT_EQ(SmallPictureDecodesInProcess(c.bytes), c.weighedIn);
        Dib here = nullptr;
        {
            NoDecoderProcess none;
            here = DecodeSmallPicture(path);
        }
        EXPECT_EQ(here != nullptr, c.here);
        Dib decoded = DecodeSmallPicture(path);
        Dib child = DecodePictureQuietly(path);
        EXPECT_EQ(decoded != nullptr, c.picture);
        EXPECT_EQ(child != nullptr, c.picture);
        if (here) {
            // The same library behind both: the same pixels, bit for bit.
            const QImage a = DibToImage(here), b = DibToImage(child);
            EXPECT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b);
        }
        FreeDib(here);
        FreeDib(decoded);
        FreeDib(child);
    }
    // And against another reader: the PNG's pixels are the toolkit's.
    PixelArray px;
    {
        NoDecoderProcess none;
        ASSERT_TRUE(LoadSmallPictureToPixels(dir + "/rgb.png", px));
    }
    const QImage outside = QImage(dir + "/rgb.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(QSize(px.width, px.height), outside.size());
    int differing = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            differing += (uint(px(x + 1, y + 1)) & 0xFFFFFF) != (outside.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

// A downloaded tile converted to JPEG is decoded here too; a picture larger than a
// tile still goes to the decoder process.
TEST(SmallPictures, ADownloadedTileIsConvertedWithoutTheDecoderProcess)
{
    const QString dir = scratchDir();
    ASSERT_TRUE(writeBytes(dir + "/tile.png", Encoded(Noise(256, 256, QImage::Format_ARGB32), "PNG")));
    ASSERT_TRUE(writeBytes(dir + "/large.png", Encoded(Noise(600, 20, QImage::Format_RGB32), "PNG")));
    NoDecoderProcess none;
    ASSERT_TRUE(PngToJpeg(dir + "/tile.png", dir + "/tile.png"));
    EXPECT_EQ(QImage(dir + "/tile.png", "JPEG").size(), QSize(256, 256));
    EXPECT_FALSE(PngToJpeg(dir + "/large.png", dir + "/large.jpg"));
    EXPECT_TRUE(QFile::exists(dir + "/large.png"));
}
