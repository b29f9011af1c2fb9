// Rotated, north-up and orthorectified copies on the real main window, filled by
// the merge of another picture as the program binds it: sizes and corners by the
// worked examples, the picture against ImageMagick's quarter turn, refusals,
// oversized copies and a stop, and the three menu items.
#include "app/ovxukr/binding.h"
#include "picture/bitmaps.h"
#include "picture/ui/picwindow.h"
#include "render/keep.h"
#include "picture/savepicture.h"
#include "render/picturecopies.h"
#include "runtime/commandindex.h"
#include "shell/tests/shell_fixture.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

namespace {

class PictureCopies : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        KeepWithoutAsking = false;
        OperationHooks.ProcessEvents = nullptr;
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        for (auto& p : made)
            delete p.data();
        ShellRun::TearDown();
    }
    static QImage Smooth(int w, int h)
    {
        QImage i(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                i.setPixel(x, y, qRgb(x * 200 / w + 20, y * 200 / h + 20, 90));
        return i;
    }
    // An active picture window of kind `kind` showing image over the box.
    frmPic* Picture(int16_t kind, const QImage& image, float west, float east, float north, float south)
    {
        auto* p = new frmPic;
        made << p;
        p->WithFreeImage = true;
        p->dib = ImageToDib(image);
        p->PicCls();
        p->Pictype = kind;
        p->lon1 = p->lon4 = west;
        p->lon2 = p->lon3 = east;
        p->lat1 = p->lat2 = north;
        p->lat3 = p->lat4 = south;
        auto* area = MainForm->findChild<QMdiArea*>();
        QMdiSubWindow* sub = area->addSubWindow(p);
        sub->resize(400, 300);
        sub->show();
        area->setActiveSubWindow(sub);
        return p;
    }
    // The picture made last, when one was made after `before` pictures.
    static PicDoc* Copy(qsizetype before)
    {
        const QList<PicDoc*> all = PictureWindows();
        return all.size() > before ? all.last() : nullptr;
    }
    static QImage Kept(PicDoc* d) { return DibToImage(d->dib); }
    // Mean absolute difference per channel of two pictures of the same size. The
    // copy's pixels that show the point one past the old picture's last row or
    // column stay white: those (at most a row and a column) are left out.
    static double MeanDifference(const QImage& copy, const QImage& b)
    {
        double sum = 0;
        int white = 0, compared = 0;
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb p = copy.pixel(x, y), q = b.pixel(x, y);
                if ((p & 0xFFFFFF) == 0xFFFFFF) {
                    ++white;
                    continue;
                }
                ++compared;
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        if (white > copy.width() + copy.height() || compared == 0)
            return 1000;
        return sum / (3.0 * compared);
    }
    void ExpectKeptWithoutAsking(PicDoc* copy)
    {
        EXPECT_TRUE(copy->PicIsNew);
        EXPECT_FALSE(KeepWithoutAsking);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    }
    QList<QPointer<frmPic>> made;
};

