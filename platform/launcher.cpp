#include "platform/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QUrl>

namespace {
QMutex gLock;
bool gRecording = false;
bool gRecordedFail = false;
QList<LaunchCall> gCalls;

// Records the call while recording: the answer is then in *answer.
bool record(const LaunchCall& call, bool* answer)
{
    QMutexLocker l(&gLock);
    if (!gRecording)
        return false;
    gCalls.append(call);
    *answer = !gRecordedFail;
    return true;
}
}  // namespace

bool LaunchProgram(const QString& program, const QStringList& args, const QString& workDir,
                   qint64* pid)
{
    LaunchCall call{LaunchCall::Program, program, args, workDir};
    bool answer = false;
    if (record(call, &answer)) {
        if (pid)
            *pid = 0;
        return answer;
    }
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workDir, pid);
}

bool OpenAddress(const QString& target)
{
    QUrl url;
    const QString lower = target.trimmed().toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        url = QUrl(target.trimmed(), QUrl::StrictMode);
    else if (lower.startsWith(QLatin1String("file:")))
        url = QUrl(target.trimmed());
    else if (!target.isEmpty() && !lower.contains(QLatin1String("://")))
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    if (!url.isValid() || url.isEmpty())
        return false;
    bool answer = false;
    if (record(LaunchCall{LaunchCall::Open, target, {}, {}}, &answer))
        return answer;
    return QDesktopServices::openUrl(url);
}

void SetLaunchRecording(bool on, bool fail)
{
    QMutexLocker l(&gLock);
    gRecording = on;
    gRecordedFail = on && fail;
}

QList<LaunchCall> RecordedLaunches()
{
    QMutexLocker l(&gLock);
    return gCalls;
}

void ClearRecordedLaunches()
{
    QMutexLocker l(&gLock);
    gCalls.clear();
}
