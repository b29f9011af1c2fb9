// What an operation keeps of the open pictures when it begins: nothing of a
// surface that shows its picture, whatever way it came to show it; every pixel
// drawn over it, whatever way it was drawn, given back after Стій; and a
// picture whose bitmap changed under its surface shown anew when cleared.
#include "picture/bitmaps.h"
#include "picture/keptviews.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "pictureformats/dib.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString WritePicture(const QString& path, int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    for (int x = 0; x < w; x += 7)   // a pattern, so that a wrong row shows
        image.setPixel(x, (x * 3) % h, qRgb(x & 255, 40, 200));
    EXPECT_TRUE(image.save(path));
    return path;
}

// The pixels of an image without its top byte, for comparing a surface.
QImage Rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

class KeptViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        SourcePicture = nullptr;
        dir = testsupport::scratchDir();
        hooksBefore = OperationHooks;
        // The frame clears the pictures (each shows its bitmap again) and keeps
        // what they showed, as in the program.
        OperationHooks.ClearPictureOverlays = [] {
            for (PicDoc* w : PictureWindows())
                w->PicCls();
        };
        BindKeptViews();
        RunLevel = 0;
    }
    void TearDown() override
    {
        OperationHooks = hooksBefore;
        RunLevel = 0;
        for (PicDoc* w : PictureWindows())
            delete w;
    }
    PicDoc* Open(const QString& name, int w, int h, QRgb colour = qRgb(0, 128, 0))
    {
        PicDoc* pic = OpenPicture(WritePicture(dir + '/' + name, w, h, colour), 0, false);
        EXPECT_TRUE(pic && pic->dib && pic->Picture1 && pic->Picture1->Width() == w);
        return pic;
    }
    QString dir;
    OperationHooksRecord hooksBefore;
};

