// Features that hang on the program's own binding, run through it: the main program's
// Bind… functions, the start offscreen, then the feature as the user reaches it.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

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
#include "render/drawmap.h"
#include "radio/linkwindow.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/frmlink.h"
#include "radio/ui/frmantenna.h"
#include "radio/ui/frmsunit.h"
#include "radio/settings_vars.h"
#include "editors/nets/ui/frmnet.h"
#include "network/coveragesettings.h"
#include "picture/ui/pictureboxview.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"
#include "testing/eventturn.h"
#include "testing/windowmanager.h"
#include "runtime/ui/filechooser.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "render/keep.h"
#include "shell/mainwindow.h"
#include "network/netservices.h"
#include "platform/numeric.h"
#include "terrain/ui/services.h"
#include "runtime/commandindex.h"
#include "runtime/engine.h"
#include "runtime/settings.h"
#include "terrain/mapmodel.h"
#include "tools/ui/picturetooldialogs.h"
#include "tools/ui/colourscaledialog.h"
#include "tools/ui/overlaydialogs.h"
#include "tools/overlaytools.h"
#include "render/legend.h"
#include "render/ui/picpro_dialog.h"
#include "terrain/palette.h"
#include "viewer/ui/form1.h"
#include "viewer/geometry.h"
#include "radio/linkdetails.h"
#include "radio/linkexport.h"
#include "runtime/mainwindowport.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "picture/ui/picwindow.h"
#include "radio/linkwindow.h"
#include "route/routemodel.h"
#include "route/ui/frmroute.h"
#include "runtime/commandindex.h"
#include "coverage/plots/coveragestate.h"
#include "coverage/plots/ui/frminterference.h"
#include "coverage/plots/ui/frmvisual.h"
#include "coverage/studies/ui/frmhaat.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

