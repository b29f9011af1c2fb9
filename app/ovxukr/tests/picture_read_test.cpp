// Opening a picture as the user does ("Відкрити зображення"), through the main
// program's binding: a read that lasts leaves the windows repainting, shows in
// the status line and ends on "Стій" clicked on the menu bar; a tiny picture gets
// a window whose title bar has room for its caption and its buttons.
#include "app/ovxukr/tests/program_run.h"
#include "testing/eventturn.h"
#include "testing/stoppresser.h"
#include "testing/windowmanager.h"

#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "shell/closing.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSet>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>

namespace {

// Counts the paint events of every widget while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, e);
    }
};

class PictureRead : public ProgramRun {
protected:
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        PictureDecoderStallMs = kDecoderStallMs;
        ClearPrompts();
        ProgramRun::TearDown();
    }
    // Opens path as the user does: File > "Відкрити зображення", the file chosen.
    void OpenFromMenu(const QString& path)
    {
        QueuePromptText(path);
        MainForm->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    }
};

// The stand-in decoder's process, as it wrote it down at its start in dir (0:
// not yet started, however long a busy machine takes to start it).
pid_t DecoderPid(const QString& dir)
{
    return pid_t(testsupport::readBytes(dir + "/decoder.pid").trimmed().toInt());
}

bool DecoderStarted(const QString& dir) { return DecoderPid(dir) > 0; }

// Gone: ended and waited for. A stop that the read does not heed within a
// moment leaves the decoder to the read's worker to end: waited for.
bool DecoderGone(const QString& dir)
{
    const pid_t pid = DecoderPid(dir);
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The read of the picture name is under way in its frame: Стій offered, the run
// level set and the read told in the status line (the last step of the frame's
// start).
bool ReadShows(const QString& name)
{
    return MainForm->mnuStop->isEnabled() && RunLevel != 0 &&
           StatusText == QStringLiteral("Читання зображення %1...").arg(name);
}

bool DecoderEnds(const QString& dir)
{
    return QTest::qWaitFor([&dir] { return DecoderGone(dir); }, testsupport::kWaitBoundMs);
}

// The keys the program has been given, by their release: a press that a
// shortcut takes comes as no key event, its release always does.
class KeysReceived : public QObject {
public:
    KeysReceived() { qApp->installEventFilter(this); }
    ~KeysReceived() override { qApp->removeEventFilter(this); }
    bool Has(int key) const { return keys.contains(key); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease)
            keys.insert(static_cast<QKeyEvent*>(e)->key());
        return QObject::eventFilter(watched, e);
    }

private:
    QSet<int> keys;
};

}  // namespace

// On a virtual X server with a window manager: the stand-in decoder never
// answers; the user clicks "Стій" on the menu bar with the mouse.
TEST_F(PictureRead, AReadThatLastsRepaintsAndStopsFromTheMenuBar)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(QStringLiteral("PictureRead.AReadThatLastsRepaintsAndStopsFromTheMenuBar")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    MainWindow* main = MainForm.data();
    main->resize(1100, 700);   // the whole menu bar shows, "Стій" last
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); },
                                testsupport::kWaitBoundMs));

    const QString dir = testsupport::scratchDir();
    // A PPM goes to the decoder (a small PNG or BMP would be decoded in the program).
    const QString path = dir + "/slow.ppm";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "PPM"));
    const QString decoder = dir + "/slowdecoder";
    ASSERT_TRUE(testsupport::writeBytes(decoder, ("#!/bin/sh\necho $$ > '" + dir + "/decoder.pid'\nexec sleep 600\n").toUtf8()));
    QFile::setPermissions(decoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PictureDecoderProgramHook = [decoder] { return decoder; };
    // The stand-in makes no progress: only the click may end its read here,
    // however long a busy machine takes to deliver it.
    PictureDecoderStallMs = 600'000;

    // What the user sees while the read lasts, then the click on "Стій".
    struct Seen {
        bool clicked = false;
        int ticks = 0;
        int paints = 0;
        QString status;
        bool openEnabled = true;
        bool stopShown = false;
    } seen;
    PaintCounter painted;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++seen.ticks;
        main->update();
        if (seen.clicked || !ReadShows(QStringLiteral("slow.ppm")) || seen.ticks < 20 || !DecoderStarted(dir))
            return;
        seen.clicked = true;
        seen.paints = painted.paints;
        seen.status = StatusText;
        seen.openEnabled = main->menu[1]->menuAction()->isEnabled();
        const QRect stop = main->menuBar()->actionGeometry(main->mnuStop);
        seen.stopShown = main->menuBar()->rect().contains(stop);
        const QPoint at = main->menuBar()->mapToGlobal(stop.center());
        testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                            QString::number(at.y()), QStringLiteral("click"),
                                                            QStringLiteral("1")});
    });
    // A click that never lands must not hang the run: it fails below.
    QTimer::singleShot(30000, [] { RunLevel = 0; });
    watch.start();
    QElapsedTimer clock;
    clock.start();
    ClearPrompts();
    QueuePromptText(path);   // File > "Відкрити зображення", the file chosen
    QueuePromptButton(1);    // a message that should not come must not wait for a hand
    main->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    const qint64 took = clock.elapsed();
    watch.stop();

    ASSERT_TRUE(seen.clicked) << "Стій was never offered";
    EXPECT_TRUE(seen.stopShown);
    EXPECT_LT(took, 20000) << "the click did not stop the read";
    // The windows painted and the timers ran while the decoder worked.
    EXPECT_GT(seen.paints, 0);
    EXPECT_GE(seen.ticks, 20);
    // The read showed in the status line, the menus held back as in every long
    // operation.
    EXPECT_EQ(seen.status, QStringLiteral("Читання зображення slow.ppm..."));
    EXPECT_FALSE(seen.openEnabled);
    // Stopped: no window, no word but the file chooser, the status says so, the
    // decoder is gone and the menus are back.
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_TRUE(DecoderEnds(dir));
    EXPECT_FALSE(main->mnuStop->isEnabled());
    EXPECT_TRUE(main->menu[1]->menuAction()->isEnabled());
    EXPECT_EQ(RunLevel, 0);
}

