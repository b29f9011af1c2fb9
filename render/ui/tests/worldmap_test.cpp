// The world map window in a main window with the program's commands: reached by
// toolbar button 34, Ctrl+W, the two View items and the map properties window's
// button; one window, restored when minimised; the swap between the built-in
// picture and the user's "wmap.bmp" / "wmap.jpg"; a broken picture file.
#include "commands/ui/commands.h"
#include "geo/corners.h"
#include "geo/cursorinfo.h"
#include "network/netmodel.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/settings_vars.h"
#include "render/sourcepicture.h"
#include "render/coordgrid.h"
#include "render/keep.h"
#include "render/rings.h"
#include "render/ui/commands.h"
#include "render/worldmap.h"
#include "runtime/commandindex.h"
#include "runtime/programfolder.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/closing.h"
#include "shell/mainwindow.h"
#include "terrain/ui/mapprowindow.h"
#include "terrain/ui/services.h"
#include "testing/testsupport.h"
#include "mainwindow_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace {

class WorldMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        SetProgramFolder(dir);
        SettingsFilePath = dir + "/ovx.ini";
        ASSERT_TRUE(testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n"));
        ClearPrompts();
        RunLevel = 0;
        WmapMode = 1;
        rendertests::OpenMainWindowWithCommands();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        rendertests::CloseMainWindowWithCommands();
        TerrainWindowServices = {};
        WorldMapCursorInfoHook = nullptr;
        SettingsFilePath.clear();
        ClearPrompts();
        RunLevel = 0;
        WmapMode = 1;
    }

    static QList<frmPic*> WorldMaps()
    {
        QList<frmPic*> out;
        for (PicDoc* d : PictureWindows())
            if (d->Caption() == PictureWorldMapCaption)
                out << WindowOf(d);
        return out;
    }
    static bool SwapEnabled() { return MainForm->MenuAction("mnuSwapWmap")->isEnabled(); }
    // A 20 x 10 picture file of one colour in the program folder, with a
    // companion giving it the whole earth.
    void WritePicture(const QString& name, QRgb colour)
    {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(dir + "/" + name));
    }
    static QString NotBuilt() { return MainForm->Label2->text(); }

    QString dir;
};

TEST_F(WorldMap, TheToolbarButtonOpensTheBuiltInWorldOnce)
{
    MainForm->RunToolbarCommand(34);
    const QList<frmPic*> maps = WorldMaps();
    ASSERT_EQ(maps.size(), 1);
    frmPic* w = maps[0];
    EXPECT_EQ(w->Picture1->Width(), 721);
    EXPECT_EQ(w->Picture1->Height(), 361);
    EXPECT_EQ(w->Pictype, 1);
    EXPECT_EQ(w->filename, "Карта світу");
    EXPECT_EQ(w->Source, "Карта світу");
    const float lons[4] = {w->lon1, w->lon2, w->lon3, w->lon4}, lats[4] = {w->lat1, w->lat2, w->lat3, w->lat4};
    EXPECT_EQ(std::vector<float>(lons, lons + 4), std::vector<float>({-180, 180, 180, -180}));
    EXPECT_EQ(std::vector<float>(lats, lats + 4), std::vector<float>({90, 90, -90, -90}));
    float lon = 99, lat = 99;
    EXPECT_TRUE(PixelToLatLon(FrameOfPicture(w), 360, 180, lon, lat));
    EXPECT_FLOAT_EQ(lon, 0);
    EXPECT_FLOAT_EQ(lat, 0);
    // The built-in picture: sea at 0 N 0 E and in mid-Pacific, land in the
    // middle of Africa, of South America and of Asia.
    auto at = [w](float lonAt, float latAt) {
        float x = 0, y = 0;
        LatLonToPixel(FrameOfPicture(w), lonAt, latAt, x, y);
        const QRgb p = w->Picture1->Image.pixel(int(x), int(y));
        return qBlue(p) > qRed(p) + 40 ? 's' : 'l';
    };
    EXPECT_EQ(QString() + at(0, 0) + at(-150, 0) + at(22, 5) + at(-60, -10) + at(90, 45), "sslll");
    EXPECT_FALSE(NotBuilt().startsWith("Ще не зроблено")) << NotBuilt().toStdString();
    // Without a world picture file the swap item stays disabled.
    EXPECT_FALSE(SwapEnabled());
    // EnsureSourcePicture never takes the world map as the map picture.
    EXPECT_NE(SourcePicture.data(), static_cast<PicDoc*>(w));
}