class ProgramFeatures : public ProgramRun {
protected:
    void TearDown() override
    {
        UnitWindowOpenedHook = nullptr;
        NetWindowOpenedHook = nullptr;
        ProgramRun::TearDown();
    }
    // A flat 64 x 64 map of 100 m cells drawn in the given mode, and a green visual
    // coverage of 2 km around the cursor in the map's middle.
    static void FlatMapForAVisualCoverage(int16_t mapmode)
    {
        InitNetData(1, 3, 1);
        ElevationGrid.Redim(64, 64);
        ElevationGrid.Fill(100);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = 6.3f;
        MapRecord.Mapmode = mapmode;
        ComputeMapCorners(MapRecord);
        CurrentUnit = 0;   // the observer is the cursor
        CursorPosition.lon = 30;
        CursorPosition.lat = 50;
        CursorPosition.elevation = 100;
        AztMin = 0, AztMax = 360, AztInc = 5;
        DMin = 0.001f, DMax = 2;
        AreaStyle = 3;
        VisualColor = 0x00FF00;
    }
    // Two named stations either side of the ridge map's crest.
    static void PlaceAlphaAndBravoOverTheRidge()
    {
        InitNetData(1, 3, 1);
        linkfixture::RidgeMap();
        linkfixture::PlaceUnit(1, 20, 50);
        linkfixture::PlaceUnit(2, 80, 50);
        Units(1).name = QStringLiteral("Alpha");
        Units(2).name = QStringLiteral("Bravo");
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
    PlaceAlphaAndBravoOverTheRidge();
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

    // The path viewer, started with the export's arguments, reads the file and draws
    // every row up to its 2000 (the fifth column, the path loss, is ignored).
    ClearPrompts();
    const qint16 language = LanguageIndex;
    Form1* viewer = StartPathViewer(launched[0].args);
    LanguageIndex = language;
    EXPECT_EQ(viewer->LastProfileFile, file);
    EXPECT_TRUE(AskedPrompts().isEmpty());   // no "Помилка у файлі!"
    EXPECT_EQ(viewer->Path.EndName[0], QStringLiteral("Alpha"));
    EXPECT_EQ(viewer->Path.EndName[1], QStringLiteral("Bravo"));
    EXPECT_DOUBLE_EQ(viewer->Path.FrequencyGHz, 0.3);   // no net: " 0 " keeps the start value
    EXPECT_EQ(viewer->Geometry.PointCount, std::min(int(lines.size()) - 1 - 20, kViewerPoints));
    EXPECT_TRUE(viewer->LastPaint.drawn);
    EXPECT_TRUE(viewer->Label3->isVisible());
    EXPECT_EQ(viewer->Picture1->image.pixelColor(30, 5), QColor(110, 210, 255));
    delete viewer;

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

// The windows from the bottom of the window manager's stack to its top.
QStringList StackingOrder()
{
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    const int at = out.indexOf("# ");
    if (at < 0)
        return ids;
    for (const QByteArray& id : out.mid(at + 2).trimmed().split(','))
        ids << QString::number(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// Under a window manager, which raises a dialog's owner with it and hands the
// activation to that owner when the dialog closes: the link window's Google Earth
// export, driven as the planner drives it (Ctrl+F9 on the link window, a click
// on "Google Earth" and on OK, a name and Enter in the save dialog, Enter on the
// message, all through the X server), never puts the main window over the link
// window, neither while its options, save dialog and message are up nor after:
// the link window ends in front and active; a save dialog cancelled the same.
TEST_F(ProgramFeatures, TheLinkWindowIsInFrontAfterItsExportUnderAWindowManager)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(
            QStringLiteral("ProgramFeatures.TheLinkWindowIsInFrontAfterItsExportUnderAWindowManager"), 120000,
            QStringLiteral("1600x1000x24")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    using testsupport::kWaitBoundMs;
    PlaceAlphaAndBravoOverTheRidge();
    PlotUnits = {1, 2, 0};
    QWidget* main = MainForm.data();
    main->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, kWaitBoundMs));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    const QString linkId = QString::number(w->winId()), mainId = QString::number(main->winId());
    const auto linkOverMain = [&] {
        const QStringList order = StackingOrder();
        return order.indexOf(linkId) > order.indexOf(mainId) && order.indexOf(mainId) >= 0;
    };
    const auto linkInFront = [&] { return w->isActiveWindow() && linkOverMain(); };
    const auto xdotool = [](const QStringList& args) { testsupport::runProgram(QStringLiteral("xdotool"), args); };
    // A click where the planner clicks: the middle of the control, on the screen.
    const auto click = [&](QWidget* control) {
        const QPoint at = control->mapToGlobal(control->rect().center());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    };
    struct Case {
        const char* what;
        bool saved;   // the save dialog answered (else cancelled)
    };
    for (const Case c : {Case{"Google Earth, the written file not opened: a message", true},
                         Case{"the save dialog cancelled", false}}) {
        SCOPED_TRACE(c.what);
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(linkInFront, kWaitBoundMs)) << StackingOrder().join(' ').toStdString();
        const QString file = testsupport::scratchDir() + QStringLiteral("/front %1.kml").arg(int(c.saved));
        QFile::remove(file);
        // The planner: each dialog answered once the window manager has given it
        // the keyboard (the program asks nothing of it), and what lies under it
        // looked at while it is up.
        QStringList seen, linkBehind;
        QPointer<QWidget> answered;
        bool done = false;
        QTimer user;
        user.setInterval(50);
        const auto answer = [&](QWidget* modal, const std::function<void()>& act) {
            answered = modal;
            if (!QTest::qWaitFor([modal] { return modal->isActiveWindow(); }, kWaitBoundMs))
                return;
            if (!linkOverMain())
                linkBehind << seen.last();
            act();
            QPointer<QWidget> guard = modal;
            QTimer::singleShot(10000, [guard] {
                if (auto* d = qobject_cast<QDialog*>(guard.data()))
                    d->reject();   // the input did not reach it: fail below, do not hang
            });
        };
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == answered || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                return;
            if (auto* d = qobject_cast<frmExport*>(modal)) {
                seen << QStringLiteral("options");
                answer(d, [&, d] {
                    click(d->Option1[2]);
                    QTest::qWaitFor([d] { return d->Option1[2]->isChecked(); }, kWaitBoundMs);
                    click(d->Command1);
                });
            } else if (qobject_cast<QMessageBox*>(modal)) {
                seen << QStringLiteral("message");
                answer(modal, [&] { xdotool({QStringLiteral("key"), QStringLiteral("Return")}); });
            } else if (auto* d = qobject_cast<FileChooser*>(modal)) {
                seen << QStringLiteral("save");
                answer(d, [&, d] {
                    if (c.saved)
                        d->SetName(file);
                    xdotool({QStringLiteral("key"), c.saved ? QStringLiteral("Return") : QStringLiteral("Escape")});
                });
            }
        });
        SetLaunchRecording(true, true);   // the desktop opens nothing: the message
        ClearRecordedLaunches();
        ClearPrompts();
        // The export's own key, on the link window as the X server delivers it.
        // Connected after the window's own handler: called once the export is over.
        const QMetaObject::Connection over =
            QObject::connect(w->menu1[3], &QAction::triggered, w, [&done] { done = true; });
        user.start();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F9")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return done && !QApplication::activeModalWidget(); }, 3 * kWaitBoundMs));
        user.stop();
        QObject::disconnect(over);
        SetLaunchRecording(false);
        EXPECT_EQ(seen, c.saved ? QStringList({"options", "save", "message"}) : QStringList({"options", "save"}));
        EXPECT_EQ(QFile::exists(file), c.saved);
        EXPECT_TRUE(linkBehind.isEmpty()) << "the link window behind the main window under: "
                                          << linkBehind.join(", ").toStdString();
        EXPECT_TRUE(QTest::qWaitFor(linkInFront, kWaitBoundMs))
            << "the link window behind; stacking " << StackingOrder().join(' ').toStdString() << ", link "
            << linkId.toStdString() << ", main " << mainId.toStdString() << ", active "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
        if (!qEnvironmentVariableIsEmpty("OVX_WM_SCREENSHOT")) {
            // For a look by hand (scripts/screenshot): the windows repainted first.
            QTest::qWait(500);
            testsupport::runProgram(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                               qEnvironmentVariable("OVX_WM_SCREENSHOT") +
                                                                   QString::number(int(c.saved)) + ".png"});
        }
    }
    w->close();
    wm->terminate();
    wm->waitForFinished(5000);
}

