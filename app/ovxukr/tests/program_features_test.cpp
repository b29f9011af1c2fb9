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
#include "runtime/mainwindowport.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "coverage/plots/coveragestate.h"
#include "coverage/plots/ui/frminterference.h"
#include "coverage/plots/ui/frmvisual.h"
#include "coverage/studies/ui/frmhaat.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"
#include "platform/promptsink.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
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
        WindowShownHook = nullptr;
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

// Tools > "Радіопокриття" > "Інтерференція" (button 45) opens the interference
// dialog over a map picture, and "Візуальне покриття" (F11, button 49) the visual
// coverage dialog, whose Draw plots around the cursor on the map's picture.
TEST_F(ProgramFeatures, InterferenceAndVisualCoverageFromTheMenu)
{
    InitNetData(1, 3, 1);
    ElevationGrid.Redim(64, 64);
    ElevationGrid.Fill(100);
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 6.3f;
    MapRecord.Mapmode = 6;   // a white picture of the map
    ComputeMapCorners(MapRecord);
    CurrentUnit = 0;   // the observer is the cursor, in the map's middle
    CursorPosition.lon = 30;
    CursorPosition.lat = 50;
    CursorPosition.elevation = 100;
    AztMin = 0, AztMax = 360, AztInc = 5;
    DMin = 0.001f, DMax = 2;
    AreaStyle = 3;
    VisualColor = 0x00FF00;

    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        if (auto* v = qobject_cast<frmVisual*>(window)) {
            EXPECT_EQ(v->Combo1->currentText(), QStringLiteral("Курсор"));
            v->Apply->click();
        } else if (auto* d = qobject_cast<QDialog*>(window)) {
            EXPECT_NE(qobject_cast<frmInterference*>(window), nullptr);
            d->close();
        }
    };
    // No picture yet: the visual coverage offers to draw the map's picture.
    QueuePromptButton(MsgAnswer::Yes);
    MainForm->RunToolbarCommand(49);
    ASSERT_EQ(shown, QStringList{QStringLiteral("frmVisual")});
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    ASSERT_TRUE(SourcePicture);
    const QImage image = SourcePicture->Picture1->Image;
    EXPECT_EQ(image.pixel(image.width() / 2 + 5, image.height() / 2) & 0xFFFFFF, 0x00FF00u);

    // The map picture is active: the interference dialog opens from the menu and
    // from its button.
    MainForm->MenuAction(QStringLiteral("mnuCov2"))->trigger();
    MainForm->RunToolbarCommand(45);
    EXPECT_EQ(shown, QStringList({QStringLiteral("frmVisual"), QStringLiteral("frmInterference"),
                                  QStringLiteral("frmInterference")}));
}

// "HAAT" (button 52) opens the HAAT dialog; Generate writes "Haat.txt" in the
// program folder and opens it with the desktop's handler.
TEST_F(ProgramFeatures, HaatReportFromTheToolbar)
{
    InitNetData(1, 2, 1);
    ElevationGrid.Redim(64, 64);
    ElevationGrid.Fill(100);
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 63;
    ComputeMapCorners(MapRecord);
    Units(2).lon = 30;
    Units(2).lat = 50;
    Units(2).elevation = 100;
    CurrentUnit = 2;
    const QString folder = testsupport::scratchDir() + "/haat";
    QDir().mkpath(folder);
    SetProgramFolder(folder);
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    SetLocalDateTimeSource([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* d = qobject_cast<frmHaat*>(window);
        ASSERT_NE(d, nullptr);
        d->Command1->click();
    };
    MainForm->RunToolbarCommand(52);
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmHaat")});
    const QByteArray text = testsupport::readBytes(folder + "/Haat.txt");
    EXPECT_TRUE(text.contains("03:04:05, 01-02-2026"));
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_EQ(RecordedLaunches()[0].target, folder + "/Haat.txt");
    SetLaunchRecording(false);
    SetLocalDateTimeSource({});
}

}  // namespace
