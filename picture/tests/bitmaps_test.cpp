// Pixel arrays, transfers between picture boxes, bitmaps and arrays, and the
// drawing surface's own primitives.
#include "picture/bitmaps.h"
#include "pictureread/readpicture.h"
#include "picture/picturebox.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <FreeImage.h>
#include <QDir>
#include <QList>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <cstring>
#include <functional>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRed = 0x0000FF;    // toolkit colour numbers: red in the low byte
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A white box of w x h pixels with a red top-left pixel and a blue bottom-left one.
PictureBox& markedBox(PictureBox& box, int w, int h)
{
    box.Resize(w, h);
    box.Cls();
    box.PSet(0, 0, kRed);
    box.PSet(0, h - 1, kBlue);
    return box;
}

TEST(PixelArrayTest, AllocRefusesOutOfRangeAndKeepsOldArray)
{
    PixelArray px;
    ASSERT_TRUE(AllocPixels(px, 3, 2));
    px(3, 2) = 7;
    const int bad[][2] = {{12001, 5}, {5, 12001}, {0, 5}, {5, 0}, {-1, 5}, {5, -1}};
    for (auto& s : bad) {
        EXPECT_FALSE(AllocPixels(px, s[0], s[1])) << s[0] << "x" << s[1];
        EXPECT_EQ(px.width, 3);
        EXPECT_EQ(px.height, 2);
        EXPECT_EQ(px(3, 2), 7);
    }
    ASSERT_TRUE(AllocPixels(px, 1, 12000));
    EXPECT_EQ(px(1, 12000), 0);
}

TEST(PixelArrayTest, PictureToPixelsRowOrderAndChannelOrder)
{
    PictureBox box;
    markedBox(box, 4, 3);
    PixelArray px;
    ASSERT_TRUE(PictureToPixels(box, px, false));
    EXPECT_EQ(px.width, 4);
    EXPECT_EQ(px.height, 3);
    EXPECT_EQ(px(1, 1), 16711680);  // red in the third byte
    EXPECT_EQ(SwapRedBlue(px(1, 1)), 255);
    EXPECT_EQ(px(1, 3), 255);       // blue in the low byte
    EXPECT_EQ(px(2, 2), 0xFFFFFF);
    ASSERT_TRUE(PictureToPixels(box, px, true));
    EXPECT_EQ(px(1, 1), 255);       // bottom row first
    EXPECT_EQ(px(1, 3), 16711680);
    EXPECT_EQ(SwapRedBlue(int32_t(0xAB123456)), 0x563412);  // top byte dropped
}

TEST(PixelArrayTest, PixelsToPictureCopiesOrCombines)
{
    struct Case {
        uint32_t op;
        uint32_t expectRgb;
    };
    // The box holds 0x0F0F0F everywhere; the array 0x3CF00F.
    const Case cases[] = {{0, 0x3CF00F}, {RasterOp::SrcCopy, 0x3CF00F}, {RasterOp::SrcAnd, 0x0C000F},
                          {RasterOp::SrcPaint, 0x3FFF0F}};
    for (const Case& c : cases) {
        PictureBox box;
        box.BackColor = 0x0F0F0F;
        box.Resize(2, 2);
        box.Cls();
        PixelArray px;
        ASSERT_TRUE(AllocPixels(px, 2, 1));
        px(1, 1) = 0x3CF00F;
        px(2, 1) = 0x3CF00F;
        ASSERT_TRUE(PixelsToPicture(box, px, c.op));
        EXPECT_EQ(box.Image.pixel(1, 0) & 0xFFFFFF, c.expectRgb) << std::hex << c.op;
        EXPECT_EQ(box.Image.pixel(1, 1) & 0xFFFFFF, 0x0F0F0Fu);  // below the array: untouched
    }
}