// The main program's full-length export (the start-up count of 2000 intervals, 2001
// rows) is drawn by the path viewer whole: its last row is end B, so a copy whose
// last row says 70.5 km and 999.9 m shows that length and that height of end B.
TEST_F(ProgramFeatures, PathViewerDrawsAFullLengthExportToItsLastRow)
{
    PlaceAlphaAndBravoOverTheRidge();
    LinkDetailsText(1, 2, 0);
    ASSERT_TRUE(LinkExportable());
    const qint16 points = ProfileExportPoints;
    ProfileExportPoints = 2000;
    const QString file = testsupport::scratchDir() + QStringLiteral("/full.txt");
    const bool written = ExportLinkFile(file, 1, 2, 0);
    ProfileExportPoints = points;
    ASSERT_TRUE(written);
    QList<QByteArray> lines = testsupport::readBytes(file).split('\n');
    lines.removeLast();   // after the last line end
    ASSERT_EQ(lines.size(), 20 + 2001);
    QList<QByteArray> last = lines.last().split('\t');
    ASSERT_GE(last.size(), 4);
    last[0] = "0070.5000";   // the path is 60 km long
    last[1] = "0999.9";
    lines.last() = last.join('\t');
    const QString changed = testsupport::scratchDir() + QStringLiteral("/full changed.txt");
    testsupport::writeBytes(changed, lines.join('\n') + '\n');

    ClearPrompts();
    Form1* viewer = StartPathViewer({changed});
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(viewer->Geometry.PointCount, 2001);
    EXPECT_FLOAT_EQ(viewer->Geometry.D, 70.5f);
    EXPECT_FLOAT_EQ(viewer->Geometry.EndGround[1], 999.9f);
    EXPECT_TRUE(viewer->Label2Caption.startsWith(ViewerNumber(70.5, 1, 3) + QStringLiteral(" km")))
        << viewer->Label2Caption.toStdString();
    EXPECT_TRUE(viewer->Label1Caption[2].contains(QStringLiteral("Підйом ") + ViewerNumber(999.9, 4, 1)))
        << viewer->Label1Caption[2].toStdString();
    delete viewer;
}

