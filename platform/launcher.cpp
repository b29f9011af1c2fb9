#include "platform/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QUrl>

namespace {
QMutex gLock;
bool gRecording = false;
QList<LaunchCall> gCalls;

bool record(const LaunchCall& call)
{
    QMutexLocker l(&gLock);
    if (!gRecording)
        return false;
    gCalls.append(call);
    return true;
}
}  // namespace

bool LaunchProgram(const QString& program, const QStringList& args, const QString& workDir,
                   qint64* pid)
{
    LaunchCall call{LaunchCall::Program, program, args, workDir};
    if (record(call)) {
        if (pid)
            *pid = 0;
        return true;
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
    if (record(LaunchCall{LaunchCall::Open, target, {}, {}}))
        return true;
    return QDesktopServices::openUrl(url);
}

void SetLaunchRecording(bool on)
{
    QMutexLocker l(&gLock);
    gRecording = on;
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