TEST(DibTest, PictureToDibTakesWholeBoxWhenHeightIsZero)
{
    PictureBox box;
    markedBox(box, 30, 20);
    Dib dib = PictureToDib(box, nullptr, 0, 0, 100, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(DibWidth(dib), 30);
    EXPECT_EQ(DibHeight(dib), 20);
    PixelArray px;
    ASSERT_TRUE(DibToPixels(dib, px, false));
    EXPECT_EQ(px(1, 1), 0xFF0000);
    EXPECT_EQ(px(1, 20), 0x0000FF);
    // A rectangle partly off the box: the part off it stays white.
    Dib part = PictureToDib(box, dib, 25, 18, 10, 4);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(DibToPixels(part, px, false));
    EXPECT_EQ(px.width, 10);
    EXPECT_EQ(px(10, 4), 0xFFFFFF);
    FreeDib(part);
}

// A copy over an old bitmap of the same size reuses its memory only when the old
// one holds nothing but pixels: what a new bitmap would carry must not change.
TEST(DibTest, PictureToDibReusesOnlyAPlainBitmapOfTheSameSize)
{
    PictureBox box;
    markedBox(box, 30, 20);
    Dib first = PictureToDib(box, nullptr, 0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    const unsigned dpm = FreeImage_GetDotsPerMeterX(first);
    box.BackColor = kWhite;
    box.Cls();
    box.PSet(2, 3, kRed);
    Dib again = PictureToDib(box, first, 0, 0, 0, 0);
    EXPECT_EQ(again, first) << "a plain bitmap of the same size is filled again";
    PixelArray px;
    ASSERT_TRUE(DibToPixels(again, px, false));
    EXPECT_EQ(px(1, 1), 0xFFFFFF) << "the old picture is gone";
    EXPECT_EQ(px(1, 20), 0xFFFFFF);
    EXPECT_EQ(px(3, 4), 0xFF0000) << "the new one is copied";

    const std::function<void(Dib)> marks[] = {
        [](Dib d) { FreeImage_SetDotsPerMeterX(d, 11811); },
        [](Dib d) {
            FITAG* tag = FreeImage_CreateTag();
            FreeImage_SetTagKey(tag, "Comment");
            FreeImage_SetTagType(tag, FIDT_ASCII);
            FreeImage_SetTagLength(tag, 2);
            FreeImage_SetTagCount(tag, 2);
            FreeImage_SetTagValue(tag, "x");
            FreeImage_SetMetadata(FIMD_COMMENTS, d, "Comment", tag);
            FreeImage_DeleteTag(tag);
        },
        [](Dib d) {
            RGBQUAD c{1, 2, 3, 0};
            FreeImage_SetBackgroundColor(d, &c);
        },
    };
    for (const auto& mark : marks) {
        mark(again);
        Dib fresh = PictureToDib(box, again, 0, 0, 0, 0);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(fresh), dpm);
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, fresh), 0u);
        EXPECT_FALSE(FreeImage_HasBackgroundColor(fresh));
        again = fresh;
    }
    Dib smaller = PictureToDib(box, again, 0, 0, 10, 4);
    EXPECT_EQ(DibWidth(smaller), 10);
    FreeDib(smaller);
}

