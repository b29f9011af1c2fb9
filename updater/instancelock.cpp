#include "updater/instancelock.h"

#include "updater/texts.h"

#include "platform/filestogether.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

QString UpdaterLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/ovxfresh.lock");
}

UpdaterInstanceLock::UpdaterInstanceLock(const QString& path) : path_(path)
{
    // The lock place holds nothing but the lock: whatever else is there is
    // removed unfollowed, and only what cannot be is refused.
    const LockFileTaken taken = TakeLockFile(path_, 0600);
    fd_ = taken.fd;
    reason_ = taken.reason;
    switch (taken.state) {
    case FolderLock::Try::Taken:
        state_ = Taken;
        break;
    case FolderLock::Try::Held:
        state_ = Running;
        break;
    case FolderLock::Try::CannotLock:
        state_ = Refused;
        break;
    }
}

UpdaterInstanceLock::~UpdaterInstanceLock()
{
    // The file stays, so that every start locks the same one.
    if (fd_ >= 0)
        ::close(fd_);
}

QString UpdaterLockText(const UpdaterInstanceLock& lock)
{
    switch (lock.state()) {
    case UpdaterInstanceLock::Taken:
        return {};
    case UpdaterInstanceLock::Running:
        return updatertext::kAlreadyRunning;
    case UpdaterInstanceLock::Refused:
        break;
    }
    return updatertext::kLockRefused.arg(QDir::toNativeSeparators(lock.path()), lock.reason());
}
