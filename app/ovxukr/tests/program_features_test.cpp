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
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "radio/linkwindow.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/frmlink.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"
#include "runtime/mainwindowport.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

// The link window's Edit menu writes the link for the path viewer and starts it
// with the file as its one argument; the range view and the large window follow.
TEST_F(ProgramFeatures, LinkWindowExportsTheLinkAndOpensTheLargeWindow)
{
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    Units(1).name = QStringLiteral("Alpha");
    Units(2).name = QStringLiteral("Bravo");
    PlotUnits = {1, 2, 0};
    // In the export options the user takes the path viewer and OK.
    WindowShownHook = [](const QString& name, QObject* window, WindowShow) {
        if (auto* d = qobject_cast<frmExport*>(window); d && name == QLatin1String("frmExport")) {
            d->Option1[0]->click();
            d->Command1->click();
        }
    };
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    const QString file = testsupport::scratchDir() + QStringLiteral("/a b; c.txt");
    QueuePromptText(file);

    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    w->menu1[3]->trigger();
    const QList<LaunchCall> launched = RecordedLaunches();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].target, ProgramFolder() + QStringLiteral("/ovxprofukr"));
    EXPECT_EQ(launched[0].args, QStringList{file});
    const QList<QByteArray> lines = testsupport::readBytes(file).split('\n');
    ASSERT_GT(lines.size(), 21);
    EXPECT_EQ(lines[14], "Alpha\r");
    EXPECT_EQ(lines[18], " 0 \r");
    EXPECT_EQ(lines[19], "1.333\r");

    // The large window takes the link's place.
    const int pictures = int(PictureWindows().size());
    const int count = LargeWindowCount;
    w->menu2[7]->trigger();
    ASSERT_EQ(int(PictureWindows().size()), pictures + 1);
    EXPECT_EQ(PictureWindows().last()->filename, QStringLiteral("Шлях%1.bmp").arg(count + 1));
    EXPECT_TRUE(frmLink::Current() == nullptr || !frmLink::Current()->isVisible());

    WindowShownHook = nullptr;
    SetLaunchRecording(false);
    ClearRecordedLaunches();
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
