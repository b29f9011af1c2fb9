#include "platform/tempdir.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex gLock;
QString gDir;
QString gBase;
bool gCleanupRegistered = false;

void removeAtExit() { RemovePrivateTempDir(); }
}  // namespace

QString PrivateTempDir()
{
    QMutexLocker l(&gLock);
    if (!gDir.isEmpty() && QDir(gDir).exists())
        return gDir;
    QString base = gBase.isEmpty() ? QDir::tempPath() : gBase;
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/ovx-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 and a name nobody else holds.
    if (!::mkdtemp(templ.data()))
        return {};
    ::chmod(templ.constData(), 0700);
    gDir = QFile::decodeName(templ);
    if (!gCleanupRegistered) {
        gCleanupRegistered = true;
        std::atexit(removeAtExit);
    }
    return gDir;
}

void RemovePrivateTempDir()
{
    QMutexLocker l(&gLock);
    if (!gDir.isEmpty())
        QDir(gDir).removeRecursively();
    gDir.clear();
}

bool CreateExclusiveFile(const QString& path)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void SetPrivateTempBase(const QString& base)
{
    QMutexLocker l(&gLock);
    gBase = base;
}
