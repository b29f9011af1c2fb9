// The mouse tools of the picture window: selection threshold and read-out
// (distance and azimuth against GeodSolve on the 6367 km sphere), the enlarged
// copy, the Shift-unit start, the cursor, panning, the live read-out, the double
// click and the corner box.
#include "geo/cursorinfo.h"
#include "geo/settings_vars.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "network/unitclicks.h"
#include "picture/mousetools.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- the arithmetic ----

// Pixel positions of a north-up map 401 x 201 pixels from 30 E to 32 E and
// from 50.5 N to 49.5 N (0.005 degree per pixel), with the distance and azimuth
// that GeodSolve -e 6367000 0 -i gives between the mapped positions.
struct Drag {
    int x1, y1, x2, y2;
    const char* d;
    const char* az;
};
const Drag kDrags[] = {
    {100, 100, 300, 100, "71.429km", "89.6"},    // straight right: about 90
    {200, 150, 200, 50, "55.563km", "0.0"},      // straight up
    {50, 180, 350, 20, "139.219km", "49.7"},
    {300, 20, 10, 190, "140.212km", "228.2"},
    {200, 100, 195, 40, "33.385km", "357.0"},
    {1, 1, 400, 200, "180.363km", "127.0"},      // to the last pixel
};

PictureFrame MapFrame()
{
    PictureFrame f;
    f.Pictype = 1;
    f.lon1 = f.lon4 = 30;
    f.lon2 = f.lon3 = 32;
    f.lat1 = f.lat2 = 50.5f;
    f.lat3 = f.lat4 = 49.5f;
    f.ScaleWidth = 401;
    f.ScaleHeight = 201;
    return f;
}