TEST_F(PictureCopies, RotationsAgainstTheirWorkedExamples)
{
    const QImage image = Smooth(80, 60);
    frmPic* old = Picture(2, image, 30, 31, 50, 49.5f);
    // Turn 0, factor 1: the same size and corner 1; the corner formula reaches one
    // pixel past the last, so the copy is stretched by w / (w - 1).
    qsizetype before = PictureWindows().size();
    RotatePicture(old, 0, 1);
    PicDoc* copy = Copy(before);
    ASSERT_NE(copy, nullptr);
    ExpectKeptWithoutAsking(copy);
    EXPECT_EQ(Kept(copy).size(), QSize(80, 60));
    EXPECT_FLOAT_EQ(copy->lon1, old->lon1);
    EXPECT_FLOAT_EQ(copy->lat1, old->lat1);
    EXPECT_LT(MeanDifference(Kept(copy), image), 2.0);

    // A quarter turn: the sides swap, the old bottom-left comes to the top-left;
    // ImageMagick's turn of the same picture as the reference.
    before = PictureWindows().size();
    RotatePicture(old, 90, 1);
    copy = Copy(before);
    ASSERT_NE(copy, nullptr);
    const QImage turned = Kept(copy);
    ASSERT_EQ(turned.size(), QSize(60, 80));
    if (testsupport::haveTool("convert")) {
        const QString in = testsupport::scratchDir() + "/in.png", out = in + ".turned.png";
        ASSERT_TRUE(image.save(in));
        testsupport::runProgram("convert", {in, "-rotate", "90", out});
        EXPECT_LT(MeanDifference(turned, QImage(out).convertToFormat(QImage::Format_RGB32)), 3.0);
    }
    EXPECT_LT(MeanDifference(turned.copy(1, 0, 1, 1), image.copy(0, 59, 1, 1)), 8.0);

    // 45 degrees of a 100 x 100 picture: about 141 x 141, white in the corners.
    frmPic* square = Picture(2, Smooth(100, 100), 30, 31, 50, 49);
    before = PictureWindows().size();
    RotatePicture(square, 45, 1);
    copy = Copy(before);
    ASSERT_NE(copy, nullptr);
    const QImage diamond = Kept(copy);
    EXPECT_EQ(diamond.size(), QSize(141, 141));
    for (QPoint p : {QPoint(0, 0), QPoint(140, 0), QPoint(140, 140), QPoint(0, 140)})
        EXPECT_EQ(diamond.pixel(p) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PictureCopies, PlainPicturesGetTheUnitSquareAndViewsAreRefused)
{
    frmPic* plain = Picture(0, Smooth(40, 30), 0, 0, 0, 0);
    qsizetype before = PictureWindows().size();
    RotatePicture(plain, 0, 1);
    EXPECT_EQ(plain->Pictype, 2);
    EXPECT_EQ(plain->lon2, 1);
    EXPECT_EQ(plain->lon3, 1);
    EXPECT_EQ(plain->lat1, 1);
    EXPECT_EQ(plain->lat2, 1);
    PicDoc* copy = Copy(before);
    ASSERT_NE(copy, nullptr);
    for (float v : {copy->lon1, copy->lon2, copy->lon3, copy->lon4, copy->lat1, copy->lat2, copy->lat3, copy->lat4}) {
        EXPECT_GE(v, -0.05f);   // one pixel step past the last row or column
        EXPECT_LE(v, 1.05f);
    }
    for (int16_t kind : {3, 4}) {
        frmPic* view = Picture(kind, Smooth(40, 30), 30, 31, 50, 49);
        before = PictureWindows().size();
        RotatePicture(view, 10, 1);
        EXPECT_EQ(PictureWindows().size(), before) << kind;
    }
}

TEST_F(PictureCopies, NorthUpWidensThePolewardEdge)
{
    struct Case {
        const char* what;
        float north, south, west, east;
        bool made;
    } cases[] = {
        {"northern", 50, 49, 30, 32, true},
        {"southern", -49, -50, 30, 32, true},
        {"across more than 180 degrees", 10, 0, -100, 100, false},
        {"no georeference", 0, 0, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        frmPic* old = Picture(2, Smooth(100, 50), k.west, k.east, k.north, k.south);
        const qsizetype before = PictureWindows().size();
        NorthUpPicture();
        PicDoc* copy = Copy(before);
        ASSERT_EQ(copy != nullptr, k.made);
        if (!copy)
            continue;
        ExpectKeptWithoutAsking(copy);
        const double rad = 3.14159265358979 / 180, d = k.east - k.west;
        const double e = std::fabs(d * 0.5 * (std::cos(k.north * rad) - std::cos(k.south * rad)));
        EXPECT_EQ(copy->Pictype, 2);
        EXPECT_FLOAT_EQ(copy->lat1, k.north);
        EXPECT_FLOAT_EQ(copy->lat2, k.north);
        EXPECT_FLOAT_EQ(copy->lat3, k.south);
        EXPECT_FLOAT_EQ(copy->lat4, k.south);
        const bool north = k.north > 0;
        EXPECT_FLOAT_EQ(copy->lon1, float(north ? k.west - e : k.west));
        EXPECT_FLOAT_EQ(copy->lon2, float(north ? k.east + e : k.east));
        EXPECT_FLOAT_EQ(copy->lon3, float(north ? k.east : k.east + e));
        EXPECT_FLOAT_EQ(copy->lon4, float(north ? k.west : k.west - e));
        EXPECT_EQ(Kept(copy).width(), int(std::nearbyint(100 / d * (d + e))));
        EXPECT_EQ(Kept(copy).height(), 50);
        old->CloseWindow(1);
    }
}

TEST_F(PictureCopies, OrthorectifyBySizeAtSixtyDegrees)
{
    struct Case {
        int16_t kind;
        int width, height;
        int newWidth, newHeight;   // 0: refused
    } cases[] = {{2, 300, 500, 500, 500}, {2, 800, 500, 800, 800}, {1, 300, 500, 0, 0}};
    for (const Case& k : cases) {
        frmPic* old = Picture(k.kind, Smooth(k.width, k.height), 29, 31, 60.5f, 59.5f);
        old->Source = "scan.png";
        const qsizetype before = PictureWindows().size();
        OrthorectifyPicture();
        PicDoc* copy = Copy(before);
        ASSERT_EQ(copy != nullptr, k.newWidth > 0) << k.kind;
        if (!copy)
            continue;
        ExpectKeptWithoutAsking(copy);
        EXPECT_EQ(Kept(copy).size(), QSize(k.newWidth, k.newHeight));
        EXPECT_EQ(copy->Pictype, 1);
        EXPECT_EQ(copy->Source, QStringLiteral("scan.png (Орторектифікований)"));
        // Saved as PNG, the copy (a latitude/longitude rectangle) gets a ground
        // overlay whose box is its corners widened by half a pixel.
        const QString png = testsupport::scratchDir() + "/ortho.png";
        ASSERT_TRUE(SavePicture(copy, png, true));
        const QString kml = png.left(png.size() - 3) + "kml";
        if (testsupport::haveTool("xmllint")) {
            int code = -1;
            testsupport::runProgram("xmllint", {"--noout", kml}, &code);
            EXPECT_EQ(code, 0);
        }
        const QString text = QString::fromUtf8(testsupport::readBytes(kml));
        auto edge = [&](const QString& tag) {
            const QRegularExpressionMatch m = QRegularExpression("<" + tag + ">\\s*([-0-9.]+)\\s*</" + tag + ">").match(text);
            return m.hasMatch() ? m.captured(1).toDouble() : 1e9;
        };
        const double halfLat = 0.5 / (k.newHeight - 1), halfLon = 1.0 / (k.newWidth - 1);
        EXPECT_NEAR(edge("north"), 60.5 + halfLat, 1e-4);
        EXPECT_NEAR(edge("south"), 59.5 - halfLat, 1e-4);
        EXPECT_NEAR(edge("west"), 29 - halfLon, 1e-4);
        EXPECT_NEAR(edge("east"), 31 + halfLon, 1e-4);
        old->CloseWindow(1);
    }
}

TEST_F(PictureCopies, OversizedCopiesAndAStopLeaveTheOldPicture)
{
    frmPic* old = Picture(2, Smooth(200, 100), 0, 180, 0.01f, 0);
    const QImage before = Kept(old);
    // An oversized copy is refused with its reason (a message and the status line),
    // never reported as the user's stop; only a real stop says so, without a message.
    const QString tooLarge = CopyTooLargeText();
    struct Case {
        const char* what;
        std::function<void()> run;
        QString status;
        QStringList asked;
    } cases[] = {
        {"rotate beyond 12000 pixels", [&] { RotatePicture(old, 0, 100); }, tooLarge, {tooLarge}},
        {"orthorectify beyond 32767 pixels", [&] {
             // The old picture active again (the copy before took the focus).
             MainForm->findChild<QMdiArea*>()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(old->parentWidget()));
             ASSERT_EQ(ActiveChildWindow(), old);
             OrthorectifyPicture();
         }, tooLarge, {tooLarge}},
        {"stop during the warp", [&] {
             OperationHooks.ProcessEvents = [] {
                 if (RunLevel == 10)
                     RunLevel = 0;
             };
             RotatePicture(old, 10, 1);
             OperationHooks.ProcessEvents = nullptr;
         }, QStringLiteral("Зупинено користувачем."), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClearPrompts();
        const qsizetype count = PictureWindows().size();
        k.run();
        EXPECT_EQ(StatusText, k.status);
        QStringList asked;
        for (const PromptRequest& r : AskedPrompts())
            asked << r.text;
        EXPECT_EQ(asked, k.asked);
        PicDoc* copy = Copy(count);
        if (copy)
            EXPECT_EQ(copy->dib == nullptr || Kept(copy).pixel(0, 0) == 0xFFFFFFFF, true);
        EXPECT_EQ(Kept(old), before);
        EXPECT_FALSE(KeepWithoutAsking);
    }
}

TEST_F(PictureCopies, TheEditMenuItemsMakeTheirCopies)
{
    Picture(2, Smooth(120, 90), 30, 31, 50, 49.5f);
    for (const char* item : {"mnuFitpic", "mnuOrtho", "mnuProject"}) {
        SCOPED_TRACE(item);
        QAction* action = MainForm->MenuAction(item);
        ASSERT_NE(action, nullptr);
        const qsizetype before = PictureWindows().size();
        action->trigger();
        EXPECT_EQ(PictureWindows().size(), before + 1);
        EXPECT_FALSE(StatusText.contains(QStringLiteral("Ще не зроблено")));
        EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    }
}

}  // namespace
