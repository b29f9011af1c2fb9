// The picture windows' mouse tools in the running main window, bound as the
// program binds them: the live read-out under "Координати миші", the double
// click to the map properties, the timer hiding the information labels, and
// the grid view's two ways of closing.
#include "shell_fixture.h"
#include "terrain/maptools.h"
#include "runtime/ui/helpers_widgets.h"

#include "commands/clipboardcommands.h"
#include "geo/cursorinfo.h"
#include "geo/settings_vars.h"
#include "network/netmodel.h"
#include "network/unitclicks.h"
#include "picture/picturehost.h"
#include "picture/ui/gridwindow.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "shell/mainwindow_pictures.h"
#include "shell/picture_mouse_wiring.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapcommands_ui.h"
#include "terrain/ui/mapprowindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class PictureMouseShell : public ShellRun {
protected:
    void TearDown() override
    {
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        if (GridView)
            delete GridView.data();
        UnloadMapProperties();
        CursorInfoHost = {};
        GridWindowHooks = {};
        PictureMouseHooks = {};
        PictureHost = {};
        NewPictureWindowHook = {};
        TimerHooks.hideUnitInfoLabels = {};
        InfoLabelShownAt = 0;
        ResetWindowRegistry();
        ShellRun::TearDown();
    }
    void Bind()
    {
        BindMapToolsToMainWindow(
            [] {
                MapToolsMainWindow m;
                if (MainForm) {
                    m.window = MainForm;
                    m.DecLat = MainForm->DecLat, m.DecLon = MainForm->DecLon;
                    m.mnuViewGrid = MainForm->mnuViewGrid;
                    m.mdi = MainForm->mdiArea();
                }
                return m;
            },
            {});
        BindPictureWindows();
        PictureHost.addWindow = [](QWidget* w) -> QWidget* { return MainForm->mdiArea()->addSubWindow(w); };
        PictureHost.readout = [] { return MainForm->Label1->text(); };
        PictureHost.setReadout = [](const QString& t) { MainForm->Label1->setText(t); };
        BindPictureMouseTools();
    }
    // A map of 101 x 101 cells and its north-up picture, active.
    frmPic* MapWindow()
    {
        MapRecord = {};
        MapRecord.lon = 30.5f, MapRecord.lat = 50.25f, MapRecord.size = 10;
        ElevationGrid.Redim(101, 101);
        ComputeMapCorners(MapRecord);
        PicDoc* d = NewPictureDoc();
        d->Pictype = 1;
        FreeDib(d->dib);
        d->dib = NewWhiteDib(101, 101);
        d->PicCls();
        d->lon1 = d->lon4 = MapCorners.lon1, d->lon2 = d->lon3 = MapCorners.lon2;
        d->lat1 = d->lat2 = MapCorners.lat2, d->lat3 = d->lat4 = MapCorners.lat3;
        d->ShowWindow(true, true);
        frmPic* w = WindowOf(d);
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        return w;
    }
    static void Move(frmPic* w, QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w->Picture1View->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1View, &e);
    }
};

TEST_F(PictureMouseShell, LiveReadoutFollowsTheMouseCoordinatesItem)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    ASSERT_TRUE(MainForm->mnuMouseCoor->isChecked());   // ticked when the main window loads
    CoordinateFormat = 4;
    frmPic* w = MapWindow();
    Move(w, {10, 10});
    EXPECT_EQ(StatusText, QStringLiteral("X=10 Y=90"));
    MainForm->mnuMouseCoor->setChecked(false);
    SetStatus(QString());
    Move(w, {20, 30});
    EXPECT_TRUE(StatusText.isEmpty());
}

TEST_F(PictureMouseShell, DoubleClickOpensTheMapPropertiesAtTheCursor)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainForm->mnuViewGrid->setChecked(false);
    frmPic* w = MapWindow();
    // A plain left click places the cursor (through the real read-out), the
    // double click then opens the map properties centred there.
    w->Picture1_MouseDown(1, 0, 25, 75);
    w->Picture1_DblClick();
    QPointer<QWidget> pro = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == QLatin1String("frmMapPro") && t->isVisible())
            pro = t;
    ASSERT_FALSE(pro.isNull());
    auto* m = static_cast<frmMapPro*>(pro.data());
    EXPECT_FALSE(m->isModal());
    // Read as the window reads them (the user's separator or a point).
    EXPECT_NEAR(CheckRangeValue(m->Text1->text()), CursorPosition.lon, 1e-4);
    EXPECT_NEAR(CheckRangeValue(m->Text2->text()), CursorPosition.lat, 1e-4);
    EXPECT_EQ(m->Text1->text(), PlainFloatText(CursorPosition.lon)) << "as the window writes its own";
    EXPECT_NEAR(CursorPosition.lon, MapCorners.lon1 + 0.25 * (MapCorners.lon2 - MapCorners.lon1), 1e-4);
    EXPECT_EQ(m->Text1->selectedText(), m->Text1->text());
}

