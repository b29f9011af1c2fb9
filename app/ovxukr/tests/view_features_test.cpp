// The 3-D and full-screen views as the program binds them: the main program's
// Bind… functions, the start offscreen, then the view as the user reaches it.
#include "app/ovxukr/tests/program_run.h"
#include "app/ovxukr/tests/small_map.h"

#include "geo/cursorinfo.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/keys.h"
#include "picture/ui/fullwindow.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/rings.h"
#include "shell/mainwindow.h"
#include "radio/ui/animate_window.h"
#include "render/stereo.h"
#include "render/ui/picpro_dialog.h"
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>

namespace {

class ViewFeatures : public ProgramRun {
protected:
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        ElevationGrid.Redim(1, 1);
        ProgramRun::TearDown();
    }
    // A 80 x 60 cell map with its map picture, SourcePicture.
    PicDoc* MapWithPicture()
    {
        return SmallMapWithPicture();
    }
};

// A new project gives the 3-D view its defaults through the program's binding.
TEST_F(ViewFeatures, NewProjectResetsTheView)
{
    View3D.HorizontalAngle = 123;
    View3D.RelativeDistance = 2999;
    View3D.PictureWidth = 201;
    NewProject(true);
    EXPECT_EQ(View3D.HorizontalAngle, 10);
    EXPECT_EQ(View3D.RelativeDistance, 850);
    EXPECT_EQ(View3D.PictureWidth, DefaultMapWidth());
    EXPECT_EQ(View3D.TargetX, float(DefaultMapWidth()) / 2);
}

// The nets and the cursor are placed on a drawn 3-D picture through the
// projection the program binds.
TEST_F(ViewFeatures, MastsAndTheCursorAreProjectedOntoA3DPicture)
{
    MapWithPicture();
    View3D.DrawIntoNewPicture = true;
    Set3DView(false);
    View3D.ReliefExaggeration = 5;
    View3D.PictureWidth = 400;
    View3D.PictureHeight = 300;
    View3D.TargetX = 200;
    View3D.TargetY = 150;
    Draw3DPicture();
    PicDoc* pic = PictureWindows().last();
    ASSERT_EQ(pic->Pictype, 3);

    InitNetData(1, 1, 1);
    Nets(1).Topology = 256;
    NetMember(1, 1) = 0x81;
    Units(1).flags = 1;
    Units(1).name = "Вежа";
    Units(1).lon = MapRecord.lon;
    Units(1).lat = MapRecord.lat;
    Units(1).elevation = 150;
    float gx = 0, gy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(ProjectTo3DPicture(pic, Units(1).lon, Units(1).lat, 150, gx, gy));
    ASSERT_TRUE(ProjectTo3DPicture(pic, Units(1).lon, Units(1).lat, 2000, tx, ty));
    ASSERT_LT(ty, gy - 20) << "the mast's top lies above its foot";
    const QRgb before = pic->Picture1->Image.pixel(int(gx), int((gy + ty) / 2));
    DrawNetworks(0);
    const QRgb after = pic->Picture1->Image.pixel(int(gx), int((gy + ty) / 2));
    EXPECT_NE(after, before) << "the mast is drawn";

    ShowCursorInfo(MapRecord.lon, MapRecord.lat, false);
    EXPECT_TRUE(pic->Line1.Visible);
    float cx = 0, cy = 0;
    ASSERT_TRUE(ProjectTo3DPicture(pic, MapRecord.lon, MapRecord.lat, CursorPosition.elevation, cx, cy));
    EXPECT_EQ(pic->Line1.X1, cx);
    EXPECT_EQ(pic->Line1.Y2, cy);
}