TEST_F(WorldMap, ASecondRequestRestoresAndFocusesTheOneWindow)
{
    MainForm->RunToolbarCommand(34);
    ASSERT_EQ(WorldMaps().size(), 1);
    frmPic* w = WorldMaps()[0];
    // Another picture in front, the world map minimised.
    OpenPicture(QString(), -1, false);
    w->SetWindowState(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->WindowState(), 1);

    QTest::keyClick(MainForm->mdiArea(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(WorldMaps()[0], w);
    EXPECT_EQ(w->WindowState(), 0);
    EXPECT_EQ(MainForm->mdiArea()->activeSubWindow(), w->FrameWindow());

    MainForm->MenuAction("mnuViewWorld")->trigger();
    EXPECT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(PictureWindows().size(), 2);
}

TEST_F(WorldMap, TheMapPropertiesButtonOpensIt)
{
    frmMapPro* properties = ShowMapProperties(MainForm);
    ASSERT_NE(properties, nullptr);
    TerrainServiceCalls.clear();
    properties->Command1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(WorldMaps().size(), 1);
    EXPECT_TRUE(TerrainServiceCalls.isEmpty());
    properties->close();
}

TEST_F(WorldMap, SwappingBetweenTheBuiltInPictureAndTheFile)
{
    WritePicture("wmap.bmp", qRgb(255, 0, 0));
    MainForm->RunToolbarCommand(34);
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(WorldMaps()[0]->Picture1->Width(), 721);
    EXPECT_TRUE(SwapEnabled());

    MainForm->MenuAction("mnuSwapWmap")->trigger();
    ASSERT_EQ(WorldMaps().size(), 1);
    frmPic* file = WorldMaps()[0];
    EXPECT_EQ(WmapMode, 2);
    EXPECT_TRUE(file->filename.endsWith("wmap.bmp"));
    EXPECT_EQ(file->Picture1->Width(), 20);
    EXPECT_EQ(PictureWindows().size(), 1) << "the built-in window was closed";

    MainForm->MenuAction("mnuSwapWmap")->trigger();
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(WmapMode, 1);
    EXPECT_EQ(WorldMaps()[0]->Picture1->Width(), 721);
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_FALSE(NotBuilt().startsWith("Ще не зроблено"));
}

TEST_F(WorldMap, TheBitmapFileComesBeforeTheJpeg)
{
    WritePicture("wmap.jpg", qRgb(0, 255, 0));
    EXPECT_TRUE(WorldPictureFile().endsWith("wmap.jpg"));
    WritePicture("wmap.bmp", qRgb(255, 0, 0));
    EXPECT_TRUE(WorldPictureFile().endsWith("wmap.bmp"));
    WmapMode = 2;
    MainForm->RunToolbarCommand(34);
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_TRUE(WorldMaps()[0]->filename.endsWith("wmap.bmp"));
    EXPECT_EQ(qRed(WorldMaps()[0]->Picture1->Image.pixel(5, 5)), 255);
}

TEST_F(WorldMap, WithoutAFileTheBuiltInPictureAndModeOneAreKept)
{
    WmapMode = 2;
    MainForm->RunToolbarCommand(34);
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(WorldMaps()[0]->Picture1->Width(), 721);
    EXPECT_EQ(WmapMode, 1);
    EXPECT_FALSE(SwapEnabled());
    // A swap asked for anyway (the View item is disabled, the command is not)
    // still shows the built-in picture.
    ShowWorldMap(true);
    EXPECT_EQ(WmapMode, 1);
    ASSERT_EQ(WorldMaps().size(), 1);
    // The close writes it.
    const QList<QPair<QString, QString>> written = ClosingSettings({}, QString(), false);
    bool found = false;
    for (const auto& [key, value] : written)
        if (key == "WmapMode") {
            found = true;
            EXPECT_EQ(value, "1");
        }
    EXPECT_TRUE(found);
}

TEST_F(WorldMap, AFileThatIsNoPictureGivesTheOpenersMessage)
{
    // The picture opener refuses such a file with its message and opens no window;
    // the swap back shows the built-in picture.
    ASSERT_TRUE(testsupport::writeBytes(dir + "/wmap.bmp", "not a picture at all"));
    WmapMode = 2;
    ClearPrompts();
    MainForm->RunToolbarCommand(34);
    EXPECT_TRUE(WorldMaps().isEmpty());
    bool told = false;
    for (const auto& p : AskedPrompts())
        told = told || p.text.contains(QStringLiteral("wmap.bmp"));
    EXPECT_TRUE(told);
    EXPECT_TRUE(SwapEnabled());
    MainForm->MenuAction("mnuSwapWmap")->trigger();
    ASSERT_EQ(WorldMaps().size(), 1);
    EXPECT_EQ(WorldMaps()[0]->Picture1->Width(), 721);
}

TEST_F(WorldMap, RingsAndTheGridAreDrawnOnIt)
{
    // The world map is an elevation map picture to the overlays: rings of 1000 km
    // around the cursor and the ten-degree grid with its labels.
    MainForm->RunToolbarCommand(34);
    ASSERT_EQ(WorldMaps().size(), 1);
    frmPic* w = WorldMaps()[0];
    w->SetWindowState(2);
    InitNetData(1, 1, 1);
    CurrentUnit = 0;
    CursorPosition.lon = 30.5f;
    CursorPosition.lat = 50.45f;
    const PictureFrame frame = FrameOfPicture(w);
    auto pixel = [&](float lon, float lat) {
        float x = 0, y = 0;
        LatLonToPixel(frame, lon, lat, x, y);
        return w->Picture1->Image.pixel(int(x), int(y)) & 0xFFFFFF;
    };
    KeepWithoutAsking = true;
    DrawCoordinateGrid(w, 0, 0x000000, GridOptions::Labels);
    EXPECT_EQ(pixel(-155, 20), 0u) << "the parallel of 20 N";
    EXPECT_EQ(pixel(-50, -45), 0u) << "the meridian of 50 W";
    KeepWithoutAsking = true;
    DrawRings(w, 2, 1000, RingFlags::Rings | RingFlags::Radials | RingFlags::Labels, 0x0000FF, 3000);
    float lat = 0, lon = 0;
    ASSERT_TRUE(DestinationPoint(50.45, 30.5, 2000, 210, lat, lon));
    float x = 0, y = 0;
    LatLonToPixel(frame, lon, lat, x, y);
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            red += (w->Picture1->Image.pixel(int(x) + dx, int(y) + dy) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_GT(red, 0) << "the ring of 2000 km";
    EXPECT_TRUE(AskedPrompts().isEmpty());
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {
        QCoreApplication::processEvents();
        MainForm->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/worldmap-rings-grid.png");
        w->Picture1->Image.save(qEnvironmentVariable("OVX_SHOT_DIR") + "/worldmap-rings-grid-picture.png");
    }
}

}  // namespace