TEST_F(PictureMouseShell, TimerHidesTheInformationLabelTwentySecondsLaterAcrossMidnight)
{
    qint64 mono = 50'000'000;
    SetMonotonicSource([&mono] { return mono; });
    ASSERT_EQ(Start(), 0);
    Bind();
    PictureHost.unitUpperBound = [] { return 1; };
    frmPic* w = MapWindow();
    Units.Redim(1);
    UnitNote.Redim(1);
    UnitSelected.Redim(1);
    UnitNote(1) = QStringLiteral("note");
    w->Label4_MouseDown(1, 1, 0, 0, 0);   // shown at 23:59:50
    ASSERT_TRUE(w->Label1.Visible);
    MainForm->Timer1.stop();
    TimerTick(86390.0);
    mono += 10'200;
    TimerTick(0.2);   // after midnight: 10 s only
    EXPECT_TRUE(w->Label1.Visible);
    mono += 10'000;
    TimerTick(10.2);
    EXPECT_FALSE(w->Label1.Visible);
    EXPECT_EQ(InfoLabelShownAt, 0);
    Units.Redim(0);
    UnitNote.Redim(0);
    UnitSelected.Redim(0);
}

TEST_F(PictureMouseShell, GridViewClosedFromItsTitleBarSwitchesTheViewOff)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainForm->mnuViewGrid->setChecked(true);
    MapWindow();
    ShowCursorInfo(30.5f, 50.25f, false);
    ASSERT_FALSE(GridView.isNull());
    EXPECT_EQ(OpenWindowOf(QStringLiteral("frmGrid")), GridView.data());   // made by the registry
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(GridView, &esc);
    EXPECT_TRUE(GridView.isNull());
    EXPECT_TRUE(MainForm->mnuViewGrid->isChecked());
    ShowCursorInfo(30.5f, 50.25f, false);
    ASSERT_FALSE(GridView.isNull());
    GridView->CloseWithMode(0);
    EXPECT_FALSE(MainForm->mnuViewGrid->isChecked());
    // Opening a top-level menu closes it too, without unticking the item.
    MainForm->mnuViewGrid->setChecked(true);
    ShowCursorInfo(30.5f, 50.25f, false);
    ASSERT_FALSE(GridView.isNull());
    CloseTransientRegisteredWindows();
    EXPECT_TRUE(GridView.isNull());
    EXPECT_TRUE(MainForm->mnuViewGrid->isChecked());
}

TEST_F(PictureMouseShell, SelectionAndGridViewOnScreen)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainForm->resize(900, 600);
    MainForm->show();
    MainForm->mnuViewGrid->setChecked(true);
    CoordinateFormat = 1 | 4;
    frmPic* w = MapWindow();
    // Something to look at: a relief-like gradient.
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            w->Picture1->Image.setPixel(x, y, qRgb(60 + x, 120 + y, 90));
    GridMagnifierShown = true;
    auto send = [w](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(p), w->Picture1View->mapToGlobal(QPointF(p)), b, held, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1View, &e);
    };
    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {70, 80}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(w->Shape2.Visible);
    EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Вибір W=50 H=50 D="))) << qPrintable(StatusText);
    ASSERT_FALSE(GridView.isNull());
    EXPECT_TRUE(GridView->isVisible());
    EXPECT_EQ(GridView->width(), GridView->WideWidth());
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {   // the selection and the grid view, to look at
        MainForm->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/selection.png");
        GridView->grab().save(qEnvironmentVariable("OVX_SHOT_DIR") + "/gridview.png");
    }
    send(QEvent::MouseButtonRelease, {70, 80}, Qt::LeftButton, Qt::NoButton);
    GridMagnifierShown = false;
}

TEST_F(PictureMouseShell, AFlatDragSelectsNothingToCopy)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainForm->resize(900, 600);
    MainForm->show();
    frmPic* w = MapWindow();
    const int windows = int(PictureWindows().size());
    auto send = [w](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(p), w->Picture1View->mapToGlobal(QPointF(p)), b, held, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1View, &e);
    };
    // A drag exactly along one row: its line and read-out, but no area.
    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {70, 30}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {70, 30}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(w->Shape2.Visible);
    EXPECT_EQ(w->Shape2.Height, 0);
    // A right click on it is refused as on a small one: no question, no copy.
    ClearPrompts();
    send(QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {40, 30}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(int(PictureWindows().size()), windows);

    // Копіювати takes the whole picture with its own corners.
    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {70, 30}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {70, 30}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(w->Shape2.Visible);
    QGuiApplication::clipboard()->clear();
    CopyPictureCommand(w);
    EXPECT_FALSE(w->Shape2.Visible);
    const QStringList f = QGuiApplication::clipboard()->text().split(QLatin1Char('\t'));
    ASSERT_GE(f.size(), 9);
    const float corners[8] = {w->lon1, w->lat1, w->lon2, w->lat2, w->lon3, w->lat3, w->lon4, w->lat4};
    for (int i = 0; i < 8; ++i)   // written in the regional format
        EXPECT_NEAR(QString(f[i]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), corners[i], 1e-4) << i;
    EXPECT_EQ(f[8], "1");   // the map's own kind, not a selection's
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(101, 101));
}

}  // namespace