TEST(MouseToolArithmetic, SelectionReadoutAgreesWithTheGeodesicOracle)
{
    DegreeSign = QStringLiteral("°");   // set at start-up
    for (const Drag& c : kDrags) {
        const QString t = SelectionReadoutOn(MapFrame(), c.x1, c.y1, c.x2, c.y2);
        const QString want = QStringLiteral(" Вибір W=%1 H=%2 D=%3 Az=%4°")
                                 .arg(std::abs(c.x2 - c.x1))
                                 .arg(std::abs(c.y2 - c.y1))
                                 .arg(QString::fromLatin1(c.d), QString::fromLatin1(c.az));
        // The oracle prints a point; the read-out shows the locale's separator.
        EXPECT_EQ(t, testsupport::localNumber(want)) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST(MouseToolArithmetic, NoDistanceOffThePictureOrFromAPole)
{
    // The moving corner on ScaleWidth lies one past the last pixel.
    EXPECT_EQ(SelectionReadoutOn(MapFrame(), 10, 10, 401, 50), QStringLiteral(" Вибір W=391 H=40"));
    EXPECT_EQ(SelectionReadoutOn(MapFrame(), 10, 10, 50, 201), QStringLiteral(" Вибір W=40 H=191"));
    double km = -1, az = -1;
    // An anchor at either pole, and two equal points, give no distance and azimuth.
    EXPECT_FALSE(SelectionDistance(10, 90, 20, 80, km, az));
    EXPECT_FALSE(SelectionDistance(10, -90, 20, 80, km, az));
    EXPECT_FALSE(SelectionDistance(10, 45, 10, 45, km, az));
    EXPECT_EQ(km, -1);
    // A picture whose top edge is the pole.
    PictureFrame polar = MapFrame();
    polar.lat1 = polar.lat2 = 90;
    EXPECT_EQ(SelectionReadoutOn(polar, 0, 0, 100, 100), QStringLiteral(" Вибір W=100 H=100"));
}

TEST(MouseToolArithmetic, SmallMoveLimitsDifferAcrossAndDown)
{
    struct Case {
        int dx, dy;
        bool small;
    } cases[] = {{3, 5, true}, {-3, -5, true}, {4, 0, false}, {0, 6, false}, {-4, 2, false}, {1, -6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSmallMove(c.dx, c.dy), c.small) << c.dx << "," << c.dy;
}

TEST(MouseToolArithmetic, EnlargedCopyFitsAroundTheSameCentre)
{
    // 100 x 50 into an 800 x 600 box becomes 100 x 75 around the same centre.
    SelectionRect sel{200, 100, 100, 50};
    SelectionRect r = FitSelectionTo(sel, QSize(800, 600));
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 75);
    EXPECT_EQ(r.top, 88);   // centre 125, 125 - 37.5 = 87.5 goes to the even 88
    // A tall selection widens instead.
    r = FitSelectionTo(SelectionRect{10, 10, 30, 90}, QSize(800, 600));
    EXPECT_EQ(r.height, 90);
    EXPECT_EQ(r.width, 120);
    EXPECT_EQ(r.left, -35);  // centre 25; the copy reaches past the left edge
    // Size: the picture's, at most 99 % of the main window's client area.
    EXPECT_EQ(EnlargedCopySize(QSize(800, 600), QSize(1000, 500)), QSize(800, 495));
    EXPECT_EQ(EnlargedCopySize(QSize(800, 600), QSize()), QSize(800, 600));
    // Corners at the last pixel of the fitted rectangle, extrapolated outside.
    PictureFrame out;
    EnlargedCopyCorners(MapFrame(), SelectionRect{-10, 0, 21, 11}, out);
    EXPECT_NEAR(out.lon1, 29.95, 1e-5);
    EXPECT_NEAR(out.lon2, 30.05, 1e-5);
    EXPECT_NEAR(out.lat3, 50.45, 1e-5);
    EXPECT_NEAR(out.lat1, 50.5, 1e-5);
    EXPECT_EQ(EnlargedCopySource(QStringLiteral("/data/maps/kyiv.png")), QStringLiteral("Збільшення kyiv.png"));
}

TEST(MouseToolArithmetic, LiveReadoutPixelAndElevationParts)
{
    LiveReadoutInput in;
    in.format = 4;
    in.x = 10;
    in.y = 10;
    in.scaleHeight = 201;
    EXPECT_EQ(LiveReadoutText(in), QStringLiteral("  X=10 Y=190"));
    in.format = 4 | 8;
    in.onGrid = true;
    in.elevation = 298.5f;
    EXPECT_EQ(LiveReadoutText(in), testsupport::localNumber(QStringLiteral("  X=10 Y=190 298.5m")));
    in.onGrid = false;
    EXPECT_EQ(LiveReadoutText(in), QStringLiteral("  X=10 Y=190"));
    in.format = 2;
    in.locator = QStringLiteral("KO50");
    EXPECT_EQ(LiveReadoutText(in), QStringLiteral("  KO50"));
}

// ---- the window ----

class MouseToolsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        SourcePicture = nullptr;
        RunLevel = 0;
        ClearPrompts();
        PictureMouseHooks = {};
        PictureMouseHooks.showCursorInfo = [this](float lon, float lat, bool scroll) {
            cursorCalls.push_back({lon, lat});
            CursorPosition.lon = lon;
            CursorPosition.lat = lat;
            (void)scroll;
        };
        PictureMouseHooks.mouseCoordinatesTicked = [this] { return mouseCoor; };
        PictureMouseHooks.openMapProperties = [this](float lon, float lat) { mapPro.push_back({lon, lat}); };
        PictureMouseHooks.putWaypoint = [this](PicDoc*) { ++waypoints; };
        ObjectEditorState.AddingPoints = false;
        DegreeSign = QStringLiteral("°");   // set at start-up
        CoordinateFormat = 4;
        LastShiftUnit = 0;
        StatusText.clear();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        PictureMouseHooks = {};
        ObjectEditorState.AddingPoints = false;
        LastShiftUnit = 0;
        ClearPrompts();
    }
    // A map picture 401 x 201 (the frame of MapFrame) in a window of inner size
    // w x h.
    frmPic* mapWindow(int w = 600, int h = 400)
    {
        auto* win = new frmPic();
        win->resize(w, h);
        FreeDib(win->dib);
        win->dib = NewWhiteDib(401, 201);
        win->PicCls();
        const PictureFrame f = MapFrame();
        win->Pictype = 1;
        win->lon1 = f.lon1, win->lon2 = f.lon2, win->lon3 = f.lon3, win->lon4 = f.lon4;
        win->lat1 = f.lat1, win->lat2 = f.lat2, win->lat3 = f.lat3, win->lat4 = f.lat4;
        win->filename = QStringLiteral("/maps/test map.bmp");
        LayoutPictureWindow(win);
        return win;
    }
    static void move(frmPic* w, QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w->Picture1View->mapToGlobal(QPointF(p)), Qt::NoButton,
                      held, mods);
        QApplication::sendEvent(w->Picture1View, &e);
    }
    // Press at a, move to b with the button held.
    static void drag(frmPic* w, QPoint a, QPoint b, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(w->Picture1View, button, mods, a);
        move(w, b, button, mods);
    }
    struct LonLat {
        float lon, lat;
    };
    std::vector<LonLat> cursorCalls, mapPro;
    int waypoints = 0;
    bool mouseCoor = false;
};

