#include "updater/instancelock.h"

#include "updater/texts.h"

#include "platform/filestogether.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a start looks again while another clears the lock's place (waited
// for kLockClearingWaitMs at most).
constexpr unsigned long kClearingPollMs = 20;

}  // namespace

QString UpdaterLockFolder()
{
    // The user's runtime folder, which the system makes for the user alone.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    // Else a folder of the user's own in the temporary folder, never that shared
    // folder itself: there another user could make a lock file of the same name
    // and hold it, and every start would say another instance runs. In a folder
    // with the sticky bit no one else can remove or rename ours.
    const QString folder = QDir::tempPath() + QStringLiteral("/ovxfresh-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString UpdaterLockPath()
{
    return UpdaterLockFolder() + QStringLiteral("/ovxfresh.lock");
}

QString LockFolderFault(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("теки %1 немає: %2").arg(QDir::toNativeSeparators(folder), qt_error_string(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 - не тека").arg(QDir::toNativeSeparators(folder));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("тека %1 належить іншому користувачеві").arg(QDir::toNativeSeparators(folder));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("у теку %1 можуть писати інші користувачі").arg(QDir::toNativeSeparators(folder));
    return {};
}

UpdaterInstanceLock::UpdaterInstanceLock(const QString& path) : path_(path)
{
    // The lock lies only where no one else may write: anyone who could make a
    // file at its place could hold it and keep every start out.
    reason_ = LockFolderFault(QFileInfo(path_).absolutePath());
    if (!reason_.isEmpty()) {
        state_ = Refused;
        return;
    }
    // The lock place holds nothing but the lock: whatever else is there is
    // removed unfollowed, and only what cannot be is refused. A place another
    // start is clearing (its folder held for that) is waited for a moment, with
    // no window yet to answer, and tried again: "already running" is said only
    // of an instance that holds the lock. One held longer than any clearing of
    // ours is someone else's, and told in words.
    LockFileTaken taken = TakeLockFile(path_, 0600);
    QElapsedTimer clearing;
    clearing.start();
    while (taken.state == FolderLock::Try::Held && taken.clearingHeld && clearing.elapsed() < kLockClearingWaitMs) {
        QThread::msleep(kClearingPollMs);
        taken = TakeLockFile(path_, 0600);
    }
    fd_ = taken.fd;
    reason_ = taken.reason;
    switch (taken.state) {
    case FolderLock::Try::Taken:
        state_ = Taken;
        break;
    case FolderLock::Try::Held:
        state_ = taken.clearingHeld ? Refused : Running;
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