// The link window's pictures cover their views in every view (no dead strip at the
// right where the window grew for its captions), and the large window opens in
// front showing its whole picture, without scroll bars, when the main window's
// area has room for it.
TEST_F(ProgramFeatures, LinkPicturesFillTheirViewsAndTheLargeWindowShowsItsPictureWhole)
{
    PlaceAlphaAndBravoOverTheRidge();
    NetMember(1, 1) = NetMember(1, 2) = 0x81;
    PlotUnits = {1, 2, 1};
    SetPromptHandler({});   // messages take their default answer, also on a real screen
    MainForm->showNormal();
    MainForm->resize(640, 480);   // smaller than the large picture
    QCoreApplication::processEvents();
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    w->show();
    for (int view : {1, 3, 4, 5}) {
        w->menu2[view]->trigger();
        QCoreApplication::processEvents();
        for (PictureBoxView* v : w->findChildren<PictureBoxView*>()) {
            if (!v->isVisibleTo(w))
                continue;
            EXPECT_EQ(v->size(), QSize(v->box()->Width(), v->box()->Height())) << view << " " << qPrintable(v->objectName());
            // What the view shows at its right edge is its picture's last column.
            const QImage shown = v->grab().toImage();
            const int x = shown.width() - 1;
            int differ = 0;
            for (int y = 0; y < std::min(shown.height(), v->box()->Image.height()); ++y)
                differ += (shown.pixel(x, y) & 0xFFFFFF) != (v->box()->Image.pixel(x, y) & 0xFFFFFF);
            EXPECT_LE(differ, shown.height() / 4) << view << " " << qPrintable(v->objectName());
        }
    }
    EXPECT_GE(w->Picture1->width(), w->client->width() - 2 * w->Picture1->x()) << "the picture spans the window";
    // For a look under a virtual screen (scripts/screenshot): OVX_WALK_HOLD=frmLink
    // keeps the link window open for the look, OVX_WALK_HOLD=large the large one.
    // The hold is a person's or a script's time, not the program's; only asked for
    // by hand, never in a run of the suite.
    constexpr int kHoldForALookMs = 8000;
    auto hold = [](const char* what) {
        if (qEnvironmentVariable("OVX_WALK_HOLD") == QLatin1String(what)) {
            std::fprintf(stderr, "holding %s\n", what);
            QTest::qWait(kHoldForALookMs);
        }
    };
    w->menu2[1]->trigger();
    hold("frmLink");

    w->menu2[7]->trigger();
    QCoreApplication::processEvents();
    ASSERT_FALSE(PictureWindows().isEmpty());
    auto* large = dynamic_cast<frmPic*>(PictureWindows().last());
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->Pictype, 4);
    const QSize picture(large->Picture1->Width(), large->Picture1->Height());
    const ScreenMetricsRecord m = PrimaryScreenMetrics();
    EXPECT_EQ(picture.width(), int(RoundEven(m.screenWidth / m.twipsPerPixelX * 0.95)));
    auto* frame = qobject_cast<QMdiSubWindow*>(large->FrameWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(MainForm->mdiArea()->activeSubWindow(), frame) << "in front";
    // The main window grew within the screen for it.
    const QRect free = MainForm->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(MainForm->frameGeometry())) << MainForm->frameGeometry().width();
    EXPECT_GE(large->width(), picture.width());
    EXPECT_GE(large->height(), picture.height());
    EXPECT_TRUE(large->HScroll1->isHidden());
    EXPECT_TRUE(large->VScroll1->isHidden());
    EXPECT_EQ(large->Picture1->Left, (large->width() - picture.width()) / 2);
    hold("large");
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        MainForm->grab().save(QString::fromLocal8Bit(out) + "/link-large-window.png");
}