// "Стерео" of the drawing properties dialog draws the stereo picture, and the
// picture keys move its cursor's depth.
TEST_F(ViewFeatures, StereoFromTheDrawingPropertiesAndItsCursorKeys)
{
    // The stereo view draws through the engine's anaglyph: the program's own
    // engine (without it the view is refused and no window is made).
    struct ProgramEngine {
        QString before = EngineFolder;
        ProgramEngine() { EngineFolder = QStringLiteral(OVX_PROGRAM_DIR), EngineUnload(); }
        ~ProgramEngine() { EngineFolder = before, EngineUnload(); }
    } engine;
    PicDoc* map = MapWithPicture();
    MapRecord.minx = 100;
    MapRecord.maxx = 300;
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        if (auto* d = qobject_cast<frmPicPro*>(w))
            d->Command6_Click();
    };
    const int before = int(PictureWindows().size());
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNewPic_Click")));
    EXPECT_EQ(shown, QStringList({"frmPicPro"}));
    ASSERT_EQ(int(PictureWindows().size()), before + 1);
    PicDoc* stereo = PictureWindows().last();
    EXPECT_TRUE(IsStereoPicture(stereo));
    EXPECT_EQ(stereo->lon1, map->lon1);
    EXPECT_TRUE(stereo->dib) << "drawn to its end and kept";
    EXPECT_EQ(RunLevel, 0);

    StereoCursor = {};
    for (int k = 0; k < 40; ++k)
        PictureKeyDown(stereo, vk::Add, 0);
    EXPECT_EQ(StereoCursor.d, 30);
    for (int k = 0; k < 50; ++k)
        PictureKeyDown(stereo, vk::Subtract, 0);
    EXPECT_EQ(StereoCursor.d, -10);
    EXPECT_TRUE(stereo->Shape1[0].Visible);
    PictureKeyDown(map, vk::Add, 0);
    EXPECT_FALSE(map->Shape1[0].Visible);
    EXPECT_EQ(StereoCursor.d, -10);
}