namespace {

// Under the window manager: the main window shown and active, a picture whose read
// never ends (the stand-in decoder sleeps, with no stall time to end it; a
// picture of many declared pixels, so that no limit of the read ends it first)
// chosen for "Відкрити зображення".
struct LastingRead {
    QString dir, path;
    bool ready = false;
};

LastingRead StartLastingRead(MainWindow* main)
{
    LastingRead r;
    main->resize(1100, 700);
    main->show();
    main->activateWindow();
    if (!QTest::qWaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed() && main->isActiveWindow(); },
                         testsupport::kWaitBoundMs))
        return r;
    r.dir = testsupport::scratchDir();
    r.path = r.dir + "/wide.png";
    QImage image(4000, 4000, QImage::Format_Grayscale8);
    image.fill(90);
    if (!image.save(r.path, "PNG"))
        return r;
    const QString decoder = r.dir + "/slowdecoder";
    if (!testsupport::writeBytes(decoder, ("#!/bin/sh\necho $$ > '" + r.dir + "/decoder.pid'\nexec sleep 600\n").toUtf8()))
        return r;
    QFile::setPermissions(decoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PictureDecoderProgramHook = [decoder] { return decoder; };
    // The stand-in makes no progress: only the user may end its read here
    // (never the stall time, before a key a busy machine is slow to deliver).
    PictureDecoderStallMs = 600'000;
    r.ready = true;
    return r;
}

bool MapPropertiesShown()
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("frmMapPro") && w->isVisible())
            return true;
    return false;
}

// The keys go where the window manager's focus is: on the main window, which the
// file chooser's turn may have left without it.
bool Activate(QWidget* w)
{
    if (w->isActiveWindow())
        return true;
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow(); }, testsupport::kWaitBoundMs);
}

void PressKeys(const QString& keys)
{
    testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

}  // namespace