// A click on the link window's profile reads that point out: the cursor line,
// the table over the profile, and the position in the main window's read-out.
TEST_F(ProgramFeatures, LinkWindowReadsTheClickedPointOut)
{
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    PlotUnits = {1, 2, 0};
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
    frmLink* w = frmLink::Current();
    ASSERT_NE(w, nullptr);
    const int n = int(PathProfile.Heights[1]);
    ASSERT_GT(n, 20);
    const QPointF at(w->Picture1Box->ToPixelX(20.4), 30);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->Picture1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w->Picture1, &press);
    EXPECT_EQ(w->ReadoutX, 20.0f);
    EXPECT_EQ(w->Line1.X1, w->Picture1Box->ToPixelX(20));
    EXPECT_TRUE(w->Picture3Box->Visible);
    const double f = 20.0 / n;
    EXPECT_NEAR(CursorPosition.lon, (1 - f) * Units(1).lon + f * Units(2).lon, 1e-4);
    EXPECT_NEAR(CursorPosition.lat, (1 - f) * Units(1).lat + f * Units(2).lat, 1e-4);
    w->close();
}

// The antenna pattern viewer and the S-unit options from the main window's
// menus, and the viewer from the network window's membership page.
TEST_F(ProgramFeatures, PatternViewerAndSUnitOptionsFromTheMenus)
{
    PatternView.File = QStringLiteral("nothing-like-it.ant");
    LinkResults.PathGainA = 9;
    QStringList seen;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow) {
        seen << name;
        if (auto* a = qobject_cast<frmAntenna*>(window)) {
            EXPECT_TRUE(a->Combo1->isEnabled());
            EXPECT_EQ(a->Combo1->currentText(), "omni.ant");
            EXPECT_EQ(a->Text2->text(), "0");
            EXPECT_EQ(a->Text1->text(), "0");
            a->close();
        } else if (auto* s = qobject_cast<frmSunit*>(window)) {
            s->Option2[1]->click();
            s->Command1->click();
        }
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuAntenna_Click")));
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuSunit_Click")));
    EXPECT_EQ(seen, QStringList({"frmAntenna", "frmSunit"}));
    EXPECT_EQ(SUnitParams.SU1, 50.06f);
    EXPECT_EQ(SUnitParams.SU3, 5.01f);

    // The membership page's button: the member's antenna, locked, turned to 45.
    InitNetData(1, 3, 1);
    NetMember(1, 1) = 0x80;
    NetMemberSystem(1, 1) = 1;
    NetMemberAzimuth(1, 1) = 450;
    RadioSystems(1).AntennaGain = 4;
    seen.clear();
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow) {
        seen << name;
        if (auto* n = qobject_cast<frmNet*>(window)) {
            n->Command4[2]->click();   // the membership page
            n->List2->setCurrentRow(0);
            n->Command10->click();
            n->close();
        } else if (auto* a = qobject_cast<frmAntenna*>(window)) {
            EXPECT_FALSE(a->Combo1->isEnabled());
            EXPECT_EQ(PatternView.ViewAzimuth, -2);
            EXPECT_FLOAT_EQ(CoverageSettings.AntennaAzimuth, 45);
            EXPECT_EQ(a->Text2->text(), "4");
            a->close();
        }
    };
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuFileNet_Click")));
    EXPECT_EQ(seen, QStringList({"frmNet", "frmAntenna"}));
    WindowShownHook = nullptr;
    SUnitParams = {};
}

// Інструменти > "OvxProf" starts the path viewer that the build put into the program
// folder, with no argument.
TEST_F(ProgramFeatures, ToolsMenuStartsTheBuiltPathViewer)
{
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuOvxProf_Click")));
    const QList<LaunchCall> launched = RecordedLaunches();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].target, ProgramFolder() + QStringLiteral("/ovxprofukr"));
    EXPECT_TRUE(launched[0].args.isEmpty());
    EXPECT_TRUE(QFileInfo(QStringLiteral(OVX_PROGRAM_DIR "/ovxprofukr")).isExecutable());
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