// A bitmap of several megabytes keeps its pixels in memory of its own: it must
// be the bitmap the image library makes itself, byte for byte once saved (header,
// resolution and the white padding at the end of each row), and freeing or
// reusing it must work as for any other.
TEST(DibTest, LargeBitmapSavesTheBytesOfTheLibrarysOwn)
{
    const int w = 1501, h = 1000;   // 4,504 bytes a row: 4.5 MB, and one byte of padding
    PictureBox box;
    markedBox(box, w, h);
    box.Line(10, 10, w - 10, h - 10, kRed);
    Dib big = PictureToDib(box, nullptr, 0, 0, 0, 0);
    ASSERT_NE(big, nullptr);

    FIBITMAP* own = FreeImage_Allocate(w, h, 24);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(FreeImage_GetPitch(own), FreeImage_GetPitch(big));
    std::memset(FreeImage_GetBits(own), 0xFF, size_t(FreeImage_GetPitch(own)) * h);
    for (int r = 0; r < h; ++r)
        std::memcpy(FreeImage_GetScanLine(own, r), FreeImage_GetScanLine(big, r), size_t(w) * 3);
    const auto saved = [](FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
        FIMEMORY* mem = FreeImage_OpenMemory();
        QByteArray bytes;
        if (FreeImage_SaveToMemory(format, dib, mem, 0)) {
            BYTE* data = nullptr;
            DWORD size = 0;
            FreeImage_AcquireMemory(mem, &data, &size);
            bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
        }
        FreeImage_CloseMemory(mem);
        return bytes;
    };
    for (FREE_IMAGE_FORMAT format : {FIF_BMP, FIF_PNG}) {
        const QByteArray ours = saved(big, format);
        EXPECT_FALSE(ours.isEmpty());
        EXPECT_TRUE(ours == saved(own, format)) << "format " << int(format);
    }
    FreeImage_Unload(own);

    // A pixel array of the same size is filled again in place: nothing of what
    // it held before may be left, top-down or bottom-up.
    qsizetype redInBox = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            redInBox += (box.Image.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u;
    ASSERT_GT(redInBox, 1000);
    for (bool bottomUp : {false, true}) {
        PixelArray px;
        ASSERT_TRUE(AllocPixels(px, w, h));
        std::fill(px.data.begin(), px.data.end(), 0x123456);
        const int32_t* before = px.data.data();
        ASSERT_TRUE(DibToPixels(big, px, bottomUp));
        EXPECT_EQ(px.data.data(), before);
        EXPECT_EQ(std::count(px.data.begin(), px.data.end(), 0x123456), 0);
        EXPECT_EQ(px(1, bottomUp ? h : 1), 0xFF0000);
        EXPECT_EQ(px(1, bottomUp ? 1 : h), 0x0000FF);
        EXPECT_EQ(std::count(px.data.begin(), px.data.end(), 0xFF0000), redInBox) << "the drawn line";
        EXPECT_EQ(px(w, 1), 0xFFFFFF);
    }
    // Reused as a plain bitmap of its size, then freed.
    Dib again = PictureToDib(box, big, 0, 0, 0, 0);
    EXPECT_EQ(again, big);
    FreeDib(again);
}

TEST(DibTest, ShowDibSizesTheBoxAndNoBitmapClearsIt)
{
    PictureBox box;
    markedBox(box, 5, 5);
    Dib dib = NewWhiteDib(12, 7);
    ASSERT_TRUE(ShowDibInPicture(box, dib));
    EXPECT_EQ(box.Width(), 12);
    EXPECT_EQ(box.Height(), 7);
    EXPECT_EQ(box.Point(0, 0), int64_t(kWhite));
    box.PSet(1, 1, kRed);
    EXPECT_FALSE(ShowDibInPicture(box, nullptr));
    EXPECT_EQ(box.Point(1, 1), int64_t(kWhite)) << "a failed repaint leaves the box cleared";
    FreeDib(dib);
}

TEST(DibTest, TransfersLeaveTheBoxInPixels)
{
    PixelArray px;
    ASSERT_TRUE(AllocPixels(px, 2, 2));
    Dib white = NewWhiteDib(3, 3);
    for (int which = 0; which < 4; ++which) {
        PictureBox box;
        box.Resize(3, 3);
        box.SetScaleMode(ScaleModes::Twips);
        EXPECT_DOUBLE_EQ(box.ScaleWidth(), 45.0);
        switch (which) {
        case 0: PictureToPixels(box, px, false); break;
        case 1: PixelsToPicture(box, px, 0); break;
        case 2: FreeDib(PictureToDib(box, nullptr, 0, 0, 0, 0)); break;
        case 3: ShowDibInPicture(box, white); break;
        }
        EXPECT_EQ(box.ScaleMode(), ScaleModes::Pixels) << which;
        EXPECT_DOUBLE_EQ(box.ScaleWidth(), 3.0);
    }
    FreeDib(white);
}

TEST(DibTest, NoSurfaceShowsTheStatusText)
{
    QString shown;
    DibStatusWriter = [&](const QString& t) { shown = t; };
    PictureBox::SetSurfaceLimit(100);  // as if memory ran out above 100 pixels
    PictureBox box;
    Dib dib = NewWhiteDib(20, 30);
    EXPECT_FALSE(ShowDibInPicture(box, dib));
    EXPECT_FALSE(box.HasSurface());
    QString text = ApiErrorText(1425);
    text.chop(2);
    EXPECT_EQ(shown, "*** " + text + " W=20 H=30 ***");
    PictureBox::SetSurfaceLimit(0);
    DibStatusWriter = nullptr;
    EXPECT_TRUE(ShowDibInPicture(box, dib));
    FreeDib(dib);
}

TEST(SurfaceTest, LineLeavesOutItsEndPixel)
{
    PictureBox box;
    box.Resize(20, 5);
    box.Cls();
    box.Line(0, 0, 10, 0, kRed);
    for (int x = 0; x <= 9; ++x)
        EXPECT_EQ(box.Point(x, 0), int64_t(kRed)) << x;
    EXPECT_EQ(box.Point(10, 0), int64_t(kWhite));
    // In twips the same line is 150 twips long.
    box.SetScaleMode(ScaleModes::Twips);
    box.Line(0, 30, 150, 30, kBlue);
    EXPECT_EQ(box.Point(9 * 15, 30), int64_t(kBlue));
    EXPECT_EQ(box.Point(10 * 15, 30), int64_t(kWhite));
}

TEST(SurfaceTest, MaskPenAndsAndClsReturnsToThePicture)
{
    PictureBox box;
    box.Resize(4, 4);
    box.Cls();
    box.DrawMode = DrawModes::MaskPen;
    box.Line(0, 0, 4, 0, 0x00FF00);     // over white: the pen colour
    box.Line(0, 0, 4, 0, 0x0000FF);     // over green: green AND red = black
    EXPECT_EQ(box.Point(0, 0), 0);
    box.DrawMode = DrawModes::CopyPen;
    box.Line(0, 1, 4, 1, kRed);
    box.Picture = box.Image;            // what is drawn becomes the lasting picture
    box.Line(0, 2, 4, 2, kBlue);
    box.Cls();
    EXPECT_EQ(box.Point(0, 1), int64_t(kRed));
    EXPECT_EQ(box.Point(0, 2), int64_t(kWhite));
}

TEST(SurfaceTest, BoxFillAndTransparentStyle)
{
    PictureBox box;
    box.Resize(6, 6);
    box.Cls();
    box.Line(1, 1, 3, 3, kRed, true, true);
    EXPECT_EQ(box.Point(1, 1), int64_t(kRed));
    EXPECT_EQ(box.Point(3, 3), int64_t(kRed));
    EXPECT_EQ(box.Point(4, 4), int64_t(kWhite));
    box.DrawStyle = 5;
    box.Line(0, 5, 6, 5, kBlue);
    EXPECT_EQ(box.Point(2, 5), int64_t(kWhite));
}

TEST(SurfaceTest, CircleAndPrintLandWhereAsked)
{
    PictureBox box;
    box.Resize(60, 60);
    box.Cls();
    box.Circle(30, 30, 10, kRed);
    EXPECT_EQ(box.Point(40, 30), int64_t(kRed));
    EXPECT_EQ(box.Point(30, 20), int64_t(kRed));
    EXPECT_EQ(box.Point(43, 30), int64_t(kWhite));
    EXPECT_EQ(box.Point(30, 30), int64_t(kWhite)) << "transparent fill";

    PictureBox text;
    text.Resize(200, 60);
    text.Cls();
    text.CurrentX = 10;
    text.CurrentY = 5;
    const double h = text.TextHeight("W");
    ASSERT_GT(h, 4);
    text.Print("WWW");
    EXPECT_DOUBLE_EQ(text.CurrentY, 5 + h);
    EXPECT_DOUBLE_EQ(text.CurrentX, 0);
    int inked = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (text.Point(x, y) != int64_t(kWhite)) {
                bool inRect = x >= 10 && x < 10 + text.TextWidth("WWW") + 1 && y >= 5 && y < 5 + h;
                (inRect ? inked : outside)++;
            }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);
}

