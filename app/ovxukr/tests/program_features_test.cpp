// Features that hang on the program's own binding, run through it: the main program's
// Bind… functions, the start offscreen, then the feature as the user reaches it.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "editors/units/ui/frmunit.h"
#include "editors/units/ui/unitwindows.h"
#include "geo/coordentry.h"
#include "geo/cursorinfo.h"
#include "geo/ui/frmdms.h"
#include "network/netmodel.h"
#include "network/ui/newnetwindow.h"
#include "network/ui/netwindows.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "terrain/ui/services.h"
#include "runtime/commandindex.h"
#include "runtime/settings.h"
#include "terrain/mapmodel.h"
#include "tools/ui/picturetooldialogs.h"
#include "runtime/mainwindowport.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

namespace {

class ProgramFeatures : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
    }
    void TearDown() override
    {
        UnitWindowOpenedHook = nullptr;
        NetWindowOpenedHook = nullptr;
        ShellRun::TearDown();
    }
};

// The unit window's "Помістити станцію у позицію курсору" puts the station where
// the cursor read-out last was, and "Курсор на станцію" moves the cursor to it.
TEST_F(ProgramFeatures, UnitWindowPlacesTheStationAtTheCursorAndTheCursorAtTheStation)
{
    InitNetData(1, 3, 1);
    CurrentUnit = 2;
    Units(2).lon = 10, Units(2).lat = 20;
    ShowCursorInfo(30.25f, 49.75f, false);
    UnitWindowOpenedHook = [](frmUnit* w) {
        w->Command5->click();   // the station to the cursor
        w->Command2->click();   // OK
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
    EXPECT_FLOAT_EQ(Units(2).lon, 30.25f);
    EXPECT_FLOAT_EQ(Units(2).lat, 49.75f);

    ShowCursorInfo(1, 2, false);
    UnitWindowOpenedHook = [](frmUnit* w) {
        w->Command6->click();   // the cursor to the station
        w->Command2->click();   // OK
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
    EXPECT_FLOAT_EQ(CursorPosition.lon, 30.25f);
    EXPECT_FLOAT_EQ(CursorPosition.lat, 49.75f);
}

// "Ввести координати" of the unit window asks in the coordinate entry window and
// moves the station to what was entered there.
TEST_F(ProgramFeatures, UnitWindowTakesThePositionFromTheCoordinateEntry)
{
    InitNetData(1, 3, 1);
    CurrentUnit = 1;
    Units(1).lon = 30, Units(1).lat = 50;
    UnitWindowOpenedHook = [](frmUnit* w) {
        QTimer::singleShot(0, [] {
            auto* dms = qobject_cast<frmDMS*>(QApplication::activeModalWidget());
            ASSERT_NE(dms, nullptr);
            EXPECT_FLOAT_EQ(dms->lon, 30.0f);   // it starts from the station
            dms->lon = 24.5f;
            dms->lat = 48.25f;
            dms->Command3->click();   // "Гаразд"
        });
        w->Command4->click();
        w->Command2->click();   // OK
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileUnit_Click")));
    EXPECT_FLOAT_EQ(Units(1).lon, 24.5f);
    EXPECT_FLOAT_EQ(Units(1).lat, 48.25f);
    EXPECT_EQ(RunLevel, 0);
}

// The link profile marks the link with its arrow on a picture window of the map.
TEST_F(ProgramFeatures, LinkProfileDrawsTheLinkArrowOnPictureWindows)
{
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    Units(1).flags = Units(2).flags = 1;
    PicDoc* w = NewPictureDoc();
    ASSERT_NE(w, nullptr);
    w->Pictype = 1;
    w->lon1 = w->lon4 = MapCorners.lon1;
    w->lon2 = w->lon3 = MapCorners.lon2;
    w->lat1 = w->lat2 = MapCorners.lat2;
    w->lat3 = w->lat4 = MapCorners.lat3;
    w->Picture1->Resize(100, 100);
    w->Picture1->Cls();
    w->Picture1->Picture = w->Picture1->Image.copy();
    w->WithFreeImage = true;
    w->dib = ImageToDib(w->Picture1->Image);
    ASSERT_FALSE(w->Line4[0].Visible);

    PictureBox plot;
    plot.Resize(400, 200);
    ASSERT_GT(ComputeLinkProfile(plot, 1, 2, 0), 0);
    EXPECT_TRUE(w->Line4[0].Visible);
    EXPECT_TRUE(w->Line4[1].Visible);
}

// Long operation 20 runs over the units: its total is their count.
TEST_F(ProgramFeatures, OperationTwentyCountsTheUnits)
{
    InitNetData(2, 37, 3);
    {
        OperationScope op(OperationCode::NetworkLinks);
        EXPECT_EQ(OperationProgress.ProgressTotal, 37.0f);
    }
    EXPECT_EQ(RunLevel, 0);
}

// "Нові мережі": the question, then the new network dialog, whose counts make the
// new tables, then the fresh project.
TEST_F(ProgramFeatures, NewNetworksShowsTheNewNetworkDialog)
{
    QStringList shown;
    NetWindowOpenedHook = [&shown](QDialog* d) {
        shown << d->objectName();
        if (auto* n = qobject_cast<frmNewNet*>(d)) {
            n->Text[1]->setText(QStringLiteral("40"));
            n->Command1->click();
        }
    };
    NetModified = false;
    MapModified = false;
    QueuePromptButton(MsgAnswer::Yes);
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewNet_Click")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmNewNet")});
    EXPECT_EQ(Units.Upper(), 40);
    EXPECT_FALSE(NetModified);
    const auto* status = MainPortWidget()->findChild<QLabel*>(QStringLiteral("Label2"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text().contains(QStringLiteral("Ще не зроблено")));
}

}  // namespace

