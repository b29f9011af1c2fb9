// A test case run again on a virtual X server (Xvfb) with a real window manager
// (openbox): for what only a window manager does to top-level windows (iconify,
// restore, focus), which neither the offscreen platform nor a bare X server shows.
//
//     if (!testsupport::UnderWindowManager()) {
//         testsupport::ReportWindowManagerRun(testsupport::RunUnderWindowManager("Suite.Case"));
//         return;
//     }
//     ... the case itself, on the xcb platform, the window manager running ...
#pragma once
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace testsupport {

constexpr const char* kWindowManagerChildVariable = "OVX_WINDOW_MANAGER_CHILD";

// True in the child run on the virtual X server.
inline bool UnderWindowManager() { return qEnvironmentVariable(kWindowManagerChildVariable) == QLatin1String("1"); }

struct WindowManagerRun {
    bool skipped = false;   // xvfb-run or the window manager is not installed
    bool passed = false;
    QString output;
};

// Runs the one case of this test program (a gtest filter) under xvfb-run, on the
// xcb platform, with kWindowManagerChildVariable set; the child starts the window
// manager itself (StartWindowManager). screen is the virtual screen's
// width x height x depth.
inline WindowManagerRun RunUnderWindowManager(const QString& filter, int timeoutMs = 120000,
                                              const QString& screen = QStringLiteral("1280x1024x24"))
{
    WindowManagerRun run;
    for (const char* tool : {"xvfb-run", "openbox", "xprop", "xdotool"})
        if (!haveTool(QString::fromLatin1(tool))) {
            run.skipped = true;
            run.output = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return run;
        }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWindowManagerChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a looks for a free display from the number given: runs of other test
    // programs at the same time start their search elsewhere, so two never race
    // for one display (xvfb-run's own search from 99 is not atomic).
    const QString firstDisplay = QString::number(100 + QCoreApplication::applicationPid() % 3000);
    child.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-n"), firstDisplay,
                                             QStringLiteral("-s"), QStringLiteral("-screen 0 ") + screen,
                                             QCoreApplication::applicationFilePath(),
                                             QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        run.output = QStringLiteral("the run under the window manager did not end: ") + QString::fromUtf8(child.readAll());
        return run;
    }
    run.output = QString::fromUtf8(child.readAll());
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

// The parent's side of a case run again under the window manager: its result,
// or a skip when the tools are missing. The caller returns right after it.
inline void ReportWindowManagerRun(const WindowManagerRun& run)
{
    if (run.skipped)
        GTEST_SKIP() << run.output.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

// The ICCCM state the window manager gives a top-level window: "Normal", "Iconic",
// "Withdrawn", or "" when it has given none.
inline QString WmState(const QWidget* w)
{
    const QByteArray out = runProgram(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_STATE")});
    const int at = out.indexOf("window state: ");
    if (at < 0)
        return {};
    return QString::fromLatin1(out.mid(at + 14).split('\n').value(0)).trimmed();
}

// Starts openbox on the display and waits until it manages the screen (it names
// itself on the root window). The window manager ends with the returned process.
inline std::unique_ptr<QProcess> StartWindowManager()
{
    auto wm = std::make_unique<QProcess>();
    wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm->waitForStarted(5000))
        return nullptr;
    const bool up = QTest::qWaitFor(
        [] {
            return runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id");
        },
        10000);
    if (!up)
        return nullptr;
    return wm;
}

}  // namespace testsupport