// F8 pressed on the X server while a picture is read: the map properties stay
// shut (the command is held as the menus are) and the read goes on until Стій,
// which alone ends it "stopped".
TEST_F(PictureRead, F8DuringAReadOpensNothingAndStopsNothing)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(QStringLiteral("PictureRead.F8DuringAReadOpensNothingAndStopsNothing")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    MainWindow* main = MainForm.data();
    const LastingRead read = StartLastingRead(main);
    ASSERT_TRUE(read.ready);

    struct Seen {
        bool pressed = false;
        bool mapShown = false;
        bool stopped = false;
        qint16 runLevel = -1;
        QString status;
    } seen;
    KeysReceived keys;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        seen.mapShown = seen.mapShown || MapPropertiesShown();
        if (!ReadShows(QStringLiteral("wide.png")))
            return;
        if (!seen.pressed) {
            seen.pressed = Activate(main);
            if (seen.pressed)
                PressKeys(QStringLiteral("F8"));
            return;
        }
        // Once the program has had the key, the decoder started: the read
        // still runs, then the user stops it.
        if (seen.stopped || !keys.Has(Qt::Key_F8) || !DecoderStarted(read.dir))
            return;
        seen.stopped = true;
        seen.runLevel = RunLevel;
        seen.status = StatusText;
        main->mnuStop->trigger();
    });
    QTimer::singleShot(30000, [] { RequestStop(); });   // never hang the run
    watch.start();
    ClearPrompts();
    QueuePromptText(read.path);   // File > "Відкрити зображення", the file chosen
    QueuePromptButton(1);         // a message that should not come must not wait for a hand
    main->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    // A key held back must not come out after the read: a key pressed now (Shift,
    // which does nothing) comes after every key pressed before it, and what
    // those set going has had its turn once it came.
    ASSERT_TRUE(seen.pressed) << "the read never showed";
    ASSERT_TRUE(Activate(main));
    PressKeys(QStringLiteral("shift"));
    EXPECT_TRUE(QTest::qWaitFor([&keys] { return keys.Has(Qt::Key_Shift); }, testsupport::kWaitBoundMs));
    EXPECT_TRUE(testsupport::QueuedEventsRan());
    watch.stop();

    EXPECT_FALSE(seen.mapShown || MapPropertiesShown()) << "F8 opened the map properties inside the read";
    EXPECT_EQ(seen.runLevel, qint16(OperationCode::Quiet)) << "the read did not last until Стій";
    EXPECT_EQ(seen.status, QStringLiteral("Читання зображення wide.png..."));
    EXPECT_EQ(AskedPrompts().size(), 1);   // the file chooser only
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_TRUE(DecoderEnds(read.dir));
    // Idle again, F8 opens the map properties.
    ASSERT_TRUE(Activate(main));
    PressKeys(QStringLiteral("F8"));
    EXPECT_TRUE(QTest::qWaitFor([] { return MapPropertiesShown(); }, testsupport::kWaitBoundMs));
}

// The window manager's close (Alt+F4) while a picture is read: one close stops
// the read and closes the program, with its question.
TEST_F(PictureRead, OneCloseDuringAReadStopsItAndCloses)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(QStringLiteral("PictureRead.OneCloseDuringAReadStopsItAndCloses")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    MainWindow* main = MainForm.data();
    const LastingRead read = StartLastingRead(main);
    ASSERT_TRUE(read.ready);

    bool pressed = false;
    int ticksAfter = 0;
    const quint64 stopsBefore = StopRequestCount();
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A key the window manager did not take yet (it takes its keys a
        // moment after it says it manages the screen, longer on a busy
        // machine) never reached the program: pressed again every 2 s until a
        // close did. The program meets one close.
        if (pressed) {
            if (StopRequestCount() == stopsBefore && ++ticksAfter % 40 == 0 && Activate(main))
                PressKeys(QStringLiteral("alt+F4"));
            return;
        }
        // A close during the read: its decoder started.
        if (!main->mnuStop->isEnabled() || !DecoderStarted(read.dir))
            return;
        pressed = Activate(main);
        if (pressed)
            PressKeys(QStringLiteral("alt+F4"));
    });
    QTimer::singleShot(30000, [] { RequestStop(); });   // never hang the run
    watch.start();
    ClearPrompts();
    QueuePromptText(read.path);
    QueuePromptButton(MsgAnswer::Yes);   // "Ви впевнені, що хочете припинити роботу програми"
    QElapsedTimer clock;
    clock.start();
    main->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    const qint64 took = clock.elapsed();
    watch.stop();
    ASSERT_TRUE(pressed) << "the read never showed";
    EXPECT_LT(took, 20000) << "the close did not stop the read";
    EXPECT_TRUE(DecoderEnds(read.dir));
    EXPECT_TRUE(PictureWindows().isEmpty());

    const bool closed = QTest::qWaitFor([this] { return !ended.empty(); }, testsupport::kWaitBoundMs);
    const auto asked = AskedPrompts();
    QStringList said;
    for (const PromptRequest& p : asked)
        said << p.text;
    ASSERT_TRUE(closed) << "the program did not close; run level " << RunLevel << ", close after the stop "
                        << CloseAfterStop << ", status " << StatusText.toStdString() << ", asked: "
                        << said.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].text, CloseQuestion);
    EXPECT_FALSE(main->isVisible());
}