namespace {

// A red picture window, active in the main window.
frmPic* RedPictureWindow()
{
    frmPic* w = WindowOf(OpenPicture(QString(), -1, true));
    if (!w)
        return nullptr;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    FreeDib(w->dib);
    w->dib = ImageToDib(red);
    w->PicCls();
    w->Mapmode = 2;
    if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
        MainForm->mdiArea()->setActiveSubWindow(s);
    QCoreApplication::processEvents();
    return w;
}

QRgb BitmapPixel(PicDoc* w)
{
    return DibToImage(w->dib).pixel(5, 5) | 0xFF000000u;
}

}  // namespace

// "У сірих відтінках" from the toolbar and from the menu turns the active
// picture grey; the map properties window's grey option reaches the same.
TEST_F(ProgramFeatures, GreyLevelsFromTheToolbarTheMenuAndTheMapProperties)
{
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"toolbar 27", [] { MainForm->RunToolbarCommand(27); }},
        {"mnuGrey", [] { MainForm->MenuAction(QStringLiteral("mnuGrey"))->trigger(); }},
        {"map properties", [] { TerrainWindowServices.greyscalePicture(); }},
    };
    for (const auto& [name, run] : ways) {
        frmPic* w = RedPictureWindow();
        ASSERT_NE(w, nullptr);
        SourcePicture = w;
        KeepChoice = 0;
        PromptAnswer keep;
        keep.accepted = true;
        keep.value = 0;
        QueuePromptAnswer(keep);
        run();
        EXPECT_FALSE(MainForm->Label2->text().contains(QStringLiteral("Ще не зроблено"))) << name;
        EXPECT_EQ(BitmapPixel(w), qRgb(85, 85, 85)) << name;
        EXPECT_EQ(w->Mapmode, 0) << name;
        w->CloseWindow(1);
    }
}

// "Заливка" through the program's binding: the flood dialog's Draw floods the
// map picture from the cursor.
TEST_F(ProgramFeatures, TheFloodDialogFloodsTheMapPicture)
{
    MapRecord = {};
    MapRecord.lon = 30.5f, MapRecord.lat = 50.5f, MapRecord.size = 10;
    ElevationGrid.Redim(40, 30);
    ElevationGrid.Fill(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ElevationGrid(x, y) = 5;   // a basin in the south-west corner
    MapFileName = "Relief.map";
    ComputeMapCorners(MapRecord);
    frmPic* w = RedPictureWindow();
    ASSERT_NE(w, nullptr);
    w->Pictype = 1;
    w->Source = MapFileName;
    w->lon1 = w->lon4 = MapCorners.lon1;
    w->lon2 = w->lon3 = MapCorners.lon3;
    w->lat1 = w->lat2 = MapCorners.lat1;
    w->lat3 = w->lat4 = MapCorners.lat3;
    CursorPosition.x = 2;
    CursorPosition.y = 2;
    SaveIniSetting("FloodHeight", "0");
    SaveIniSetting("FloodMod", "0");
    SaveIniSetting("FloodCol", "16711680");
    KeepChoice = 0;
    PromptAnswer keep;
    keep.accepted = true;
    keep.value = 0;
    QueuePromptAnswer(keep);
    QStringList shown;
    WindowShownHook = [&shown](const QString& name, QObject* window, WindowShow) {
        shown << name;
        if (auto* d = qobject_cast<frmFlood*>(window))
            d->Command2->click();
    };
    MainForm->MenuAction(QStringLiteral("mnuFlood"))->trigger();
    WindowShownHook = nullptr;
    EXPECT_EQ(shown, QStringList{"frmFlood"});
    const QImage after = DibToImage(w->dib);
    EXPECT_EQ(after.pixel(2, 29 - 2) | 0xFF000000u, qRgb(0, 0, 255)) << "the basin is blue";
    EXPECT_EQ(after.pixel(30, 5) | 0xFF000000u, qRgb(255, 0, 0)) << "the high ground stays red";
    w->CloseWindow(1);
    ElevationGrid.Redim(1, 1);
    MapFileName.clear();
}