// However the picture came to show its bitmap, an operation's start neither
// looks at its pixels nor keeps any, and the picture still shows its bitmap.
TEST_F(KeptViewsTest, ACleanPictureIsNeitherLookedAtNorCopiedWhenAnOperationBegins)
{
    struct Case {
        const char* what;
        int side;
        std::function<void(PicDoc&)> before;
    };
    const Case cases[] = {
        {"opened large (its surface written aside)", 2048, [](PicDoc&) {}},
        {"opened small (its surface written by the window)", 300, [](PicDoc&) {}},
        {"a drawing kept in the picture", 300,
         [](PicDoc& p) {
             p.Picture1->Line(10, 10, 200, 120, 0x0000FF);
             p.PicSet();
         }},
        {"a drawing cleared away", 300,
         [](PicDoc& p) {
             p.Picture1->Line(10, 10, 200, 120, 0x0000FF);
             p.PicCls();
         }},
        {"an operation run before", 300,
         [](PicDoc&) {
             OperationScope op(OperationCode::Quiet);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicDoc* pic = Open(QStringLiteral("clean.png"), c.side, c.side / 2 + 1);
        ASSERT_TRUE(pic && pic->dib);
        c.before(*pic);
        {
            OperationScope op(OperationCode::Quiet);
            const PictureViewsKept* views = FrameViewsKept();
            ASSERT_NE(views, nullptr);
            EXPECT_EQ(views->SurfacesLookedAt(), 0);
            EXPECT_EQ(views->BytesKept(), 0);
            EXPECT_TRUE(ImageShowsDib(pic->dib, pic->Picture1->Image));
        }
        delete pic;
    }
}

// Whatever way pixels were drawn over a picture, the operation's start keeps
// them (only them), clears the picture, and Стій gives them back pixel for pixel.
TEST_F(KeptViewsTest, PixelsDrawnOverAPictureAreGivenBackPixelForPixelAfterStop)
{
    struct Case {
        const char* what;
        std::function<void(PictureBox&)> draw;
    };
    const Case cases[] = {
        {"a line", [](PictureBox& b) { b.Line(20, 30, 180, 90, 0x0000FF); }},
        {"a point", [](PictureBox& b) { b.PSet(50, 60, 0xFF00FF); }},
        {"a text",
         [](PictureBox& b) {
             b.CurrentX = 40, b.CurrentY = 40;
             b.Print(QStringLiteral("Стій"));
         }},
        {"a painter on the surface", [](PictureBox& b) {
             QPainter p(&b.Image);
             p.fillRect(100, 20, 30, 25, Qt::yellow);
         }},
        {"a pixel written in place",
         [](PictureBox& b) { reinterpret_cast<QRgb*>(b.Image.scanLine(70))[90] = qRgb(1, 2, 3); }},
        {"a pixel set", [](PictureBox& b) { b.Image.setPixel(5, 6, qRgb(250, 1, 2)); }},
        {"an array drawn in",
         [](PictureBox& b) {
             PixelArray pixels;
             ASSERT_TRUE(PictureToPixels(b, pixels, false));
             pixels(12, 9) = 0x112233;
             ASSERT_TRUE(PixelsToPicture(b, pixels, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicDoc* pic = Open(QStringLiteral("drawn.png"), 300, 200);
        ASSERT_TRUE(pic && pic->dib);
        PictureBox& box = *pic->Picture1;
        // Known to show its picture before the drawing.
        ASSERT_TRUE(box.ShowsBitmapUnwritten(pic->dib));
        c.draw(box);
        const QImage drawn = Rgb(box.Image);
        ASSERT_FALSE(ImageShowsDib(pic->dib, drawn)) << "the drawing changed nothing";
        {
            OperationScope op(OperationCode::Quiet);
            const PictureViewsKept* views = FrameViewsKept();
            ASSERT_NE(views, nullptr);
            EXPECT_EQ(views->SurfacesLookedAt(), 1);
            EXPECT_GT(views->BytesKept(), 0);
            EXPECT_LT(views->BytesKept(), qint64(300) * 200 * 4) << "the whole surface was kept";
            EXPECT_TRUE(ImageShowsDib(pic->dib, box.Image)) << "not cleared";
            RequestStop();
        }
        EXPECT_EQ(Rgb(box.Image), drawn);
        delete pic;
    }
}

// A picture whose bitmap was changed or replaced while its surface was not
// written shows the new bitmap when it is cleared.
TEST_F(KeptViewsTest, ANewBitmapUnderAnUnwrittenSurfaceIsShownWhenCleared)
{
    // Each change answers what the picture shows afterwards.
    struct Case {
        const char* what;
        std::function<QImage(PicDoc& pic, PicDoc& other, const QString& otherFile)> change;
    };
    const Case cases[] = {
        {"the bitmap written in place from another surface",
         [](PicDoc& pic, PicDoc& other, const QString&) {
             pic.PicSet();   // a bitmap of its own making, which the next copy fills again
             const Dib before = pic.dib;
             pic.dib = PictureToDib(*other.Picture1, pic.dib, 0, 0, 0, 0);
             EXPECT_EQ(pic.dib, before);
             return Rgb(other.Picture1->Image);
         }},
        {"the bitmap replaced by a white one of its size (made where the old one lay)",
         [](PicDoc& pic, PicDoc&, const QString&) {
             FreeDib(pic.dib);
             pic.dib = NewWhiteDib(300, 200);
             QImage white(300, 200, QImage::Format_RGB32);
             white.fill(Qt::white);
             return white;
         }},
        {"the picture read again from a file of its size",
         [](PicDoc& pic, PicDoc& other, const QString& otherFile) {
             pic.PicLoad(otherFile);
             return Rgb(other.Picture1->Image);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicDoc* pic = Open(QStringLiteral("first.png"), 300, 200, qRgb(0, 128, 0));
        PicDoc* other = Open(QStringLiteral("second.png"), 300, 200, qRgb(200, 10, 10));
        ASSERT_TRUE(pic && other);
        ASSERT_TRUE(pic->Picture1->ShowsBitmapUnwritten(pic->dib));
        const QImage expected = c.change(*pic, *other, dir + QStringLiteral("/second.png"));
        pic->PicCls();
        EXPECT_TRUE(ImageShowsDib(pic->dib, pic->Picture1->Image));
        EXPECT_EQ(Rgb(pic->Picture1->Image), expected);
        delete pic;
        delete other;
    }
}

}  // namespace
