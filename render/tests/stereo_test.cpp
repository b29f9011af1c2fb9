// The stereo view: what the engine's anaglyph export receives (a recording
// engine), the new stereo picture, a stop, the picture the real engine draws,
// and the stereo cursor's markers.
#include "render_fixture.h"

#include "render/sourcepicture.h"
#include "render/stereo.h"
#include "runtime/commandindex.h"

#include <QFile>

namespace {

// Drives the stereo drawing and its cursor on a small 41 by 31 relief and checks what reaches the
// engine, the windows and the status line. A test picks an engine folder before it draws, opens a
// map picture when one is wanted, and then looks at the newest picture window. With the recording
// engine the arguments come back as text through a log file. Grid, map record, engine folder and
// stereo cursor are globals, so setup fills them anew and teardown shrinks the grid and drops the
// engine.
class StereoTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        log = testsupport::scratchDir() + "/3d.log";
        // The recording engine looks this variable up at each call, so it must be set before a
        // drawing starts.
        qputenv("OVX_RECORD3D_FILE", QFile::encodeName(log));
        ElevationGrid.Redim(41, 31);
        for (int y = 0; y <= 30; ++y)
            for (int x = 0; x <= 40; ++x)
                ElevationGrid(x, y) = std::int16_t(100 + 10 * x);
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = 5;
        ComputeMapCorners(MapRecord);
        StereoCursor = {};
    }
    void TearDown() override
    {
        qunsetenv("OVX_RECORD3D_FILE");
        UseEngine(QString());
        RenderTest::TearDown();
        ElevationGrid.Redim(1, 1);
        SourcePicture = nullptr;
    }
    static void UseEngine(const QString& folder)
    {
        EngineFolder = folder;
        // Tests in one process switch between engines, so the one loaded from the earlier folder
        // must go.
        EngineUnload();
    }
    frmPic* MapPicture()
    {
        frmPic* w = MapWindow(41, 31, MapCorners.lon1, MapCorners.lon3, MapCorners.lat3, MapCorners.lat1);
        QImage image(41, 31, QImage::Format_RGB32);
        // Green rises down to 8 * 30 = 240, so a result without green cannot be a plain copy of
        // this picture.
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 41; ++x)
                image.setPixel(x, y, qRgb(6 * x, 8 * y, 100));
        // The window holds its bitmap by a bare pointer: the old one is freed before the new one
        // replaces it.
        FreeDib(w->dib);
        w->dib = ImageToDib(image);
        w->PicCls();
        w->Source = "Relief.map";
        return w;
    }
    // A log that does not exist reads as an empty list, which is how a test sees that the engine
    // was not called.
    QStringList Logged()
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString log;
};

TEST_F(StereoTest, TheEngineGetsTheReliefScaleAndANewPictureTakesTheSource)
{
    UseEngine(OVX_RECORD_ENGINE_DIR);
    struct Case {
        float minx, maxx;
        const char* scaleAndBase;
    };
    // The scale is 10 over the size of the range: 10 / 500 = 0.02, which a float prints as
    // 0.0199999996. The half-unit range gives 10, not 20, as if it were 1 wide. A reversed range
    // keeps a positive scale, and the base is minx, here 600.
    const Case cases[] = {{100, 600, "0.0199999996 100"}, {10, 10.5f, "10 10"}, {600, 100, "0.0199999996 600"}};
    for (const Case& c : cases) {
        // The recorder appends, so without this the lines of earlier cases would be compared too.
        QFile::remove(log);
        frmPic* map = MapPicture();
        MapRecord.minx = c.minx;
        MapRecord.maxx = c.maxx;
        const int before = int(PictureWindows().size());
        DrawStereoView();
        ASSERT_EQ(int(PictureWindows().size()), before + 1) << c.minx;
        PicDoc* pic = PictureWindows().last();
        // The number pairs are the grid, the source surface and the target surface; the recorder
        // prints -1 for a null surface.
        EXPECT_EQ(Logged(), QStringList({QStringLiteral("top3d 41 31 41 31 41 31 ") + c.scaleAndBase})) << c.minx;
        EXPECT_EQ(pic->Pictype, 1);
        EXPECT_EQ(pic->Source, "Stereo - Стереоскопічний вигляд (червоний і синій)");
        EXPECT_EQ(pic->lon1, map->lon1);
        EXPECT_EQ(pic->lat3, map->lat3);
        EXPECT_EQ(pic->Picture1->Width(), 41);
        EXPECT_EQ(pic->Picture1->Height(), 31);
        EXPECT_EQ(SourcePicture.data(), pic);
        ASSERT_TRUE(pic->dib) << "committed";
        // The recorder sets all four bytes of a pixel to 0x80; the mask leaves out the top one.
        EXPECT_EQ(QRgb(pic->Picture1->Image.pixel(5, 5)) & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(StatusText, "Завершено.");
    }
}

TEST_F(StereoTest, TheRealEngineDrawsRedAndBlueAndAStopKeepsNothing)
{
    UseEngine(OVX_ENGINE_DIR);
    MapPicture();
    // The range matches the grid's own heights, 100 to 100 + 10 * 40 = 500.
    MapRecord.minx = 100;
    MapRecord.maxx = 500;
    DrawStereoView();
    PicDoc* pic = PictureWindows().last();
    ASSERT_TRUE(pic->dib);
    const QImage& img = pic->Picture1->Image;
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            ASSERT_EQ(qGreen(img.pixel(x, y)), 0) << x << " " << y;
            coloured += qRed(img.pixel(x, y)) > 0;
        }
    EXPECT_GT(coloured, 41 * 31 / 2);

    // A stop asked as the drawing begins: the rows done stay on screen, uncommitted.
    MapPicture();
    // Setting RunLevel to 0 is the stop; waiting for 12 keeps it from coming before the drawing
    // runs.
    OperationHooks.ProcessEvents = [] {
        if (RunLevel == 12)
            RunLevel = 0;
    };
    DrawStereoView();
    OperationHooks.ProcessEvents = nullptr;
    PicDoc* stopped = PictureWindows().last();
    EXPECT_NE(stopped, pic);
    EXPECT_EQ(stopped->dib, nullptr);
    EXPECT_EQ(StatusText, "Зупинено користувачем.");
}