TEST_F(MouseToolsWindow, SelectionThresholdAndEdges)
{
    frmPic* w = mapWindow();
    struct Case {
        QPoint to;
        bool shown;
    } cases[] = {{{103, 105}, false}, {{104, 100}, true}, {{100, 106}, true}, {{97, 95}, false}, {{96, 100}, true}};
    for (const Case& c : cases) {
        drag(w, {100, 100}, c.to);
        EXPECT_EQ(w->Shape2.Visible, c.shown) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(w->Line3.Visible, c.shown);
        QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, c.to);
    }
    // Past the right and bottom edges the corner stops at ScaleWidth and
    // ScaleHeight and only the size is read out.
    drag(w, {350, 150}, {500, 300});
    EXPECT_EQ(w->Mouse.SelX2, 401);
    EXPECT_EQ(w->Mouse.SelY2, 201);
    EXPECT_EQ(w->Mouse.SelectionText, QStringLiteral(" Вибір W=51 H=51"));
    EXPECT_EQ(StatusText, QStringLiteral("Вибір W=51 H=51"));
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, {});
    // Past the left and top: 0. The rectangle spans from the corner to the anchor.
    drag(w, {50, 40}, {-30, -20});
    EXPECT_EQ(w->Mouse.SelX2, 0);
    EXPECT_EQ(w->Mouse.SelY2, 0);
    EXPECT_EQ(w->Shape2.Left, 0);
    EXPECT_EQ(w->Shape2.Width, 50);
    EXPECT_EQ(w->Shape2.Height, 40);
    EXPECT_EQ(w->Line5.X1, 50);
    EXPECT_EQ(w->Line5.Y2, 0);
}

TEST_F(MouseToolsWindow, DragReadsDistanceAndAzimuth)
{
    frmPic* w = mapWindow();
    for (const Drag& c : kDrags) {
        drag(w, {c.x1, c.y1}, {c.x2, c.y2});
        // The locale's decimal separator (a comma under uk_UA).
        EXPECT_TRUE(StatusText.contains(testsupport::localNumber(QStringLiteral("D=") + c.d))) << StatusText.toStdString();
        EXPECT_TRUE(StatusText.endsWith(testsupport::localNumber(QStringLiteral("Az=") + c.az + QStringLiteral("°"))))
            << StatusText.toStdString();
        QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, {c.x2, c.y2});
    }
}