// Tools > "&Радіопокриття" > "&Маршрут" (F6) over a map picture shows the route
// window modally; while it is loaded the radio link window hears that it is.
TEST_F(ProgramFeatures, RouteCoverageOpensTheRouteWindow)
{
    InitNetData(1, 2, 1);
    auto* picture = new frmPic;
    picture->Pictype = 1;
    auto* area = MainForm->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    QMdiSubWindow* sub = area->addSubWindow(picture);
    sub->show();
    area->setActiveSubWindow(sub);
    QStringList shown;
    bool routeOpen = false;
    WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
        shown << name;
        EXPECT_EQ(how, WindowShow::Modal);
        auto* w = qobject_cast<frmRoute*>(window);
        ASSERT_NE(w, nullptr);
        routeOpen = LinkRouteWindowOpenHook && LinkRouteWindowOpenHook();
        w->close();
    };
    MainForm->MenuAction(QStringLiteral("mnuCov6"))->trigger();
    WindowShownHook = nullptr;
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmRoute")});
    EXPECT_TRUE(routeOpen);
    EXPECT_FALSE(LinkRouteWindowOpenHook());
    EXPECT_EQ(RouteWindowOpen, 0);
    SourcePicture = nullptr;
    delete picture;
}

// Route and bearings commands that cannot run say why on the status line: over a
// picture that is no map, and Малювати without two stations sharing a net or
// without a station switched on.
TEST_F(ProgramFeatures, RouteAndBearingCommandsThatCannotRunSayWhy)
{
    InitNetData(1, 2, 1);   // two stations, no member of the net
    BearingRows = {};       // no bearing row with a station
    Units(1).name = QStringLiteral("Вежа");
    Units(2).name = QStringLiteral("Авто");
    auto* area = MainForm->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    struct Case {
        const char* what;
        int kind;                 // of the active picture
        const char* menu;
        const char* window;       // the window Малювати is pressed in (none: no window opens)
        QString status;
    };
    const Case cases[] = {
        {"F6 over a plain picture", 0, "mnuCov6", nullptr,
         QStringLiteral("Маршрут не можна малювати: активне вікно не є картою висот чи зображенням з координатами. "
                        "Виберіть вікно карти.")},
        {"bearings over a plain picture", 0, "mnuFox", nullptr,
         QStringLiteral("Пеленги не можна малювати: активне вікно не є картою висот чи зображенням з координатами. "
                        "Виберіть вікно карти.")},
        {"route of two stations without a net in common", 1, "mnuCov6", "frmRoute",
         QStringLiteral("Станції \"Вежа\" і \"Авто\" не мають спільної мережі, у якій обидві ввімкнені. "
                        "Додайте їх до однієї мережі.")},
        {"bearings without a station switched on", 1, "mnuFox", "frmFox",
         QStringLiteral("Пеленги не намальовано: не ввімкнено жодної станції. Виберіть станцію в рядку й позначте "
                        "\"Увімкнено\".")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* picture = new frmPic;
        picture->Pictype = int16_t(c.kind);
        QMdiSubWindow* sub = area->addSubWindow(picture);
        sub->show();
        area->setActiveSubWindow(sub);
        SetStatus(QStringLiteral("-"));
        QStringList shown;
        QString said;
        WindowShownHook = [&](const QString& name, QObject* window, WindowShow) {
            shown << name;
            if (auto* route = qobject_cast<frmRoute*>(window)) {
                route->Combo2[0]->setCurrentIndex(0);
                route->Combo2[1]->setCurrentIndex(1);
                route->Command1->click();
                said = StatusText;
                route->close();
            } else if (auto* fox = qobject_cast<frmFox*>(window)) {
                fox->Command1->click();
                said = StatusText;
                fox->reject();
            }
        };
        MainForm->MenuAction(QString::fromLatin1(c.menu))->trigger();
        WindowShownHook = nullptr;
        // A command that refused leaves no operation running behind it.
        EXPECT_EQ(RunLevel, 0);
        if (c.window) {
            EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.window)});
        } else {
            EXPECT_TRUE(shown.isEmpty());
            said = StatusText;
        }
        EXPECT_EQ(said, c.status);
        ClearPrompts();
        SourcePicture = nullptr;
        delete picture;
    }
}