// Rings around one centre draw what Circle draws for each in turn, in every
// style; the view hears of the pixels only when some changed (a mark put again
// on the same spot changes none, an inverting one changes them back).
TEST(SurfaceTest, RingsDrawAsCirclesInTurnAndTellOnlyOfChangedPixels)
{
    struct Style {
        int16_t drawStyle, fillStyle, drawWidth, drawMode;
    };
    const Style styles[] = {{0, 1, 1, DrawModes::CopyPen}, {2, 1, 1, DrawModes::CopyPen}, {0, 0, 3, DrawModes::CopyPen},
                            {5, 0, 1, DrawModes::CopyPen}, {0, 1, 1, DrawModes::Invert},  {0, 1, 2, DrawModes::MaskPen}};
    const QPointF centres[] = {{20, 20}, {20.3, 19.6}, {20.5, 20.5}, {0.4, 39.2}};
    for (const Style& st : styles)
        for (const QPointF& c : centres) {
            PictureBox one, both;
            for (PictureBox* b : {&one, &both}) {
                b->Resize(40, 40);
                b->BackColor = 0x3080C0;
                b->Cls();
                b->DrawStyle = st.drawStyle, b->FillStyle = st.fillStyle, b->FillColor = 0x00FF00;
                b->DrawWidth = st.drawWidth, b->DrawMode = st.drawMode;
            }
            one.Circle(c.x(), c.y(), 1, 0xFFFFFF);
            one.Circle(c.x(), c.y(), 2.5, 0);
            both.Circles(c.x(), c.y(), {{1, 0xFFFFFF}, {2.5, 0}});
            EXPECT_TRUE(one.Image == both.Image) << "style " << (&st - styles) << " at " << c.x() << ", " << c.y();
        }

    PictureBox box;
    box.Resize(40, 40);
    box.Cls();
    box.FillStyle = 1;
    QList<QRect> told;
    QObject::connect(&box, &PictureBox::changedArea, [&told](const QRect& r) { told << r; });
    box.Circles(20.2, 20.2, {{1, 0xFFFFFF}, {2, 0}});
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QRect(18, 18, 5, 5))) << "both rings in one area";
    box.Circles(20.2, 20.2, {{1, 0xFFFFFF}, {2, 0}});
    EXPECT_EQ(told.size(), 1) << "the same pixels again";
    box.Circles(24.2, 20.2, {{1, 0xFFFFFF}, {2, 0}});
    EXPECT_EQ(told.size(), 2) << "moved by pixels";
    box.DrawMode = DrawModes::Invert;
    box.Circle(10, 10, 3);
    box.Circle(10, 10, 3);
    EXPECT_EQ(told.size(), 4) << "inverted and back: changed both times";
    box.Circle(-50, -50, 3);
    EXPECT_EQ(told.size(), 5) << "off the image: told as before";
}