TEST_F(MouseToolsWindow, ClickPlacesTheCursorAndKeepsTheMouseCode)
{
    frmPic* w = mapWindow();
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        int code;
    } cases[] = {{Qt::LeftButton, Qt::NoModifier, 10},
                 {Qt::RightButton, Qt::NoModifier, 20},
                 {Qt::MiddleButton, Qt::AltModifier, 44},
                 {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, 13}};
    for (const Case& c : cases) {
        cursorCalls.clear();
        QTest::mousePress(w->Picture1View, c.button, c.mods, QPoint(200, 100));
        QTest::mouseRelease(w->Picture1View, c.button, c.mods, QPoint(200, 100));
        EXPECT_EQ(w->Mouse.LastMouseCode, c.code);
        ASSERT_EQ(cursorCalls.size(), 1u) << c.code;
        EXPECT_NEAR(cursorCalls[0].lon, 31.0, 1e-5);
        EXPECT_NEAR(cursorCalls[0].lat, 50.0, 1e-5);
    }
    // Ctrl alone: focus and the size-all pointer only.
    w->Mouse.LastMouseCode = 10;
    w->inFocus = false;
    cursorCalls.clear();
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    EXPECT_TRUE(w->inFocus);
    EXPECT_EQ(w->Mouse.LastMouseCode, 10);
    EXPECT_TRUE(cursorCalls.empty());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // During an operation the code is still written.
    RunLevel = 3;
    w->Picture1_MouseDown(kRightButton, 0, 20, 20);
    EXPECT_EQ(w->Mouse.LastMouseCode, 20);
    RunLevel = 0;
    // While the object editor adds points a click also appends one.
    ObjectEditorState.AddingPoints = true;
    w->Picture1_MouseDown(kLeftButton, 0, 20, 20);
    EXPECT_EQ(waypoints, 1);
    // A plain picture only sets the code.
    cursorCalls.clear();
    w->Pictype = 0;
    w->Picture1_MouseDown(kLeftButton, 0, 20, 20);
    EXPECT_TRUE(cursorCalls.empty());
    EXPECT_EQ(w->Mouse.LastMouseCode, 10);
    EXPECT_EQ(waypoints, 1);
}

TEST_F(MouseToolsWindow, EnlargedCopyOfASelection)
{
    PictureMouseHooks.mainClientSize = [] { return QSize(1000, 500); };
    frmPic* w = mapWindow();
    drag(w, {100, 50}, {200, 100});
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_TRUE(w->Shape2.Visible);
    // Outside the selection: nothing.
    QTest::mousePress(w->Picture1View, Qt::RightButton, {}, QPoint(300, 150));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_TRUE(w->Shape2.Visible);
    // No: nothing changes.
    cursorCalls.clear();
    QueuePromptButton(MsgAnswer::No);
    QTest::mousePress(w->Picture1View, Qt::RightButton, {}, QPoint(150, 75));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Створити масштабовані зображення з вибраного?"));
    EXPECT_EQ(AskedPrompts()[0].style, 4);
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_TRUE(w->Shape2.Visible);
    EXPECT_TRUE(cursorCalls.empty());
    // Yes: a kind-2 copy with the fitted corners; the cursor goes to the click.
    ClearPrompts();
    cursorCalls.clear();
    QueuePromptButton(MsgAnswer::Yes);
    QTest::mousePress(w->Picture1View, Qt::RightButton, {}, QPoint(150, 75));
    ASSERT_EQ(PictureWindows().size(), 2);
    PicDoc* copy = PictureWindows()[1];
    EXPECT_EQ(copy->Pictype, 2);
    EXPECT_EQ(copy->Source, QStringLiteral("Збільшення test map.bmp"));
    // The box: the picture's size capped at 99 % of 1000 x 500.
    EXPECT_EQ(copy->Picture1->Width(), 401);
    EXPECT_EQ(copy->Picture1->Height(), 201);
    // 100 x 50 into 401 x 201 (ratio 0.5012 > 0.5): the width grows around x 150.
    const SelectionRect r = FitSelectionTo(SelectionRect{100, 50, 100, 50}, QSize(401, 201));
    float lon = 0, lat = 0;
    PixelToLatLon(MapFrame(), float(r.left), float(r.top), lon, lat);
    EXPECT_FLOAT_EQ(copy->lon1, lon);
    EXPECT_FLOAT_EQ(copy->lat1, lat);
    PixelToLatLon(MapFrame(), float(r.left + r.width - 1), float(r.top + r.height - 1), lon, lat);
    EXPECT_FLOAT_EQ(copy->lon3, lon);
    EXPECT_FLOAT_EQ(copy->lat3, lat);
    EXPECT_FALSE(w->Shape2.Visible);
    ASSERT_EQ(cursorCalls.size(), 1u);
    EXPECT_NEAR(cursorCalls[0].lon, 30.75, 1e-5);
    // Shift+right moves the selection's corner.
    drag(w, {100, 50}, {200, 100});
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, QPoint(200, 100));
    ClearPrompts();
    QTest::mousePress(w->Picture1View, Qt::RightButton, Qt::ShiftModifier, QPoint(250, 150));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(w->Mouse.SelX2, 250);
    EXPECT_EQ(w->Shape2.Height, 100);
}