// Without the engine no empty window is left: the map picture stays the
// current one, and the status line says why.
TEST_F(StereoTest, WithoutTheEngineNoWindowAndTheReason)
{
    UseEngine(QStringLiteral("/nonexistent-engine-folder"));
    frmPic* map = MapPicture();
    SourcePicture = map;
    DrawStereoView();
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(SourcePicture, map);
    EXPECT_EQ(StatusText, StereoNotDrawnText());
}

TEST_F(StereoTest, WithoutAMapPictureAndTheUserDecliningNothingIsDrawn)
{
    UseEngine(OVX_RECORD_ENGINE_DIR);
    // The answer is queued first because the drawing asks its question before it returns.
    QueuePromptButton(MsgAnswer::No);
    DrawStereoView();
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(StereoTest, TheCursorMarksSitByTheDepth)
{
    frmPic* stereo = MapPicture();
    // Capitals here show that the case of the title does not matter.
    stereo->Source = "STEREO - x";
    struct Case {
        float d;
        double red, cyan;   // left edges relative to the cursor x
    };
    // A 9-pixel mark centred on the cursor starts 4 pixels left of it; half the depth moves red
    // right and cyan left, halves rounding up. Depth 3 at x 100 gives 97.5, so 98 for red, and
    // 94.5, so 95 for cyan.
    const Case cases[] = {{3, -2, -5}, {0, -4, -4}, {-3, -5, -2}, {30, 11, -19}, {-10, -9, 1}};
    for (const Case& c : cases) {
        StereoCursor.d = c.d;
        ShowStereoCursor(stereo, 100, 60, 0, false);
        EXPECT_EQ(stereo->Shape1[0].Left, 100 + c.red) << c.d;
        EXPECT_EQ(stereo->Shape1[1].Left, 100 + c.cyan) << c.d;
        EXPECT_EQ(stereo->Shape1[2].Left, 100 + c.red - 1) << c.d;
        EXPECT_EQ(stereo->Shape1[3].Left, 100 + c.cyan - 1) << c.d;
        EXPECT_EQ(stereo->Shape1[0].Top, 56);
        EXPECT_EQ(stereo->Shape1[2].Top, 55);
        for (const OverlayShape& s : stereo->Shape1)
            EXPECT_TRUE(s.Visible);
    }
    // The marks' look: red and cyan 9-pixel squares in 11-pixel squares of the other colour.
    EXPECT_EQ(stereo->Shape1[0].BorderColor, 0x0000FFu);
    EXPECT_EQ(stereo->Shape1[1].BorderColor, 0xFFFF00u);
    EXPECT_EQ(stereo->Shape1[2].Width, 11);
    EXPECT_EQ(stereo->Shape1[1].Height, 9);
    // Relative moves add up; the depth stays within -10 .. 30.
    StereoCursor = {};
    ShowStereoCursor(stereo, 10, 20, 0, false);
    // The depth would be 0 + 50 and is held at 30, while x and y become 10 + 5 and 20 - 2.
    ShowStereoCursor(stereo, 5, -2, 50, true);
    EXPECT_EQ(StereoCursor.x, 15);
    EXPECT_EQ(StereoCursor.y, 18);
    EXPECT_EQ(StereoCursor.d, 30);
    // Any other picture hides its marks.
    frmPic* plain = MapPicture();
    // Shown beforehand, so that the check below proves the call hid it.
    plain->Shape1[0].Visible = true;
    ShowStereoCursor(plain, 10, 10, 1, true);
    for (const OverlayShape& s : plain->Shape1)
        EXPECT_FALSE(s.Visible);
    EXPECT_EQ(StereoCursor.d, 30);
}

}  // namespace