TEST(FormatTest, ApiErrorTextKnowsOneCode)
{
    EXPECT_TRUE(ApiErrorText(1425).endsWith("\r\n"));
    EXPECT_GT(ApiErrorText(1425).size(), 2);
    EXPECT_EQ(ApiErrorText(999999), "");
}

// Fixtures of known size and colour made by ImageMagick: a 7 x 5 white picture
// whose top-left pixel is blue, in every format the program opens.
TEST(LoadImageTest, EveryFormatLoadsUprightWithItsSize)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    QString dir = testsupport::scratchDir();
    for (const char* ext : {"bmp", "png", "gif", "tif", "jpg"}) {
        QString path = dir + "/fixture." + ext;
        int code = 0;
        testsupport::runProgram("convert", {"-size", "7x5", "xc:white", "-fill", "rgb(0,0,255)", "-draw",
                                            "rectangle 0,0 1,1", "-type", "TrueColor", path},
                                &code);
        ASSERT_EQ(code, 0) << ext;
        PixelArray px;
        ASSERT_TRUE(LoadImageToPixels(path, px)) << ext;
        EXPECT_EQ(px.width, 7) << ext;
        EXPECT_EQ(px.height, 5) << ext;
        int b = px(1, 1) & 0xFF, r = (px(1, 1) >> 16) & 0xFF;
        EXPECT_GT(b, 200) << ext;
        EXPECT_LT(r, 60) << ext;
        EXPECT_GT(px(7, 5) & 0xFF, 200) << ext;
        EXPECT_GT((px(7, 5) >> 16) & 0xFF, 200) << ext;
    }
    PixelArray px;
    EXPECT_FALSE(LoadImageToPixels(dir + "/missing.png", px));
    testsupport::writeBytes(dir + "/junk.png", "not a picture");
    EXPECT_FALSE(LoadImageToPixels(dir + "/junk.png", px));
}

