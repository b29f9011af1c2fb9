// The picture window: layout of picture and scroll bars, centring, keeping and
// clearing its picture, window states, closing and the activation read-out.
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "runtime/operation.h"
#include "geo/corners.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include "platform/helpers.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"
#include <QEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace {

void closeAllPictureWindows()
{
    for (PicDoc* w : PictureWindows())
        delete w;
    SourcePicture = nullptr;
}

class PicWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeAllPictureWindows();
        SetHostChildState(0);
        RunLevel = 0;
    }
    void TearDown() override
    {
        closeAllPictureWindows();
        RunLevel = 0;
    }
    // A window whose inner area is 400 x 300.
    frmPic* window()
    {
        auto* w = new frmPic();
        w->resize(400, 300);
        return w;
    }
    // Gives the window a white bitmap of pw x ph and lays it out.
    static void setPicture(frmPic* w, int pw, int ph)
    {
        FreeDib(w->dib);
        w->dib = NewWhiteDib(pw, ph);
        w->PicCls();
        LayoutPictureWindow(w);
    }
};

TEST_F(PicWindowTest, LayoutShowsBarsOnlyWhenStrictlyNeeded)
{
    frmPic* w = window();
    const int W = 400, H = 300, b = w->HScroll1->height();
    ASSERT_EQ(w->VScroll1->width(), b);
    struct Case {
        int pw, ph;
        bool h, v, corner;
    };
    const Case cases[] = {
        {W, H, false, false, false},
        {W + 1, H - b, true, false, false},
        {W + 1, H - b + 1, true, true, true},  // the horizontal bar makes the picture too high
        {W - b, H + 1, false, true, false},
    };
    for (const Case& c : cases) {
        setPicture(w, c.pw, c.ph);
        EXPECT_EQ(!w->HScroll1->isHidden(), c.h) << c.pw << "x" << c.ph;
        EXPECT_EQ(!w->VScroll1->isHidden(), c.v) << c.pw << "x" << c.ph;
        EXPECT_EQ(!w->Picture2->isHidden(), c.corner) << c.pw << "x" << c.ph;
    }
    setPicture(w, W - 100, H - 50);
    EXPECT_TRUE(w->HScroll1->isHidden());
    EXPECT_EQ(w->Picture1->Left, 50);
    EXPECT_EQ(w->Picture1->Top, 25);
    EXPECT_EQ(w->Picture1View->geometry(), QRect(50, 25, W - 100, H - 50));

    // Without a bitmap nothing is shown, however large the drawing area.
    FreeDib(w->dib);
    w->dib = nullptr;
    w->Picture1->Resize(2000, 2000);
    LayoutPictureWindow(w);
    EXPECT_TRUE(w->HScroll1->isHidden());
    EXPECT_TRUE(w->VScroll1->isHidden());
    EXPECT_TRUE(w->Picture2->isHidden());
}

TEST_F(PicWindowTest, CentreRoundsHalvesToEvenAndPicSetKeepsScrollOfSameSize)
{
    frmPic* w = window();
    setPicture(w, 100, 305);  // maximum 5
    ASSERT_EQ(w->VScroll1->maximum(), 5);
    w->PicCentre();
    EXPECT_EQ(w->VScroll1->value(), 2);
    setPicture(w, 100, 307);  // maximum 7
    w->PicCentre();
    EXPECT_EQ(w->VScroll1->value(), 4);
    EXPECT_EQ(w->Picture1->Top, -4) << "the bar moves the picture";

    setPicture(w, 1000, 1000);
    w->HScroll1->setValue(7);
    w->Picture1->Line(0, 0, 50, 50, 0x0000FF);
    w->PicSet();
    EXPECT_EQ(w->HScroll1->value(), 7) << "same size: scroll kept";
    EXPECT_EQ(DibWidth(w->dib), 1000);
    w->PicCls();
    EXPECT_EQ(w->Picture1->Point(10, 10), 0x0000FF) << "the line is now part of the bitmap";

    w->Picture1->Resize(1200, 1000);
    w->PicSet();
    EXPECT_EQ(DibWidth(w->dib), 1200);
    EXPECT_EQ(w->HScroll1->value(), int(std::nearbyint(w->HScroll1->maximum() / 2.0)));
}

TEST_F(PicWindowTest, PicLoadOfNothingReleasesAndHides)
{
    frmPic* w = window();
    setPicture(w, 50, 50);
    w->Picture1->PSet(1, 1, 0);
    w->PicLoad("");
    EXPECT_EQ(w->dib, nullptr);
    EXPECT_FALSE(w->Picture1->Visible);
    EXPECT_EQ(w->Picture1->Point(1, 1), 0xFFFFFF) << "cleared";
}

