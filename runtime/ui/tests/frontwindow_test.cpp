// The window in front across a modal dialog (FrontWindowKept) under a real
// window manager: the tool window the dialog came from is in front and active
// again when it closes, but only while the program is the one the planner works
// in; after a turn to another program nothing of ours takes the activation back.
#include "runtime/windowshow.h"

#include "testing/eventturn.h"
#include "testing/windowmanager.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The window the window manager has active, as its root property says.
QString ActiveWindowId()
{
    const QByteArray out = testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    return QString::fromLatin1(out).trimmed();
}

// Shows w and waits until it is on the screen. A window mapped while the window
// manager was still taking the screen may never be shown: it is shown once more.
bool ShownUnderWindowManager(QWidget& w)
{
    w.show();
    if (QTest::qWaitForWindowExposed(&w, 5000))
        return true;
    w.hide();
    QGuiApplication::sync();
    QTest::qWaitFor([&w] { return testsupport::WmState(&w) != QLatin1String("Normal"); }, 30000);
    w.show();
    return QTest::qWaitForWindowExposed(&w, 40000);
}

}  // namespace

TEST(FrontWindowKeeper, TakesTheActivationBackOnlyWhileTheProgramIsActive)
{
    // The other program: any X client that takes the activation when it opens.
    if (!testsupport::haveTool(QStringLiteral("xmessage")))
        GTEST_SKIP() << "xmessage is not installed";
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(
            testsupport::RunUnderWindowManager(QStringLiteral("FrontWindowKeeper.TakesTheActivationBackOnlyWhileTheProgramIsActive")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    using testsupport::kWaitBoundMs;
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(800, 600);
    ASSERT_TRUE(ShownUnderWindowManager(main));
    QWidget tool(&main, Qt::Window);
    tool.setWindowTitle(QStringLiteral("tool"));
    tool.resize(300, 200);
    ASSERT_TRUE(ShownUnderWindowManager(tool));

    for (const bool otherProgram : {false, true}) {
        SCOPED_TRACE(otherProgram ? "the planner went to another program" : "the program active");
        tool.raise();
        tool.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.isActiveWindow(); }, kWaitBoundMs));
        // A dialog of the main window, closed by the program's own work (not by a
        // click on it) after the planner may have turned to another program.
        QDialog dialog(&main);
        dialog.setWindowTitle(QStringLiteral("dialog"));
        dialog.setModal(true);
        QProcess other;
        QString otherId;
        QTimer::singleShot(0, &dialog, [&] {
            if (!QTest::qWaitFor([&] { return dialog.isActiveWindow(); }, kWaitBoundMs)) {
                dialog.reject();
                return;
            }
            if (otherProgram) {
                other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("other"),
                                                         QStringLiteral("another program")});
                // The window manager gives the new program's window the activation.
                QTest::qWaitFor(
                    [&] {
                        return QGuiApplication::applicationState() != Qt::ApplicationActive &&
                               !(otherId = ActiveWindowId()).isEmpty() &&
                               otherId != QString::number(dialog.winId());
                    },
                    kWaitBoundMs);
            }
            dialog.accept();
        });
        {
            const FrontWindowKept front;
            dialog.exec();
            EXPECT_EQ(front.Kept(), tool.windowHandle());
        }
        if (otherProgram) {
            ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
            ASSERT_FALSE(otherId.isEmpty());
            // Nothing of ours comes over the other program: a window of the
            // program activated now would show within this wait.
            EXPECT_FALSE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
                                         2000));
            EXPECT_EQ(ActiveWindowId(), otherId);
            other.kill();
            other.waitForFinished(5000);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return tool.isActiveWindow(); }, kWaitBoundMs))
                << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
        }
    }
    wm->terminate();
    wm->waitForFinished(5000);
}