TEST(StretchTest, StretchAndPaintIcon)
{
    PictureBox src, dst;
    markedBox(src, 2, 2);
    dst.Resize(4, 4);
    dst.Cls();
    StretchBltPictures(src, dst, 0, 0, 2, 2, 0, 0, 4, 4, 0);
    EXPECT_EQ(dst.Point(1, 1), int64_t(kRed));  // the red pixel became 2 x 2
    EXPECT_EQ(dst.Point(0, 3), int64_t(kBlue));
    EXPECT_EQ(dst.Point(3, 0), int64_t(kWhite));
    QImage icon(2, 2, QImage::Format_RGB32);
    icon.fill(Qt::green);
    dst.SetScaleMode(ScaleModes::Twips);
    EXPECT_TRUE(PaintImageAt(dst, icon, 30, 30));  // pixel (2, 2)
    EXPECT_EQ(dst.Point(45, 45), int64_t(0x00FF00));
    EXPECT_FALSE(PaintImageAt(dst, QImage(), 0, 0));
}

}  // namespace

TEST(DibTest, PicturesWhoseHeaderClaimsTooManyPixelsAreRefused)
{
    // 54-byte BMP headers (24 bits, no pixels) claiming sizes beyond the arrays'
    // 12,000 per side; a PNG header likewise. None may be decoded.
    const auto bmp = [](int32_t w, int32_t h) {
        QByteArray b(54, '\0');
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(54, b.data() + 2);    // file size
        qToLittleEndian<quint32>(54, b.data() + 10);   // pixel offset
        qToLittleEndian<quint32>(40, b.data() + 14);   // header size
        qToLittleEndian<qint32>(w, b.data() + 18);
        qToLittleEndian<qint32>(h, b.data() + 22);
        qToLittleEndian<quint16>(1, b.data() + 26);
        qToLittleEndian<quint16>(24, b.data() + 28);
        return b;
    };
    const QByteArray ihdr = QByteArray::fromHex("49484452000186a0000186a00806000000");   // 100,000 x 100,000 RGBA
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    png.append(4, '\0');
    quint32 crc = 0xFFFFFFFFu;   // the chunk's CRC-32, so the reader takes the header
    for (const char ch : ihdr) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(~crc, png.data() + png.size() - 4);
    png += QByteArray::fromHex("0000000049444154" "35af061e" "0000000049454e44" "ae426082");   // IDAT, IEND
    const QString dir = testsupport::scratchDir();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"wide.bmp", bmp(100000, 100000)},
        {"tall.bmp", bmp(10, 12001)},
        {"huge.png", png},
    };
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        ClearPrompts();
        EXPECT_EQ(LoadDibFromFile(path), nullptr) << c.name;
        ASSERT_EQ(AskedPrompts().size(), 1) << c.name;
        EXPECT_TRUE(AskedPrompts()[0].text.startsWith(path)) << c.name;
        PixelArray pixels;
        EXPECT_FALSE(LoadImageToPixels(path, pixels)) << c.name;
    }
    // At the limit the header passes (the pixels are missing, so nothing loads).
    ClearPrompts();
    ASSERT_TRUE(testsupport::writeBytes(dir + "/edge.bmp", bmp(12000, 2)));
    LoadDibFromFile(dir + "/edge.bmp");
    for (const PromptRequest& r : AskedPrompts())
        EXPECT_FALSE(r.text.contains(QStringLiteral("завелике")));
}