// Tools > "Радіопокриття" > "Інтерференція" (button 45) opens the interference
// dialog over a map picture, and "Візуальне покриття" (F11, button 49) the visual
// coverage dialog, whose Draw plots around the cursor on the map's picture.
TEST_F(ProgramFeatures, InterferenceAndVisualCoverageFromTheMenu)
{
    FlatMapForAVisualCoverage(6);   // a white picture of the map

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

// The visual coverage over a coloured map asks "Перемалювати зображення в сірому
// режимі": "Так" redraws the map grey with the drawing engine, an operation of its
// own inside the coverage's, and the coverage still goes to its end and draws, as
// after "Ні".
TEST_F(ProgramFeatures, VisualCoverageDrawsItsResultAfterEitherAnswerToTheGreyRedraw)
{
    const QString engineFolder = EngineFolder;
    EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);   // the drawing engine
    EngineUnload();
    for (const int answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Так" : "Ні");
        FlatMapForAVisualCoverage(5);   // drawn in colour: the grey redraw is offered
        SaveIniSetting(QStringLiteral("NotAskGray"), QStringLiteral("0"));
        for (PicDoc* w : PictureWindows())   // each answer on a picture drawn anew
            w->CloseWindow(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NewPictureFlag = -1;
        ASSERT_TRUE(DrawMap(nullptr));
        NewPictureFlag = 0;   // the next drawing of the map goes into this picture
        ASSERT_TRUE(SourcePicture);
        ASSERT_EQ(SourcePicture->Mapmode, 5);
        WindowShownHook = [](const QString&, QObject* window, WindowShow) {
            if (auto* v = qobject_cast<frmVisual*>(window))
                v->Apply->click();
        };
        ClearPrompts();
        QueuePromptButton(answer);   // the grey redraw
        if (answer == MsgAnswer::No)
            QueuePromptButton(MsgAnswer::No);   // and asked again
        QueuePromptButton(MsgAnswer::Yes);      // "Зберегти покриття у зображенні?"
        MainForm->RunToolbarCommand(49);
        WindowShownHook = nullptr;
        QStringList asked;
        for (const PromptRequest& r : AskedPrompts())
            asked << r.text;
        EXPECT_EQ(asked.filter(QStringLiteral("Перемалювати зображення в сірому режимі")).size(),
                  answer == MsgAnswer::Yes ? 1 : 2)
            << asked.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QueuedPromptCount(), 0);
        EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
        ASSERT_TRUE(SourcePicture);
        const QImage image = SourcePicture->Picture1->Image;
        EXPECT_EQ(image.pixel(image.width() / 2 + 5, image.height() / 2) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(SourcePicture->Mapmode, answer == MsgAnswer::Yes ? 0 : 5);
    }
    EngineFolder = engineFolder;
    EngineUnload();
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
    // The time and date in the locale's short forms.
    const bool uk = QLocale().language() == QLocale::Ukrainian;
    EXPECT_TRUE(text.contains(uk ? " 03:04, 02.01.26\r\n" : " 03:04:05, 2 Jan 2026\r\n"))
        << text.toStdString();
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_EQ(RecordedLaunches()[0].target, folder + "/Haat.txt");
    SetLaunchRecording(false);
    SetLocalDateTimeSource({});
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

// "Кольори..." of the drawing properties dialog opens the colour scale editor on
// the elevation scale, and its OK writes the elevation colours back.
TEST_F(ProgramFeatures, TheDrawingPropertiesOpenTheColourScaleEditor)
{
    LegendKind = 3;
    AbsoluteScale = 1;
    ElevationPalette[2] = 0x123456;
    QStringList shown;
    int kind = -1;
    QString owner;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        if (auto* d = qobject_cast<frmPicPro*>(w)) {
            d->Command7->click();
            d->close();
        }
        if (auto* e = qobject_cast<frmColors*>(w)) {
            kind = e->Kind();
            // Owned by the dialog it was opened from, not by the main window.
            owner = e->parentWidget() ? e->parentWidget()->objectName() : QStringLiteral("none");
            PromptAnswer green;
            green.accepted = true;
            green.value = QColor(0, 255, 0);
            QueuePromptAnswer(green);
            e->Command1[2]->click();
            e->Command2->click();
        }
    };
    RunMainCommand(QStringLiteral("mnuFileNewPic_Click"));
    WindowShownHook = nullptr;
    EXPECT_EQ(shown.mid(0, 2), QStringList({"frmPicPro", "frmColors"}));
    EXPECT_EQ(owner, QStringLiteral("frmPicPro"));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(ElevationPalette[2], 0x00FF00);
    EXPECT_EQ(AbsoluteScale, 1);
}