TEST_F(PicWindowTest, ChildStateFollowsMaximizeButNotMinimize)
{
    frmPic* a = window();
    a->SetWindowState(2);
    a->Form_Resize();
    EXPECT_EQ(HostChildState(), 2);
    EXPECT_EQ(LastPictureWindowState, 2);
    frmPic* b = new frmPic();
    EXPECT_EQ(b->WindowState(), 2) << "the next window opens maximized";
    b->SetWindowState(1);
    b->Form_Resize();
    EXPECT_EQ(HostChildState(), 2);
    a->SetWindowState(0);
    a->Form_Resize();
    EXPECT_EQ(HostChildState(), 0);
}

TEST_F(PicWindowTest, ClosingClearsSourcePictureOrStopsTheOperation)
{
    QPointer<frmPic> a = window();
    QPointer<frmPic> b = window();
    SourcePicture = a;
    ASSERT_TRUE(b->CloseWindow(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(SourcePicture, a.data());

    RunLevel = 3;
    EXPECT_FALSE(a->CloseWindow(0)) << "the first close only stops the operation";
    EXPECT_EQ(RunLevel, 0);
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(PictureWindows().size(), 1);

    RunLevel = 3;
    ASSERT_TRUE(a->CloseWindow(4)) << "closing with the main window is never cancelled";
    EXPECT_EQ(RunLevel, 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(PictureWindows().isEmpty());

    QPointer<frmPic> c = window();
    SourcePicture = c;
    RunLevel = 0;
    ASSERT_TRUE(c->CloseWindow(1));
    EXPECT_TRUE(SourcePicture == nullptr);
}

// A close during a picture read (a quick-stop wait, before or after it shows in
// a frame) is never dropped: it stops the read, and the window closes once the
// read is over.
TEST_F(PicWindowTest, AWindowClosedDuringAPictureReadClosesOnceTheReadIsOver)
{
    // The window looks again every few tens of milliseconds whether the read is
    // over; a close under the read would come at one of those looks. A busy
    // machine only lets fewer looks fall in this time: it can make the check
    // below see less, never fail it.
    constexpr int kLooksUnderTheReadMs = 200;
    const auto serveFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    for (const int level : {0, int(OperationCode::Quiet)}) {
        SCOPED_TRACE(level);
        QPointer<frmPic> a = window();
        auto read = std::make_unique<QuickStopWait>();
        RunLevel = int16_t(level);
        const quint64 stops = StopRequestCount();
        EXPECT_FALSE(a->CloseWindow(0));
        EXPECT_EQ(StopRequestCount(), stops + 1) << "the read was not stopped";
        EXPECT_EQ(RunLevel, 0);
        EXPECT_FALSE(a->CloseWindow(0)) << "a second close while the read ends";
        EXPECT_EQ(StopRequestCount(), stops + 1);
        serveFor(kLooksUnderTheReadMs);
        EXPECT_FALSE(a.isNull()) << "closed under the read";
        read.reset();
        // qWaitFor carries out the deferred deletes as it serves the events.
        EXPECT_TRUE(QTest::qWaitFor([&a] { return a.isNull(); }, 60000)) << "the close was dropped";
        EXPECT_TRUE(PictureWindows().isEmpty());
    }
}

TEST_F(PicWindowTest, ActivationRewritesTheReadout)
{
    frmPic* w = window();
    w->Source = "Джерело";
    SignalGridInfo = SignalGridRecord{};
    SignalGridInfo.DisplayUnit = 1;
    SignalGridInfo.CellStep = 4;
    SignalGridInfo.Width = 3;
    SignalGridInfo.Height = 3;
    SignalGrid g;
    g.Resize(3, 3);
    g.at(1, 2) = 853;
    w->SetSig(g);

    struct Case {
        bool line1, shape2;
        const char* expect;
    };
    const Case cases[] = {
        {true, false, "50°N 30°E S=-85.3dBm"},
        {true, true, "50°N 30°E"},
        {false, false, "50°N 30°E"},
    };
    for (const Case& c : cases) {
        SetHostReadout("50°N 30°E S=12S-Unit old");
        w->Line1.Visible = c.line1;
        w->Line1.X1 = 7;
        w->Line2.Y1 = 9;
        w->Shape2.Visible = c.shape2;
        w->Form_Activate();
        // The level with the locale's decimal separator (a comma under uk_UA).
        EXPECT_EQ(HostReadout(), testsupport::localNumber(QString::fromUtf8(c.expect)));
    }
    EXPECT_EQ(StatusText, "Джерело");
    RunLevel = 2;
    SetHostReadout("x S=y");
    w->Form_Activate();
    EXPECT_EQ(HostReadout(), "x S=y") << "nothing while an operation runs";
}

// A georeferenced 1000 x 800 picture of 30..31 E, 50..51 N in a 400 x 300 window.
frmPic* georeferenced()
{
    auto* w = new frmPic();
    w->resize(400, 300);
    w->Pictype = 2;
    w->lon1 = 30, w->lat1 = 51, w->lon2 = 31, w->lat2 = 51;
    w->lon3 = 31, w->lat3 = 50, w->lon4 = 30, w->lat4 = 50;
    w->dib = NewWhiteDib(1000, 800);
    w->PicCls();
    LayoutPictureWindow(w);
    return w;
}

TEST_F(PicWindowTest, ScrollToPositionCentresClampsAndMarks)
{
    frmPic* w = georeferenced();
    float x = 0, y = 0;
    ASSERT_TRUE(LatLonToPixel(PictureFrame{2, 30, 31, 31, 30, 51, 51, 50, 50, 1000, 800}, 30.5f, 50.5f, x, y));
    ScrollToPosition(w, 50.5f, 30.5f, true);
    EXPECT_EQ(w->HScroll1->value(), int(std::lrint(x - w->HScroll1->width() / 2.0)));
    EXPECT_EQ(w->VScroll1->value(), int(std::lrint(y - w->VScroll1->height() / 2.0)));
    EXPECT_EQ(w->Picture1->Point(std::lrint(x) + 2, std::lrint(y)), 0) << "black ring of radius 2";

    ScrollToPosition(w, 50.999f, 30.001f, false);  // near the north-west corner
    EXPECT_EQ(w->HScroll1->value(), 0);
    EXPECT_EQ(w->VScroll1->value(), 0);

    w->HScroll1->setValue(33);
    w->PicCls();
    ScrollToPosition(w, 50.5f, 29.0f, true);  // west of the picture
    EXPECT_EQ(w->HScroll1->value(), 33);
    QImage clean = w->Picture1->Image;
    EXPECT_EQ(clean.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PicWindowTest, FindPictureScrollsEveryWindowToTheCursor)
{
    frmPic* a = georeferenced();
    frmPic* b = georeferenced();
    PictureCursorPosition = [](float& lon, float& lat) {
        lon = 30.999f;
        lat = 50.001f;
    };
    SetStatus("before");
    FindPicture("");
    EXPECT_EQ(a->HScroll1->value(), a->HScroll1->maximum());
    EXPECT_EQ(b->VScroll1->value(), b->VScroll1->maximum());
    EXPECT_EQ(StatusText, "before") << "an empty text leaves the status bar";
    FindPicture("Найвища точка");
    EXPECT_EQ(StatusText, "Найвища точка");
    PictureCursorPosition = nullptr;
}

// What the screen shows of each window after it was scrolled and marked (all
// windows first, then one pass of events, as the object editor shows a row) is
// what a whole repaint of the window paints: a scroll moves the pixels shown and
// repaints only what comes in, a bar repaints only around its handle, a mark put
// again on the same pixels repaints nothing; none of it may leave stale pixels.
TEST_F(PicWindowTest, ScrolledAndMarkedWindowsShowWhatAWholeRepaintShows)
{
    const std::vector<frmPic*> windows = {georeferenced(), georeferenced(), georeferenced(), window()};
    windows[2]->resize(360, 330);  // bars of other lengths
    setPicture(windows[3], 300, 200);  // no bars: the picture centred
    windows[3]->Pictype = 2;
    windows[3]->lon1 = windows[3]->lon4 = 30, windows[3]->lon2 = windows[3]->lon3 = 31;
    windows[3]->lat1 = windows[3]->lat2 = 51, windows[3]->lat3 = windows[3]->lat4 = 50;
    for (frmPic* w : windows)
        w->ShowWindow(true, false);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(windows[0]->VScroll1->isHidden());
    ASSERT_TRUE(windows[3]->VScroll1->isHidden());

    // Along and across, by less than a pixel, back, to the corners and off the picture.
    const std::vector<QPointF> points = {{30.5, 50.5},   {30.5, 50.5},   {30.5001, 50.5002}, {30.52, 50.49},
                                         {30.7, 50.3},   {30.7, 50.3},   {30.1, 50.9},       {29.0, 50.5},
                                         {30.95, 50.05}, {30.001, 50.999}};
    for (const QPointF& at : points) {
        for (frmPic* w : windows)
            ScrollToPosition(w, float(at.y()), float(at.x()), true);
        QCoreApplication::processEvents();
        for (frmPic* w : windows) {
            const QImage shown = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_TRUE(shown == whole) << "window " << (std::find(windows.begin(), windows.end(), w) - windows.begin())
                                        << " at " << at.x() << ", " << at.y() << " shows stale pixels";
        }
    }
    // The last mark (near the north-west corner, scrolled to the top left) is on the screen.
    float x = 0, y = 0;
    ASSERT_TRUE(LatLonToPixel(PictureFrame{2, 30, 31, 31, 30, 51, 51, 50, 50, 1000, 800}, 30.001f, 50.999f, x, y));
    EXPECT_EQ(windows[0]->HScroll1->value(), 0);
    EXPECT_EQ(windows[0]->VScroll1->value(), 0);
    const QImage shown = windows[0]->screen()->grabWindow(windows[0]->winId()).toImage();
    EXPECT_EQ(shown.pixel(int(std::lrint(x)) + 2, int(std::lrint(y))) & 0xFFFFFF, 0u) << "black ring of radius 2";
}

}  // namespace

namespace {

// A main window like the program's: a menu bar and an MDI area that picture
// windows join through PictureHost.
class PicWindowInFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeAllPictureWindows();
        SetHostChildState(0);
        RunLevel = 0;
        savedUnicode = UnicodeUi;
        UnicodeUi = true;
        AppTitle = QStringLiteral("Orvanta");
        main = new QMainWindow;
        main->menuBar()->addMenu(QStringLiteral("&Файл"));
        area = new QMdiArea(main);
        main->setCentralWidget(area);
        main->resize(900, 700);
        main->show();
        PictureHost.addWindow = [this](QWidget* w) -> QWidget* { return area->addSubWindow(w); };
        PictureHost.setMainCaption = [this](const QString& t) { main->setWindowTitle(t); };
        PictureHost.projectFile = [] { return QStringLiteral("/data/nets/Проект.net"); };
        PictureHost.childState = [this] { return childState; };
        PictureHost.setChildState = [this](qint16 s) { childState = s; };
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        closeAllPictureWindows();
        PictureHost = {};
        delete main;
        UnicodeUi = savedUnicode;
    }
    frmPic* open(int pw, int ph, const QString& caption)
    {
        auto* w = new frmPic();
        FreeDib(w->dib);
        w->dib = NewWhiteDib(pw, ph);
        w->PicCls();
        w->SetCaption(caption);
        w->ShowWindow(true, true);
        QCoreApplication::processEvents();
        return w;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QMainWindow* main = nullptr;
    QMdiArea* area = nullptr;
    qint16 childState = 0;
    bool savedUnicode = false;
};

TEST_F(PicWindowInFrame, RestoredWindowTakesThePictureSizeOrTheDrawingArea)
{
    const QSize room = area->viewport()->size();
    struct Case {
        int pw, ph;
        bool bars;
    };
    const Case cases[] = {{300, 200, false}, {3000, 2500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pw);
        frmPic* w = open(c.pw, c.ph, QStringLiteral("../x.png"));
        QWidget* frame = w->FrameWindow();
        ASSERT_NE(frame, w);
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                // Maximized, then restored: never a bare title bar.
                w->SetWindowState(2);
                settle();
                w->SetWindowState(0);
                settle();
            }
            EXPECT_EQ(w->WindowState(), 0);
            if (!c.bars) {
                EXPECT_EQ(w->QWidget::size(), QSize(c.pw, c.ph));
                EXPECT_TRUE(w->HScroll1->isHidden());
                EXPECT_TRUE(w->VScroll1->isHidden());
            } else {
                EXPECT_LE(frame->width(), room.width());
                EXPECT_LE(frame->height(), room.height());
                EXPECT_GE(frame->width(), room.width() - 2);
                EXPECT_GE(frame->height(), room.height() - 2);
                EXPECT_FALSE(w->HScroll1->isHidden());
                EXPECT_FALSE(w->VScroll1->isHidden());
            }
        }
        if (c.bars) {
            // The wheel scrolls down, Shift+wheel sideways.
            const QPointF at(20, 20);
            QWheelEvent down(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            const int v0 = w->VScroll1->value(), h0 = w->HScroll1->value();
            QCoreApplication::sendEvent(w->Picture1View, &down);
            EXPECT_GT(w->VScroll1->value(), v0);
            EXPECT_EQ(w->HScroll1->value(), h0);
            QWheelEvent side(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                             Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w->Picture1View, &side);
            EXPECT_GT(w->HScroll1->value(), h0);
        }
        delete w;
        settle();
    }
}

TEST_F(PicWindowInFrame, CaptionsUseThisSystemsFormAndForgetAClosedPicture)
{
    frmPic* w = open(300, 200, QStringLiteral("../Карта.png"));
    w->SetWindowState(2);
    settle();
    LayoutPictureWindow(w);
    settle();
    const QString project = QStringLiteral("../Проект.net - ") + AppTitle;
    EXPECT_EQ(main->windowTitle(), project + QStringLiteral(" - ../Карта.png")) << "the separator between the names";
    EXPECT_FALSE(main->windowTitle().contains(QLatin1Char('\\')));
    EXPECT_FALSE(main->windowTitle().contains(QStringLiteral(" - [")));
    w->SetWindowState(0);
    settle();
    EXPECT_EQ(main->windowTitle(), project);
    w->SetWindowState(2);
    settle();
    ASSERT_TRUE(w->CloseWindow(0));
    settle();
    EXPECT_EQ(main->windowTitle(), project) << "the closed picture is no longer named";

    // Without a project name the caption is the program's title alone.
    PictureHost.projectFile = [] { return QString(); };
    frmPic* v = open(100, 100, UpFolderCaption(QString()));
    LayoutPictureWindow(v);
    EXPECT_EQ(main->windowTitle(), AppTitle);
    EXPECT_EQ(UpFolderCaption(QStringLiteral("C:\\maps\\a.png")), QStringLiteral("../a.png"));
}

// The caption names the maximized picture however it became the maximized
// one: its frame's own buttons (restore, then maximize again), a pick in the
// Вікно menu (the area's active window), the key that switches pictures (the
// area's next window).
TEST_F(PicWindowInFrame, CaptionNamesTheMaximizedPictureHoweverItBecameSo)
{
    frmPic* a = open(300, 200, QStringLiteral("../А.png"));
    frmPic* b = open(300, 200, QStringLiteral("../Б.png"));
    auto* fa = qobject_cast<QMdiSubWindow*>(a->FrameWindow());
    auto* fb = qobject_cast<QMdiSubWindow*>(b->FrameWindow());
    ASSERT_TRUE(fa && fb);
    const QString project = QStringLiteral("../Проект.net - ") + AppTitle;
    const QString withA = project + QStringLiteral(" - ../А.png"), withB = project + QStringLiteral(" - ../Б.png");

    fb->showMaximized();   // its own maximize button
    settle();
    EXPECT_EQ(main->windowTitle(), withB);
    fb->showNormal();      // its own restore button
    settle();
    EXPECT_EQ(main->windowTitle(), project);
    fb->showMaximized();
    settle();
    EXPECT_EQ(main->windowTitle(), withB) << "restore, then maximize";

    area->setActiveSubWindow(fa);   // a pick in the Вікно menu
    settle();
    ASSERT_EQ(a->WindowState(), 2);
    EXPECT_EQ(main->windowTitle(), withA) << "a pick in Вікно";
    area->activateNextSubWindow();   // Ctrl+Tab
    settle();
    ASSERT_EQ(b->WindowState(), 2);
    EXPECT_EQ(main->windowTitle(), withB) << "the key that switches pictures";
    area->activatePreviousSubWindow();
    settle();
    EXPECT_EQ(main->windowTitle(), withA);
}

TEST_F(PicWindowInFrame, FrameKeysAreNotThePicturesAndItsMenuClosesTheSameWay)
{
    frmPic* w = open(300, 200, QStringLiteral("../x.png"));
    auto* frame = qobject_cast<QMdiSubWindow*>(w->FrameWindow());
    ASSERT_TRUE(frame);
    for (QAction* a : frame->systemMenu()->actions())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    QPointer<frmPic> alive(w);
    // The control menu's close runs the window's closing (it is refused while
    // an operation runs, and stops it).
    RunLevel = 1;
    QAction* close = nullptr;
    for (QAction* a : frame->systemMenu()->actions())
        if (QString t = a->text().remove(QLatin1Char('&')); t.contains(QStringLiteral("Close")) ||
                                                             t.contains(QStringLiteral("Закрити")))
            close = a;
    ASSERT_TRUE(close);
    close->trigger();
    settle();
    EXPECT_TRUE(alive);
    EXPECT_EQ(RunLevel, 0);
    close->trigger();
    settle();
    EXPECT_FALSE(alive);
}

}  // namespace
