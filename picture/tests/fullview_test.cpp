// The full-screen view: the key and drag arithmetic on a 1024 x 768 screen, then
// the window itself under a virtual X server of that size.
#include "picture/fullview.h"
#include "picture/picturebox.h"
#include "picture/ui/fullwindow.h"
#include "picture/ui/pictureboxview.h"
#include "runtime/commandindex.h"
#include "testing/testsupport.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QSize kScreen(1024, 768);

// The bound of a wait for the view to take the keys: only reached when it never
// does (a virtual screen on a busy machine may be slow).
constexpr int kActiveWithinMs = 30000;
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

// One step: a key (code, shift bits, whether it is a modifier key itself) or a
// drag (press at x/y 0, last move at dx/dy), repeated times times.
struct Step {
    int code = 0;
    int shift = 0;
    bool modifierKey = false;
    bool drag = false;
    int dx = 0, dy = 0;
    int times = 1;
};
Step Key(int code, int shift = 0, int times = 1) { return {code, shift, false, false, 0, 0, times}; }
Step Modifier(int shift) { return {0, shift, true}; }
Step Drag(int dx, int dy) { return {0, 0, false, true, dx, dy}; }

struct Case {
    const char* what;
    QSize picture;
    std::vector<Step> steps;
    int left, top;
    FullViewKeyEffect last;   // of the last key step
};

