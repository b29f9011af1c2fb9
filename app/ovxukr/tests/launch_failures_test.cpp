// The help and web page items on a desktop where nothing opens a document or a
// page (the program launcher refusing, as without a launcher or a browser): each
// says why on screen instead of nothing, and the main window stays as it was.
#include "app/ovxukr/tests/program_run.h"

#include "commands/toolcommands.h"
#include "platform/helplauncher.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "shell/mainwindow.h"
#include "shell/menutable.h"
#include "testing/eventturn.h"
#include "testing/testsupport.h"
#include "testing/windowmanager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

class LaunchFailures : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        SetHelpRecording(false);
        helpFile = testsupport::scratchDir() + QStringLiteral("/ovxukr.hlp");
        SetHelpFile(helpFile);
        ClearPrompts();
        ClearRecordedLaunches();
    }
    void TearDown() override
    {
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        ProgramRun::TearDown();
    }
    QStringList Asked() const
    {
        QStringList out;
        for (const PromptRequest& r : AskedPrompts())
            out << r.text;
        return out;
    }
    QString helpFile;
};

// Notes the window manager taking a top-level window off the screen (an iconify):
// its window is no longer exposed.
class IconifyLanded : public QObject {
public:
    explicit IconifyLanded(QWidget* w) : window(w->windowHandle()) { window->installEventFilter(this); }
    bool landed = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == window && e->type() == QEvent::Expose && !window->isExposed())
            landed = true;
        return false;
    }

private:
    QWindow* window;
};

}  // namespace

TEST_F(LaunchFailures, HelpItemsSayWhyTheHelpDoesNotOpen)
{
    const struct {
        const char* item;
        bool document;        // the help file is there
        bool launcherWorks;   // something opens it
        int launches;         // what was handed to the launcher
    } cases[] = {
        {"mnuHelpContents", false, true, 0}, {"mnuHelpSearch", false, true, 0},
        {"mnuHelpContents", true, false, 1}, {"mnuHelpSearch", true, false, 1},
        {"mnuHelpContents", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.document ? " with the help file" : " without it") +
                     (c.launcherWorks ? "" : ", no launcher"));
        QFile::remove(helpFile);
        if (c.document)
            ASSERT_TRUE(testsupport::writeBytes(helpFile, "help"));
        SetLaunchRecording(true, !c.launcherWorks);
        ClearRecordedLaunches();
        ClearPrompts();
        const Qt::WindowStates before = MainForm->windowState();
        QAction* action = MainForm->MenuAction(QString::fromLatin1(c.item));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(RecordedLaunches().size(), c.launches);
        QStringList expected;
        if (!c.document)
            expected << HelpFileMissingText(QDir::toNativeSeparators(helpFile));
        else if (!c.launcherWorks)
            expected << HelpViewerMissingText(helpFile);
        EXPECT_EQ(Asked(), expected);
        for (const PromptRequest& r : AskedPrompts())
            EXPECT_EQ(r.style, MsgStyle::Exclamation);
        EXPECT_EQ(MainForm->windowState(), before);
    }
}

