// The GPS window's "Огляд..." on a real display with a window manager: the open
// dialog takes the name of a log file that does not exist yet.
#include "livefixture.h"

#include "live/ui/gpswindow.h"
#include "platform/promptsink.h"
#include "runtime/ui/widgetprompt.h"
#include "testing/windowmanager.h"

#include <QApplication>
#include <QDir>
#include "runtime/ui/filechooser.h"
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

TEST_F(LiveFeed, GpsBrowseChoosesANewLogFileUnderAWindowManager)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager(QStringLiteral("LiveFeed.GpsBrowseChoosesANewLogFileUnderAWindowManager")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    InstallWidgetPrompts();
    const QString logs = folder + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString chosen = logs + QStringLiteral("/new-log.txt");
    ASSERT_FALSE(QFileInfo::exists(chosen));

    QPointer<frmGPS> window = new frmGPS(nullptr);
    window->show();
    // A cap, not a measure: a busy display is slow. A window mapped while the
    // window manager was still taking the screen may never be shown: it is
    // shown once more then.
    if (!QTest::qWaitForWindowExposed(window.data(), 20000)) {
        // Shown anew once the window system has taken it off: the hide has made
        // its round trip, and the window manager holds it as shown no more.
        window->hide();
        QGuiApplication::sync();
        ASSERT_TRUE(QTest::qWaitFor([&window] { return testsupport::WmState(window.data()) != QLatin1String("Normal"); }, 30000));
        window->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data(), 40000));
    window->Text8->setText(logs + QStringLiteral("/gps.txt"));   // not there: the dialog opens in its folder

    // The dialog as the user sees it: the new name typed, then Enter.
    bool seen = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
        if (!dialog || seen || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        seen = true;
        watch.stop();
        // The keys go to the focused window: the dialog's, once the window
        // manager has given it the focus (however long a busy machine takes),
        // to its name box.
        dialog->activateWindow();
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const bool focused = QTest::qWaitFor(
            [dialog, name] {
                return dialog->isActiveWindow() && name && name->hasFocus() &&
                       testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() ==
                           QByteArray::number(dialog->winId());
            },
            30000);
        if (!focused) {
            ADD_FAILURE() << "the dialog did not take the focus";
            dialog->reject();
            return;
        }
        testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("20"), QStringLiteral("new-log.txt")});
        testsupport::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTimer::singleShot(30000, [] {
            // The name was refused: close what is open (a "not found" box too),
            // fail below, do not hang.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && !qobject_cast<frmGPS*>(d))
                    d->reject();
        });
    });
    watch.start();
    window->Command4->click();
    watch.stop();
    ASSERT_TRUE(seen) << "no file dialog was shown";
    EXPECT_EQ(window->Text8->text(), chosen);
    EXPECT_FALSE(QFileInfo::exists(chosen)) << "choosing the name makes no file";
    window->close();
    SetPromptHandler(nullptr);
    wm->terminate();
    wm->waitForFinished(5000);
}