TEST_F(MouseToolsWindow, RightClickOnOtherKindsDoesNothing)
{
    frmPic* w = mapWindow();
    for (int16_t kind : {0, 3, 4}) {
        w->Pictype = 1;
        drag(w, {100, 50}, {200, 100});
        QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, QPoint(200, 100));
        w->Pictype = kind;
        QTest::mousePress(w->Picture1View, Qt::RightButton, {}, QPoint(150, 75));
        EXPECT_TRUE(AskedPrompts().isEmpty()) << kind;
        EXPECT_EQ(PictureWindows().size(), 1);
        EXPECT_TRUE(w->Shape2.Visible) << kind;
        w->Shape2.Visible = false;
    }
}

TEST_F(MouseToolsWindow, ShiftStartsTheSelectionAtTheOnlySelectedUnit)
{
    Units.Redim(3);
    UnitSelected.Redim(3);
    Units(2).lon = 31.0f;   // pixel (200, 100)
    Units(2).lat = 50.0f;
    LastShiftUnit = 2;
    frmPic* w = mapWindow();
    w->Mouse.LastMouseCode = 20;
    cursorCalls.clear();
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 50));
    EXPECT_EQ(w->Mouse.SelX1, 200);
    EXPECT_EQ(w->Mouse.SelY1, 100);
    EXPECT_TRUE(w->Shape2.Visible);
    EXPECT_TRUE(cursorCalls.empty());
    EXPECT_EQ(w->Mouse.LastMouseCode, 20);
    EXPECT_TRUE(StatusText.endsWith(testsupport::localNumber(QStringLiteral("Az=0.0°")))) << StatusText.toStdString();
    // A unit off the picture: an ordinary click.
    Units(2).lon = 40;
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 50));
    EXPECT_EQ(cursorCalls.size(), 1u);
    EXPECT_EQ(w->Mouse.LastMouseCode, 11);
    Units.Redim(0);
    UnitSelected.Redim(0);
}