TEST_F(LaunchFailures, TheDonationPageThatCannotOpenLeavesTheMainWindowAsItWas)
{
    for (const Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMaximized}) {
        SCOPED_TRACE(int(state));
        MainForm->setWindowState(state);
        MainForm->show();
        const Qt::WindowStates before = MainForm->windowState();
        SetLaunchRecording(true, true);
        ClearRecordedLaunches();
        ClearPrompts();
        MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
        ASSERT_EQ(RecordedLaunches().size(), 1);
        EXPECT_EQ(RecordedLaunches()[0].target, QString::fromLatin1(kDonationAddress));
        EXPECT_EQ(Asked(), QStringList{WebPageNotOpenedText(QString::fromLatin1(kDonationAddress))});
        EXPECT_FALSE(MainForm->isMinimized());
        EXPECT_EQ(MainForm->windowState(), before);
    }
    // Where the page opens, the main window is minimised as before, without a word.
    SetLaunchRecording(true, false);
    ClearPrompts();
    MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
    EXPECT_TRUE(MainForm->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// The same on a virtual X server with a window manager, which iconifies the main
// window when asked and only then: the message is shown over the main window,
// restored, not over an empty desktop, and after OK (pressed on the keyboard) the
// main window is where it was, normal or maximized, and not iconic. The window
// manager comes to the iconify the program asked for when it comes to it (late
// on a busy machine): the main window is looked at once that iconify has landed,
// so that nothing is left for the window manager to do to it.
TEST_F(LaunchFailures, TheDonationPageThatCannotOpenUnderAWindowManager)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(QStringLiteral("LaunchFailures.TheDonationPageThatCannotOpenUnderAWindowManager")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    using testsupport::kWaitBoundMs;
    using testsupport::WmState;
    QWidget* main = MainForm.data();
    auto shownAsBefore = [main](Qt::WindowStates before) {
        return main->windowHandle() && main->windowHandle()->isExposed() && WmState(main) == QLatin1String("Normal") &&
               main->windowState() == before;
    };
    // The window manager's iconify landing: the main window taken off the screen
    // (the program only asks for it; nothing else unmaps the window here).
    IconifyLanded iconified(main);
    for (const Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMaximized}) {
        SCOPED_TRACE(int(state));
        main->setWindowState(state);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAsBefore(state); }, kWaitBoundMs)) << WmState(main).toStdString();
        const Qt::WindowStates before = main->windowState();
        iconified.landed = false;

        // What the user sees when the message is up; then OK on the keyboard.
        struct Seen {
            bool shown = false;
            bool iconifyLanded = false;
            bool mainExposed = false;
            bool mainMinimized = true;
            QString mainWmState;
            bool boxActive = false;
        } seen;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen.shown || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            seen.shown = true;
            watch.stop();
            // The iconify has landed (before the message or while it is up) and
            // the main window is back as it was, the message still up.
            seen.iconifyLanded =
                QTest::qWaitFor([&] { return iconified.landed && shownAsBefore(before); }, kWaitBoundMs);
            seen.mainExposed = main->windowHandle()->isExposed();
            seen.mainMinimized = main->isMinimized();
            seen.mainWmState = WmState(main);
            if (!qEnvironmentVariableIsEmpty("OVX_WM_SCREENSHOT"))
                testsupport::runProgram(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                                   qEnvironmentVariable("OVX_WM_SCREENSHOT") +
                                                                       QString::number(int(state)) + ".png"});
            box->activateWindow();
            // The key goes where the window manager's focus is: on the message.
            seen.boxActive = QTest::qWaitFor([box] { return box->isActiveWindow(); }, kWaitBoundMs);
            testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            QPointer<QMessageBox> guard = box;
            QTimer::singleShot(5000, [guard] {
                if (guard)
                    guard->reject();   // the key did not reach it: fail below, do not hang
            });
        });
        watch.start();
        SetLaunchRecording(true, true);
        ClearRecordedLaunches();
        ClearPrompts();
        MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
        watch.stop();
        EXPECT_EQ(Asked(), QStringList{WebPageNotOpenedText(QString::fromLatin1(kDonationAddress))});
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.iconifyLanded) << "the iconify did not land, or the main window was not back as it was";
        EXPECT_TRUE(seen.boxActive);
        EXPECT_TRUE(seen.mainExposed);
        EXPECT_FALSE(seen.mainMinimized);
        EXPECT_EQ(seen.mainWmState, QStringLiteral("Normal"));
        // After OK, and for good: the one iconify landed before, so the window
        // manager has nothing left to iconify.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownAsBefore(before); }, kWaitBoundMs))
            << WmState(main).toStdString();
    }
    // Where the page opens, the window manager iconifies the main window.
    SetLaunchRecording(true, false);
    ClearPrompts();
    MainForm->MenuAction(QStringLiteral("mnuDonate"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return WmState(main) == QLatin1String("Iconic"); }, kWaitBoundMs));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    wm->terminate();
    wm->waitForFinished(5000);
}