TEST(FullViewArithmetic, KeysAndDragsOnA1024x768Screen)
{
    using E = FullViewKeyEffect;
    const Case cases[] = {
        {"centred when wider", {1224, 500}, {}, -100, 134, E::Nothing},
        {"Left twice", {1224, 500}, {Key(kLeft, 0, 2)}, -80, 134, E::Moved},
        {"Right 30 times stops", {1224, 500}, {Key(kRight, 0, 30)}, -200, 134, E::Moved},
        {"Left stops at 0", {1224, 500}, {Key(kLeft, 0, 30)}, 0, 134, E::Moved},
        {"Up cannot pan: no close", {1224, 500}, {Key(kUp)}, -100, 134, E::Nothing},
        {"Down cannot pan: no close", {1224, 500}, {Key(kDown)}, -100, 134, E::Nothing},
        {"as wide as the screen: Left", {1024, 768}, {Key(kLeft)}, 0, 0, E::Nothing},
        {"as wide as the screen: Right", {1024, 768}, {Key(kRight)}, 0, 0, E::Nothing},
        {"small: centred", {800, 600}, {}, 112, 84, E::Nothing},
        {"halves to even (0.5)", {1023, 767}, {}, 0, 0, E::Nothing},
        {"halves to even (1.5)", {1021, 765}, {}, 2, 2, E::Nothing},
        {"Shift alone", {1224, 500}, {Modifier(kShift)}, -100, 134, E::Nothing},
        {"Ctrl alone", {1224, 500}, {Modifier(kCtrl)}, -100, 134, E::Nothing},
        {"Alt alone", {1224, 500}, {Modifier(kAlt)}, -100, 134, E::Nothing},
        {"Shift+Left", {1224, 500}, {Key(kLeft, kShift)}, -99, 134, E::Moved},
        {"Ctrl+Right", {1224, 500}, {Key(kRight, kCtrl)}, -101, 134, E::Moved},
        {"Alt+Right", {1224, 500}, {Key(kRight, kAlt)}, -101, 134, E::Moved},
        {"Ctrl+A", {1224, 500}, {Key('A', kCtrl)}, -100, 134, E::Nothing},
        {"A", {1224, 500}, {Key('A')}, -100, 134, E::Close},
        {"Enter", {1224, 500}, {Key(13)}, -100, 134, E::Close},
        {"Esc", {1224, 500}, {Key(27)}, -100, 134, E::Close},
        {"tall: Down 30 times", {500, 968}, {Key(kDown, 0, 30)}, 262, -200, E::Moved},
        {"tall: Up, Shift+Down", {500, 968}, {Key(kUp), Key(kDown, kShift)}, 262, -91, E::Moved},
        {"drag 300 -> 240", {1224, 500}, {Drag(-60, 0)}, -160, 134, E::Nothing},
        {"drag too far right", {1224, 500}, {Drag(500, 0)}, 0, 134, E::Nothing},
        {"drag too far left", {1224, 500}, {Drag(-500, 0)}, -200, 134, E::Nothing},
        {"drag down on a wide picture", {1224, 500}, {Drag(0, 50)}, -100, 134, E::Nothing},
        {"drag on a picture as wide as the screen", {1024, 768}, {Drag(-60, -60)}, 0, 0, E::Nothing},
        {"drag both ways on a large picture", {2024, 968}, {Drag(30, -70)}, -470, -170, E::Nothing},
    };
    for (const Case& c : cases) {
        FullViewPlacement view;
        view.screen = kScreen;
        view.picture = c.picture;
        view.Centre();
        E last = E::Nothing;
        for (const Step& s : c.steps)
            for (int k = 0; k < s.times; ++k) {
                if (s.drag)
                    FullViewDrag(view, 300, 200, 300 + s.dx, 200 + s.dy);
                else
                    last = FullViewKey(view, s.code, s.shift, s.modifierKey);
            }
        EXPECT_EQ(view.left, c.left) << c.what;
        EXPECT_EQ(view.top, c.top) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

// The window as the user drives it, on a 1024 x 768 screen.
void FullWindowUnderX()
{
    RegisterFullWindow();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), kScreen);
    auto open = [](int width, int height) -> frmFull* {
        auto* w = qobject_cast<frmFull*>(LoadRegisteredWindow(QStringLiteral("frmFull")));
        if (!w)
            return nullptr;
        w->Picture1->Resize(width, height);
        w->Picture1->BackColor = 0x00FF00;
        w->Picture1->Cls();
        // Shown as the command shows it: it takes the keys by itself, with no
        // window manager to activate it.
        ShowRegisteredWindow(QStringLiteral("frmFull"), WindowShow::Modeless);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, kActiveWithinMs)) << "the view did not take the keys";
        return w;
    };
    QPointer<frmFull> w = open(1224, 500);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isActiveWindow());
    EXPECT_EQ(w->geometry(), QRect(QPoint(0, 0), kScreen)) << "the client area is the screen";
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(100, 100, 100));
    EXPECT_EQ(w->Picture1->Left, -100);
    EXPECT_EQ(w->Picture1View->geometry(), QRect(-100, 134, 1224, 500));
    EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);

    // A drag moves once, at the release.
    QTest::mouseMove(w->Picture1View, QPoint(350, 100));
    QTest::mousePress(w->Picture1View, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(w->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(w->Picture1View, QPoint(240, 100));
    EXPECT_EQ(w->Picture1->Left, -100);
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, QPoint(240, 100));
    EXPECT_EQ(w->Picture1->Left, -160);
    EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);

    // Returning to the view centres the picture again.
    QWidget other;
    other.setGeometry(10, 10, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kActiveWithinMs));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, kActiveWithinMs));
    EXPECT_EQ(w->Picture1->Left, -100);

    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Left);
    EXPECT_EQ(w->Picture1->Left, -80);
    QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(w->Picture1->Left, -79);
    for (Qt::Key k : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt}) {
        QTest::keyPress(w, k);
        QTest::keyRelease(w, k);
    }
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Up);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Picture1->Left, -79);
    QTest::keyClick(w, Qt::Key_A);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "A closes the view and the window goes";

    // A double click closes it too; a small picture sits centred.
    w = open(800, 600);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Picture1View->geometry(), QRect(112, 84, 800, 600));
    QTest::mouseDClick(w->Picture1View, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    if (qEnvironmentVariableIsSet("OVX_SHOT_DIR")) {
        w = open(1224, 600);
        // Painted and put on the screen before the shot: the shot's request
        // comes after the paint's on the one connection to the window system.
        w->repaint();
        screen->grabWindow(0).save(qEnvironmentVariable("OVX_SHOT_DIR") + "/fullview.png");
        w->close();
    }
}

TEST(FullWindow, KeysDragsAndClosingUnderX)
{
    if (qEnvironmentVariable("OVX_FULLVIEW_CHILD") == "1") {
        FullWindowUnderX();
        return;
    }
    if (!testsupport::haveTool("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVX_FULLVIEW_CHILD", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=FullWindow.KeysDragsAndClosingUnderX"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
