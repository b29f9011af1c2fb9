#include "platform/filestogether.h"
#include "platform/filestogether_shared.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace together;

namespace {

// Rounds of a lock try whose place changed between a look and an open.
constexpr int kLockFileRounds = 8;

}  // namespace

FolderLock::FolderLock(const QString& folder)
    : folder_(QDir::cleanPath(folder))
{
}

namespace {

bool SameOpenFile(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// What is at a lock file's place instead of one, as the user would call it.
QString LockPlaceKind(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("символьне посилання");
    if (S_ISDIR(mode))
        return QStringLiteral("тека");
    if (S_ISFIFO(mode))
        return QStringLiteral("канал (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("пристрій");
    return QStringLiteral("не звичайний файл");
}

// Removes what was seen at a lock file's place, never following it: a folder
// only when empty. Only when the place still holds what was seen (a lock file
// made there meanwhile is never removed). 0, or the errno.
int ClearLockPlace(const QByteArray& path, const struct stat& seen)
{
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0)
        return errno == ENOENT ? 0 : errno;
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || S_ISREG(now.st_mode))
        return 0;   // looked at again on the next round
    const int r = S_ISDIR(now.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData());
    return r == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

LockFileTaken TakeLockFile(const QString& pathIn, int mode)
{
    LockFileTaken out;
    const QByteArray path = Native(pathIn);
    const auto cannot = [&out](const QString& why) {
        out.state = FolderLock::Try::CannotLock;
        out.reason = why;
        return out;
    };
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A few rounds at most: each one more means the place changed between a look
    // and an open.
    for (int round = 0; round < kLockFileRounds; ++round) {
        struct stat seen {};
        if (::lstat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            // Nothing but a lock file belongs here: anything else goes, unopened.
            if (const int err = ClearLockPlace(path, seen); err != 0)
                return cannot(QStringLiteral("%1 — %2, а не файл блокування; прибрати не вдається (%3). "
                                             "Приберіть це і спробуйте знову")
                                  .arg(pathIn, LockPlaceKind(seen.st_mode),
                                       QString::fromLocal8Bit(std::strerror(err))));
            continue;
        }
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::fchmod(fd, mode_t(mode));
        else if (errno == EEXIST)
            fd = ::open(path.constData(), flags);
        if (fd < 0) {
            const int err = errno;
            // Gone, or something else put there since the look: looked at again.
            if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO || err == EEXIST)
                continue;
            // A lock file of ours that we may not write (its mode changed) says
            // nothing of a holder: made writable again, it is tried again.
            struct stat st {};
            if (err == EACCES && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && ::chmod(path.constData(), mode_t(mode) | S_IRUSR | S_IWUSR) == 0)
                continue;
            return cannot(QString::fromLocal8Bit(std::strerror(err)));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);   // swapped in after the look: removed on the next round
            continue;
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        int r;
        do
            r = ::fcntl(fd, F_OFD_SETLK, &fl);
        while (r != 0 && errno == EINTR);
        const int err = errno;
        if (r == 0 && SameOpenFile(fd, path)) {
            out.state = FolderLock::Try::Taken;
            out.fd = fd;
            return out;
        }
        ::close(fd);
        if (r == 0)
            continue;   // the file left its place meanwhile: the lock is taken on the one there
        if (err == EAGAIN || err == EACCES) {
            out.state = FolderLock::Try::Held;
            return out;
        }
        // A file system that cannot lock is no holder to wait for, and no lock either.
        return cannot(QString::fromLocal8Bit(std::strerror(err)));
    }
    out.state = FolderLock::Try::Held;
    return out;
}

FolderLock::~FolderLock()
{
    // The lock file stays: every process locks the same file, on a network file
    // system too (one that opened it before a removal would lock a file no
    // longer there, while another locks a new one).
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::Try FolderLock::TryTake()
{
    if (state_ == Try::Taken)
        return state_;
    const auto cannot = [this](int err) {
        reason_ = QString::fromLocal8Bit(std::strerror(err));
        state_ = Try::CannotLock;
        return state_;
    };
    const QByteArray dir = Native(folder_);
    struct stat folderStat {};
    if (::stat(dir.constData(), &folderStat) != 0)
        return cannot(errno);
    // Whoever may not write the folder can save nothing in it, and holds nothing
    // back from those who can.
    if (::faccessat(AT_FDCWD, dir.constData(), W_OK, AT_EACCESS) != 0)
        return cannot(errno);
    // Everyone who may write the folder may write its lock file, and no one else.
    const mode_t w = folderStat.st_mode;
    const mode_t mode = ((w & S_IWUSR) ? 0600 : 0) | ((w & S_IWGRP) ? 0060 : 0) | ((w & S_IWOTH) ? 0006 : 0);
    const LockFileTaken taken = TakeLockFile(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), int(mode));
    fd_ = taken.fd;
    state_ = taken.state;
    reason_ = taken.reason;
    return state_;
}

FolderLock::Try WaitForFolderLock(FolderLock& lock, const std::function<bool()>& between)
{
    for (;;) {
        const FolderLock::Try t = lock.TryTake();
        if (t != FolderLock::Try::Held || !between || !between())
            return t;
    }
}