TEST_F(MouseToolsWindow, CtrlDragPansOnlyVisibleBars)
{
    // Both bars: the picture is larger than the window.
    frmPic* w = mapWindow(200, 120);
    ASSERT_FALSE(w->HScroll1->isHidden());
    ASSERT_FALSE(w->VScroll1->isHidden());
    w->HScroll1->setValue(50);
    w->VScroll1->setValue(40);
    w->Picture1_MouseMove(kLeftButton, kCtrlBit, 100, 80);   // grabs
    w->Picture1_MouseMove(kLeftButton, kCtrlBit, 90, 70);
    EXPECT_EQ(w->HScroll1->value(), 60);
    EXPECT_EQ(w->VScroll1->value(), 50);
    EXPECT_TRUE(w->Mouse.Panning);
    w->Picture1_MouseUp(kLeftButton, kCtrlBit, 90, 70);
    EXPECT_FALSE(w->Mouse.Panning);
    // Only the vertical bar.
    frmPic* v = mapWindow(430, 120);
    ASSERT_TRUE(v->HScroll1->isHidden());
    ASSERT_FALSE(v->VScroll1->isHidden());
    const int left = v->Picture1->Left;
    v->VScroll1->setValue(10);
    drag(v, {100, 80}, {100, 80}, Qt::LeftButton, Qt::ControlModifier);
    move(v, {70, 60}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(v->VScroll1->value(), 30);
    EXPECT_EQ(v->Picture1->Left, left);
    EXPECT_FALSE(v->Shape2.Visible);
    // No bars: nothing moves.
    frmPic* n = mapWindow();
    const int top = n->Picture1->Top;
    n->Picture1_MouseMove(kLeftButton, kCtrlBit, 100, 80);
    n->Picture1_MouseMove(kLeftButton, kCtrlBit, 10, 10);
    EXPECT_EQ(n->Picture1->Top, top);
    n->Picture1_MouseUp(kLeftButton, kCtrlBit, 10, 10);
}

TEST_F(MouseToolsWindow, LiveReadoutWhileTicked)
{
    frmPic* w = mapWindow();
    w->Picture1_MouseMove(0, 0, 10, 10);
    EXPECT_TRUE(StatusText.isEmpty());   // not ticked
    mouseCoor = true;
    w->Picture1_MouseMove(0, 0, 10, 10);
    EXPECT_EQ(StatusText, QStringLiteral("X=10 Y=190"));   // "  X=10 Y=190" trimmed
    // The same position again writes nothing.
    SetStatus(QStringLiteral("інше"));
    w->Picture1_MouseMove(0, 0, 10, 10);
    EXPECT_EQ(StatusText, QStringLiteral("інше"));
    // ... unless a selection shows: its text comes first.
    w->Shape2.Visible = true;
    w->Mouse.SelectionText = QStringLiteral(" Вибір W=5 H=7");
    w->Picture1_MouseMove(0, 0, 10, 10);
    EXPECT_EQ(StatusText, QStringLiteral("Вибір W=5 H=7"));
    w->Picture1_MouseMove(0, 0, 11, 10);
    EXPECT_EQ(StatusText, QStringLiteral("Вибір W=5 H=7  X=11 Y=190"));
}

TEST_F(MouseToolsWindow, DoubleClickOpensMapPropertiesAfterAPlainLeftClick)
{
    frmPic* w = mapWindow();
    CursorPosition.lon = 30.5f;
    CursorPosition.lat = 50.25f;
    QTest::mouseClick(w->Picture1View, Qt::LeftButton, {}, QPoint(100, 50));
    CursorPosition.lon = 30.5f;   // the click's own read-out is not this test's
    CursorPosition.lat = 50.25f;
    QTest::mouseDClick(w->Picture1View, Qt::LeftButton, {}, QPoint(100, 50));
    ASSERT_EQ(mapPro.size(), 1u);
    EXPECT_NEAR(mapPro[0].lon, 30.5, 1e-5);
    EXPECT_NEAR(mapPro[0].lat, 50.25, 1e-5);
    mapPro.clear();
    for (int code : {11, 20}) {
        w->Picture1_MouseDown(code / 10, code % 10, 100, 50);
        w->Picture1_DblClick();
    }
    EXPECT_TRUE(mapPro.empty());
    w->Picture1_MouseDown(kLeftButton, 0, 100, 50);
    ObjectEditorState.AddingPoints = true;
    w->Picture1_DblClick();
    EXPECT_TRUE(mapPro.empty());
}

TEST_F(MouseToolsWindow, CornerBoxGrowsANormalWindow)
{
    frmPic* w = mapWindow(200, 120);
    ASSERT_FALSE(w->Picture2->isHidden());
    const QSize before = w->FrameWindow()->size();
    QTest::mousePress(w->Picture2, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w->Picture2, Qt::LeftButton, {}, QPoint(35, 25));
    EXPECT_EQ(w->FrameWindow()->size(), before + QSize(30, 20));
    // A maximized window keeps its size.
    w->SetWindowState(2);
    const QSize big = w->FrameWindow()->size();
    w->Picture2_MouseDown(kLeftButton, 0, 5, 5);
    w->Picture2_MouseUp(kLeftButton, 0, 35, 25);
    EXPECT_EQ(w->FrameWindow()->size(), big);
}

}  // namespace
