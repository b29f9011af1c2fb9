#include "updater/instancelock.h"

#include "updater/texts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file replaced between its open and its lock is opened again; a few turns
// are plenty unless something keeps replacing it.
constexpr int kTurns = 8;

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString KindText(mode_t mode)
{
    if (S_ISLNK(mode))
        return updatertext::kLockIsLink;
    if (S_ISDIR(mode))
        return updatertext::kLockIsFolder;
    if (S_ISFIFO(mode))
        return updatertext::kLockIsFifo;
    return updatertext::kLockIsNotFile;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString UpdaterLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/ovxfresh.lock");
}

UpdaterInstanceLock::UpdaterInstanceLock(const QString& path) : path_(path)
{
    bool again = true;
    for (int turn = 0; again && turn < kTurns; ++turn)
        state_ = TryOnce(&again);
    if (again) {
        state_ = Refused;
        reason_ = updatertext::kLockKeepsChanging;
    }
}

UpdaterInstanceLock::State UpdaterInstanceLock::TryOnce(bool* again)
{
    *again = false;
    const QByteArray name = QFile::encodeName(path_);
    struct stat seen {};
    // Something other than a regular file is not even opened: a FIFO would block
    // or a device act on the open.
    if (::lstat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        reason_ = KindText(seen.st_mode);
        return Refused;
    }
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        // A lock file of ours that we may not write (its mode changed) says nothing
        // about a holder: made writable again, it is tried again.
        if (err == EACCES && ::lstat(name.constData(), &seen) == 0 && S_ISREG(seen.st_mode) &&
            seen.st_uid == ::geteuid() && ::chmod(name.constData(), 0600) == 0) {
            *again = true;
            return Refused;
        }
        reason_ = err == ELOOP ? updatertext::kLockIsLink : SystemReason(err);
        return Refused;
    }
    // What was opened is what counts: it may have been swapped since the look.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason_ = KindText(st.st_mode);
        ::close(fd);
        return Refused;
    }
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            return Running;
        reason_ = SystemReason(err);
        return Refused;
    }
    // Locked; but the file may have left its name meanwhile (its holder ending
    // removes it): a lock on a file no longer there excludes no one.
    struct stat now {};
    if (::lstat(name.constData(), &now) != 0 || !SameFile(now, st)) {
        ::close(fd);
        *again = true;
        return Refused;
    }
    fd_ = fd;
    reason_.clear();
    return Taken;
}

UpdaterInstanceLock::~UpdaterInstanceLock()
{
    if (fd_ < 0)
        return;
    struct stat mine {}, now {};
    const QByteArray name = QFile::encodeName(path_);
    if (::fstat(fd_, &mine) == 0 && ::lstat(name.constData(), &now) == 0 && SameFile(mine, now))
        ::unlink(name.constData());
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