// An 11 x 11 picture: the frame is at least the least width, its title bar shows
// the whole caption and the close button apart from the icon, and the picture is
// centred in it.
TEST_F(PictureRead, ATinyPictureGetsAWindowItsTitleBarFits)
{
    MainForm->show();
    const QString path = testsupport::scratchDir() + "/tiny.png";
    QImage image(11, 11, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
    OpenFromMenu(path);
    ASSERT_EQ(PictureWindows().size(), 1);
    auto* pic = dynamic_cast<frmPic*>(PictureWindows()[0]);
    ASSERT_TRUE(pic);
    auto* frame = qobject_cast<QMdiSubWindow*>(pic->FrameWindow());
    ASSERT_TRUE(frame);
    LetEventsRun();
    EXPECT_GE(frame->width(), kLeastPictureFrameWidth);
    EXPECT_GE(frame->width(), frame->minimumSizeHint().width());

    QStyleOptionTitleBar title;
    title.initFrom(frame);
    title.text = frame->windowTitle();
    title.icon = frame->windowIcon();
    title.titleBarFlags = frame->windowFlags();
    title.titleBarState = int(frame->windowState());
    title.subControls = QStyle::SC_All;
    const int titleHeight = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, frame);
    title.rect = QRect(0, 0, frame->width(), titleHeight);
    const QRect label = frame->style()->subControlRect(QStyle::CC_TitleBar, &title, QStyle::SC_TitleBarLabel, frame);
    const QRect icon = frame->style()->subControlRect(QStyle::CC_TitleBar, &title, QStyle::SC_TitleBarSysMenu, frame);
    const QRect close = frame->style()->subControlRect(QStyle::CC_TitleBar, &title, QStyle::SC_TitleBarCloseButton, frame);
    EXPECT_GE(label.width(), frame->fontMetrics().horizontalAdvance(frame->windowTitle()))
        << qPrintable(frame->windowTitle()) << " in " << label.width();
    EXPECT_FALSE(close.isEmpty());
    EXPECT_FALSE(close.intersects(icon));
    EXPECT_TRUE(QRect(0, 0, frame->width(), titleHeight).contains(close));

    // The picture in the middle of the wider window.
    EXPECT_NEAR(pic->Picture1->Left, (pic->PictureArea->width() - 11) / 2, 1);
}

// A picture chosen on a share whose every look hangs ("Відкрити зображення"):
// the look at the chosen name, then the looks at the picture's files, each run
// while the window answers, and "Стій" ends the open wherever it hangs. No
// window is made, nothing more is said, and the next open of the file is whole.
TEST_F(PictureRead, APictureWhoseLooksHangEndsOnStopWithTheWindowAnswering)
{
    const QString dir = testsupport::scratchDir();
    const QString path = dir + "/share.png";
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "PNG"));
    const struct Case {
        const char* name;
        bool dialogHangs;   // else the picture's own looks hang
    } cases[] = {{"the look at the chosen name", true}, {"the looks at the picture's files", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> release{false};
        std::atomic<int> hung{0};
        const auto hang = [&](const QString&) {
            ++hung;
            // Delayed, as on a share that does not answer, until the test lets it go.
            for (int i = 0; i < 3000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        if (c.dialogHangs)
            ChosenFileLookHook = hang;
        else
            PictureFileAccessHook = hang;
        testsupport::StopPresser watch(1000, [] {
            if (MainForm->mnuStop->isEnabled())
                MainForm->mnuStop->trigger();   // Стій
        });
        ClearPrompts();
        QueuePromptText(path);   // File > "Відкрити зображення", the file chosen
        QueuePromptButton(1);    // a message that should not come must not wait for a hand
        MainForm->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
        const qint64 took = watch.elapsed();
        watch.stop();
        EXPECT_GE(hung, 1);
        EXPECT_GE(watch.ticks(), 25) << "the window answered while the share did not";
        EXPECT_LT(took, 10000) << "Стій did not end the open";
        EXPECT_TRUE(PictureWindows().isEmpty());
        EXPECT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
        EXPECT_EQ(RunLevel, 0);
        release = true;
        WaitForWorkers();
        ChosenFileLookHook = nullptr;
        PictureFileAccessHook = nullptr;
    }
    ClearPrompts();
    QueuePromptText(path);
    MainForm->MenuAction(QStringLiteral("mnuFileOpenPic"))->trigger();
    ASSERT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(DibWidth(PictureWindows().first()->dib), 12);
}
