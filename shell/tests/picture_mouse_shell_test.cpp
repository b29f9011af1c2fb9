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
#include "picture/openpicture.h"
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
#include <QElapsedTimer>
#include <QScrollBar>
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

// A drag on a plain picture (a 640 x 480 TIFF without georeference) selects the
// box dragged, in the picture's pixels, with the window large enough to show it
// all and small and scrolled; Копіювати then copies that box, and the whole
// picture when nothing is selected. The file's pixel (x, y) is
// (x & 255, y & 255, (x >> 8) << 4 | (y >> 8) << 6 | 5), written by ImageMagick
// from raw RGB ("convert -size 640x480 -depth 8 rgb:- -compress zip").
TEST_F(PictureMouseShell, ADragOnAPlainPictureSelectsTheBoxDragged)
{
    ASSERT_EQ(Start(), 0);
    Bind();
    MainForm->resize(1000, 800);
    MainForm->show();
    PicDoc* doc = OpenPicture(QStringLiteral(OVX_TEST_DATA_DIR "/plain640x480.tif"), 2, false);
    ASSERT_NE(doc, nullptr);
    frmPic* w = WindowOf(doc);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Pictype, 0);
    ASSERT_EQ(w->Picture1->Width(), 640);
    auto fileRgb = [](int x, int y) {
        return QRgb(qRgb(x & 255, y & 255, ((x >> 8) << 4) | ((y >> 8) << 6) | 5));
    };
    ASSERT_EQ(w->Picture1->Image.pixel(300, 200) & 0xFFFFFF, fileRgb(300, 200) & 0xFFFFFF);
    auto send = [w](QEvent::Type t, QPoint local, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(local), w->Picture1View->mapToGlobal(QPointF(local)), b, held, Qt::NoModifier);
        QApplication::sendEvent(w->Picture1View, &e);
    };
    struct Case {
        const char* name;
        QSize frame;        // the picture window's frame
        QPoint scroll;      // scroll bar values asked for
        QPoint from, to;    // points of the window's drawing area, where the picture shows
    };
    const Case cases[] = {
        {"whole picture shown", {760, 620}, {0, 0}, {200, 150}, {330, 260}},
        {"dragged up and left", {760, 620}, {0, 0}, {500, 400}, {380, 310}},
        {"small window, scrolled", {320, 260}, {250, 180}, {40, 30}, {150, 120}},
        {"small window, scrolled to the end", {320, 260}, {1000, 1000}, {120, 100}, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->FrameWindow()->resize(c.frame);
        QCoreApplication::processEvents();
        if (!w->HScroll1->isHidden())
            w->HScroll1->setValue(c.scroll.x());
        if (!w->VScroll1->isHidden())
            w->VScroll1->setValue(c.scroll.y());
        QCoreApplication::processEvents();
        // The picture pixel under a point of the drawing area: the point less
        // where the picture's corner lies there, which is minus the scroll bar's
        // value on a scrolled axis (a picture smaller than the area is centred).
        QWidget* area = w->Picture1View->parentWidget();
        const QPoint corner = w->Picture1View->mapTo(area, QPoint(0, 0));
        if (c.scroll.x() > 0) {
            ASSERT_FALSE(w->HScroll1->isHidden()) << "the window scrolls";
            EXPECT_EQ(corner.x(), -w->HScroll1->value());
        }
        if (c.scroll.y() > 0) {
            ASSERT_FALSE(w->VScroll1->isHidden()) << "the window scrolls";
            EXPECT_EQ(corner.y(), -w->VScroll1->value());
        }
        const QPoint shift = -corner;
        const QPoint from = w->Picture1View->mapFrom(area, c.from);
        const QPoint to = w->Picture1View->mapFrom(area, c.to);
        ASSERT_EQ(from, c.from + shift);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // The box dragged: from the nearer corner, as wide and high as the drag.
        const QPoint a = c.from + shift, b = c.to + shift;
        const QRect box(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()) + 1,
                        std::abs(b.y() - a.y()) + 1);
        ASSERT_TRUE(w->Shape2.Visible);
        EXPECT_EQ(QRect(int(w->Shape2.Left), int(w->Shape2.Top), int(w->Shape2.Width), int(w->Shape2.Height)),
                  QRect(box.topLeft(), QSize(box.width() - 1, box.height() - 1)));
        EXPECT_EQ(QPoint(int(w->Line3.X1), int(w->Line3.Y1)), c.from + shift) << "the line starts where the drag did";
        EXPECT_EQ(StatusText, QStringLiteral("Вибір W=%1 H=%2").arg(box.width() - 1).arg(box.height() - 1));
        // On a display of its own (OVX_ROOT_SHOT: a file name start), the
        // selection on the screen, to look at.
        if (!qEnvironmentVariableIsEmpty("OVX_ROOT_SHOT") && c.scroll == QPoint(0, 0) && c.from.x() < c.to.x()) {
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 800)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            testsupport::runProgram(QStringLiteral("import"),
                                    {QStringLiteral("-window"), QStringLiteral("root"),
                                     qEnvironmentVariable("OVX_ROOT_SHOT") + QStringLiteral("drag.png")});
        }

        // Копіювати: the box dragged, pixel for pixel, described as a part of a
        // plain picture.
        QGuiApplication::clipboard()->clear();
        CopyPictureCommand(w);
        EXPECT_FALSE(w->Shape2.Visible);
        const QImage copied = QGuiApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), QSize(box.width() - 1, box.height() - 1));
        for (const QPoint p : {QPoint(0, 0), QPoint(copied.width() - 1, 0), QPoint(copied.width() - 1, copied.height() - 1),
                               QPoint(copied.width() / 2, copied.height() / 3)})
            EXPECT_EQ(copied.pixel(p) & 0xFFFFFF, fileRgb(box.left() + p.x(), box.top() + p.y()) & 0xFFFFFF)
                << p.x() << "," << p.y();
        const QStringList f = QGuiApplication::clipboard()->text().split(QLatin1Char('\t'));
        ASSERT_GE(f.size(), 10);
        EXPECT_EQ(f[8], "0") << "a plain picture's part has no corners to claim";
    }
    // Nothing selected: the whole picture.
    QGuiApplication::clipboard()->clear();
    CopyPictureCommand(w);
    const QImage whole = QGuiApplication::clipboard()->image();
    ASSERT_EQ(whole.size(), QSize(640, 480));
    EXPECT_EQ(whole.pixel(639, 479) & 0xFFFFFF, fileRgb(639, 479) & 0xFFFFFF);
}

}  // namespace
