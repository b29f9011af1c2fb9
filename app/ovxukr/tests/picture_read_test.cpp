// Opening a picture as the user does ("Відкрити зображення"), through the main
// program's binding: a read that lasts leaves the windows repainting, shows in
// the status line and ends on "Стій" clicked on the menu bar; a tiny picture gets
// a window whose title bar has room for its caption and its buttons.
#include "app/ovxukr/tests/program_run.h"
#include "testing/windowmanager.h"

#include "picture/picturedecoder.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>

#include <cerrno>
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

}  // namespace

// On a virtual X server with a window manager: the stand-in decoder never
// answers; the user clicks "Стій" on the menu bar with the mouse.
TEST_F(PictureRead, AReadThatLastsRepaintsAndStopsFromTheMenuBar)
{
    if (!testsupport::UnderWindowManager()) {
        const testsupport::WindowManagerRun run =
            testsupport::RunUnderWindowManager(QStringLiteral("PictureRead.AReadThatLastsRepaintsAndStopsFromTheMenuBar"));
        if (run.skipped)
            GTEST_SKIP() << run.output.toStdString();
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    MainWindow* main = MainForm.data();
    main->resize(1100, 700);   // the whole menu bar shows, "Стій" last
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }, 10000));

    const QString dir = testsupport::scratchDir();
    const QString path = dir + "/slow.png";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "PNG"));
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
        if (seen.clicked || !main->mnuStop->isEnabled() || seen.ticks < 20)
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
    EXPECT_EQ(seen.status, QStringLiteral("Читання зображення slow.png..."));
    EXPECT_FALSE(seen.openEnabled);
    // Stopped: no window, no word but the file chooser, the status says so, the
    // decoder is gone and the menus are back.
    EXPECT_TRUE(PictureWindows().isEmpty());
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    const pid_t pid = pid_t(testsupport::readBytes(dir + "/decoder.pid").trimmed().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
    EXPECT_FALSE(main->mnuStop->isEnabled());
    EXPECT_TRUE(main->menu[1]->menuAction()->isEnabled());
    EXPECT_EQ(RunLevel, 0);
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