// "Політ" opens the animation window and plays the frames folder; without
// frames it pauses on frame 1, and a key ends the playback.
TEST_F(ViewFeatures, FlightCommandPlaysTheFramesInTheAnimationWindow)
{
    int pausedPasses = 0;
    OperationHooks.ProcessEvents = [&] {
        frmAnimate* w = LoadedWindowAs<frmAnimate>(QStringLiteral("frmAnimate"));
        if (RunLevel == 2 && w && ++pausedPasses == 3) {
            EXPECT_EQ(w->HScroll1->maximum(), 1);
            EXPECT_EQ(w->Command1->text(), "Грати");
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &key);
        }
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuViewFlight_Click")));
    EXPECT_GE(pausedPasses, 3);
    EXPECT_EQ(RunLevel, 0);
    frmAnimate* w = LoadedWindowAs<frmAnimate>(QStringLiteral("frmAnimate"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Анімація");
}

// ---- the full-screen view ----------------------------------------------------------

int PixelsOf(const PictureBox& box, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < box.Image.height(); ++y)
        for (int x = 0; x < box.Image.width(); ++x)
            n += (box.Image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

void ActivateWindow(PicDoc* doc)
{
    if (auto* s = qobject_cast<QMdiSubWindow*>(WindowOf(doc)->FrameWindow()))
        MainForm->mdiArea()->setActiveSubWindow(s);
    QCoreApplication::processEvents();
}

// "Повний екран" copies the picture as it is on screen, range rings that were not
// kept included; later drawing on the picture window does not reach the copy.
TEST_F(ViewFeatures, FullScreenCopiesThePictureWithItsTemporaryDrawing)
{
    PicDoc* w = MapWithPicture();
    ActivateWindow(w);
    CurrentUnit = 0;
    CursorPosition.lon = 24;
    CursorPosition.lat = 49;
    PromptAnswer temporary;
    temporary.accepted = true;
    temporary.value = 2;   // leave it as a temporary drawing
    QueuePromptAnswer(temporary);
    DrawRings(w, 2, 1, RingFlags::Rings, 0x0000FF, 0);
    ASSERT_GT(PixelsOf(*w->Picture1, qRgb(255, 0, 0)), 50) << "the rings are on screen";
    ASSERT_EQ(QImage(DibToImage(w->dib)).pixel(40, 10) & 0xFFFFFF, qRgb(40, 160, 40) & 0xFFFFFF);

    w->inFocus = true;
    MainForm->RunToolbarCommand(41);
    QCoreApplication::processEvents();
    auto* full = LoadedWindowAs<frmFull>(QStringLiteral("frmFull"));
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    EXPECT_EQ(full->Picture1->Width(), 81);
    EXPECT_EQ(full->Picture1->Height(), 61);
    const int rings = PixelsOf(*full->Picture1, qRgb(255, 0, 0));
    EXPECT_EQ(rings, PixelsOf(*w->Picture1, qRgb(255, 0, 0)));
    EXPECT_FALSE(w->inFocus);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    w->Picture1->Line(0, 30, 80, 30, 0xFF0000);   // blue, after the view opened
    EXPECT_GT(PixelsOf(*w->Picture1, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(PixelsOf(*full->Picture1, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(PixelsOf(*full->Picture1, qRgb(255, 0, 0)), rings);

    // Activation centres the picture on the screen.
    const QSize screen = full->ScreenSize();
    full->Picture1->Move(0, 0);
    full->Form_Activate();
    EXPECT_EQ(full->Picture1->Left, int(std::nearbyint((screen.width() - 81) / 2.0)));
    EXPECT_EQ(full->Picture1->Top, int(std::nearbyint((screen.height() - 61) / 2.0)));
    full->close();
}

// The main window's title names the maximized picture; showing it full screen and
// leaving the view by Esc or a double click keeps that name in the title.
TEST_F(ViewFeatures, TheTitleKeepsTheMaximizedPicturesNameAfterFullScreen)
{
    PicDoc* w = MapWithPicture();
    auto* pic = dynamic_cast<frmPic*>(w);
    ASSERT_NE(pic, nullptr);
    const QString name = QStringLiteral("Карта.bmp");
    pic->SetCaption(name);
    ActivateWindow(w);
    w->SetWindowState(2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(MainForm->windowTitle().endsWith(QStringLiteral(" - ") + name)) << MainForm->windowTitle().toStdString();
    const QString title = MainForm->windowTitle();
    for (const bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "double click");
        ActivateWindow(w);
        MainForm->RunToolbarCommand(41);
        QCoreApplication::processEvents();
        auto* full = LoadedWindowAs<frmFull>(QStringLiteral("frmFull"));
        ASSERT_NE(full, nullptr);
        if (byEsc)
            full->Form_KeyDown(27, 0, false);   // Esc
        else
            full->Picture1_DblClick();
        QCoreApplication::processEvents();
        ActivateWindow(w);
        EXPECT_EQ(MainForm->windowTitle(), title);
    }
}

// A maximized picture saved under a new name: the title names it by its new name.
TEST_F(ViewFeatures, TheTitleKeepsTheMaximizedPicturesNameThroughASaveUnderANewName)
{
    PicDoc* w = MapWithPicture();
    w->SetCaption(QStringLiteral("Карта.bmp"));
    ActivateWindow(w);
    w->SetWindowState(2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(MainForm->windowTitle().endsWith(QStringLiteral(" - Карта.bmp")))
        << MainForm->windowTitle().toStdString();
    const QString dir = testsupport::scratchDir();
    ClearPrompts();
    QueuePromptText(dir + QStringLiteral("/Нова назва.png"));
    QueuePromptButton(MsgAnswer::No);   // png not made the default type, should it be asked
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileSavePic_Click")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/Нова назва.png")));
    EXPECT_TRUE(w->Caption().endsWith(QStringLiteral("Нова назва.png"))) << w->Caption().toStdString();
    EXPECT_TRUE(MainForm->windowTitle().endsWith(QStringLiteral(" - ") + w->Caption()))
        << MainForm->windowTitle().toStdString();
    // The recent projects shown again (a project loaded or named, as at the start
    // with a picture restored maximized): the picture stays named.
    ShowRecentList();
    EXPECT_TRUE(MainForm->windowTitle().endsWith(QStringLiteral(" - ") + w->Caption()))
        << MainForm->windowTitle().toStdString();
    ClearPrompts();
}

TEST_F(ViewFeatures, FullScreenWithoutAPictureAndOnTheWorldMap)
{
    MainForm->RunToolbarCommand(41);
    EXPECT_EQ(LoadedWindowOf(QStringLiteral("frmFull")), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    MainForm->RunToolbarCommand(34);   // the world map, active
    QCoreApplication::processEvents();
    PicDoc* world = nullptr;
    for (PicDoc* p : PictureWindows())
        if (p->Caption() == "Карта світу")
            world = p;
    ASSERT_NE(world, nullptr);
    MainForm->RunToolbarCommand(41);
    auto* full = LoadedWindowAs<frmFull>(QStringLiteral("frmFull"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Picture1->Width(), world->Picture1->Width());
    EXPECT_EQ(full->Picture1->Image, world->Picture1->Image);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    full->close();
}

}  // namespace

