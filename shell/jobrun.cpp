// RunJobFile: the batch job inside the program — the main window's caption, the
// end messages, the wait and the end of the program.
#include "commands/jobrunner.h"

#include "picture/ui/gridwindow.h"
#include "platform/promptsink.h"
#include "platform/tempdir.h"
#include "runtime/mainwindowport.h"
#include "runtime/operation.h"
#include "shell/startup.h"
#include "runtime/uitext/uitext.h"

#include <QtDebug>
#include <exception>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <csignal>
#include <cstdio>

namespace {

// The 2 s wait after the completed caption; OVX_START_WAIT_MS (the start-up's wait
// setting) replaces each second by that many milliseconds.
void JobPause(double seconds)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("OVX_START_WAIT_MS", &ok);
    PauseSeconds(ok ? seconds * ms / 1000.0 : seconds);
}

// The caption goes to the main window and, for a caller without a screen, to
// standard output as one line.
void SetJobCaption(const QString& caption)
{
    SetMainCaption(caption);
    const QByteArray line = caption.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

bool gJobFileRan = false;

}  // namespace

bool JobFileRan() { return gJobFileRan; }

void RunJobFile(const QString& jobPath)
{
    gJobFileRan = true;
    // From here to the end of the program nothing waits for a person, on a screen
    // or not: every message goes to standard error (and a failed line's reason
    // to its log).
    UnattendedPrompts unattended;
    // A file-size limit (ulimit -f) makes a write fail with its reason, as a full
    // disk does, instead of ending the program in the middle of a line: the line
    // fails, leaves no part-written file, and the run ends as it should.
    std::signal(SIGXFSZ, SIG_IGN);
    // 1. The main window shows the job in its caption and steps aside.
    SetJobCaption(jobPath);
    if (MainWindowPort.setGridTicked)
        MainWindowPort.setGridTicked(false);
    if (MainWindowPort.showMinimized)
        MainWindowPort.showMinimized();
    if (GridView)
        GridView->close();

    JobSteps steps = ProgramJobSteps();
    steps.setCaption = SetJobCaption;
    JobRunResult result;
    try {
        result = RunJobLines(jobPath, steps);
    } catch (const std::exception& e) {
        // A fault outside a line's own checks ends the run as a failed line.
        qWarning("job run: %s", e.what());
        result.status = JobStatus::Failed;
    } catch (...) {
        // The batch job's outermost boundary: the program still ends with a status.
        result.status = JobStatus::Failed;
    }

    // 4. The end: errors are ignored from here.
    if (RunLevel > 0)
        EndOperation();
    int style = 0;
    const QString message = JobEndMessage(jobPath, result, &style);
    // "Job completed" only for a run that completed: a line that failed, even one
    // followed by lines done, or a line left to another run, leaves the run not
    // completed. A line the job file's rule skips is handled.
    if (result.completed()) {
        SetMainStatus(QString());
        SetJobCaption(QString::fromLatin1(kJobCompletedCaption));
        JobPause(2);
    } else if (!message.isEmpty()) {
        MsgBoxU(message, style);
    }
    // The closing sequence does not run and no setting is written; the run's
    // private temporary folder still goes.
    RemovePrivateTempDir();
    // Every line not made is named: the failed ones with their reasons, then those
    // left to other runs, then those the rule skipped.
    QStringList failed = result.failedLines;
    if (!result.stopReason.isEmpty())
        failed << result.stopReason;
    failed << result.leftLines << result.skippedLines;
    for (const QString& reason : failed) {
        const QByteArray line = (jobPath + QStringLiteral(": ") + reason).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::fflush(stderr);
    EndProgram(JobExitStatus(result));
}

void InstallJobRunner()
{
    StartupHooks.runJobFile = [](const QString& path) { RunJobFile(path); };
}
