#include "platform/filestogether.h"
#include "platform/filestogether_shared.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace together;

Hook<void(const QString& place)> LockPlaceGapHook{"LockPlaceGapHook", HookNeed::TestSeam};

namespace {

// Rounds of a lock try whose place changed between a look and an open, or whose
// chain of lock files grew while it was walked.
constexpr int kLockFileRounds = 16;

QString Reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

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

// Whether the lock that stops a write lock on the open file is a read lock:
// never a holder of ours (every holder locks for writing), but someone who
// could open the file for reading only, or a taker of ours that is passing the
// file on to its successor.
bool HeldForReading(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_RDLCK;
}

int OfdLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    int r;
    do
        r = ::fcntl(fd, F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// Gives a lock file of this user's that this user may no longer open (its mode
// changed) the mode of a lock file again: through a handle on that very file,
// never by its name, which may by then be another file's.
bool MakeOwnLockFileOpenable(const QByteArray& path, int mode)
{
    const int fd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool done = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        done = ::chmod(handle.constData(), mode_t(mode) | S_IRUSR | S_IWUSR) == 0;
    }
    ::close(fd);
    return done;
}

// Keeps the open lock file's mode to those the taker names (those who may write
// the folder), at every take: a file made readable to all since (a folder shared
// by "chmod -R a+rX") lets anyone open it and lock it for reading. Only its owner
// (or the administrator) can, through the open file; for anyone else it stays.
void KeepLockFileMode(int fd, const struct stat& st, int mode)
{
    if ((st.st_mode & 07777) != mode_t(mode) && (st.st_uid == ::geteuid() || ::geteuid() == 0))
        ::fchmod(fd, mode_t(mode));
}

// Read locks this take holds on the lock files it passes on to their
// successors, until the successor is there: let go when the take ends.
struct PassedOn {
    std::vector<int> fds;
    ~PassedOn()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

}  // namespace

QString SuccessorLockPath(const QString& path, quint64 inode)
{
    return path + QLatin1Char('-') + QString::number(inode, 16);
}

// The lock is taken on one file of a chain that only ever grows. Each name of
// the chain either holds the lock file takers lock, or is passed over: its
// successor (the name, "-" and the number of the file that stood there) takes
// its part. A name is passed over when something else than a regular file stands
// there (a link, a FIFO, a folder: nothing is removed, opened or followed), or
// when the file there is held for reading: no holder of ours reads a lock file,
// so it is someone who may open it only for reading (a file shared by "chmod -R
// a+rX" and opened then). To pass a file over, a taker locks it for reading
// itself (which no holder can have meanwhile) and keeps that lock until the
// successor is there; every holder, once its write lock is had, looks for a
// successor and goes on to it when there is one. So no two takers ever hold two
// files of one chain, and a stranger's lock holds back no one: nothing is looked
// at and then removed by name, and no folder is ever locked.
LockFileTaken TakeLockFile(const QString& pathIn, int mode)
{
    LockFileTaken out;
    const auto cannot = [&out](const QString& why) {
        out.state = FolderLock::Try::CannotLock;
        out.reason = why;
        return out;
    };
    PassedOn passed;
    QString at = pathIn;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int round = 0; round < kLockFileRounds * 4; ++round) {
        const QByteArray path = Native(at);
        struct stat seen {};
        if (::lstat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            // Not a lock file: passed over, untouched.
            at = SuccessorLockPath(at, quint64(seen.st_ino));
            continue;
        }
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.constData(), flags);
        if (fd < 0) {
            const int err = errno;
            // Gone, or something else put there since the look: looked at again.
            if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO || err == EEXIST)
                continue;
            // A lock file of ours that we may not write (its mode changed) says
            // nothing of a holder: made writable again, it is tried again.
            if (err == EACCES && MakeOwnLockFileOpenable(path, mode))
                continue;
            return cannot(QStringLiteral("%1: %2").arg(at, Reason(err)));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);   // swapped in after the look: looked at again
            continue;
        }
        KeepLockFileMode(fd, st, mode);
        const int err = OfdLock(fd, F_WRLCK);
        if (err == 0) {
            if (!SameOpenFile(fd, path)) {
                ::close(fd);   // the file left its place meanwhile: the one there is taken
                continue;
            }
            if (LockPlaceGapHook)
                LockPlaceGapHook(at);
            // Held; unless it was passed over, then its successor takes its part.
            const QString next = SuccessorLockPath(at, quint64(st.st_ino));
            struct stat succ {};
            if (::lstat(Native(next).constData(), &succ) == 0) {
                ::close(fd);
                at = next;
                continue;
            }
            out.state = FolderLock::Try::Taken;
            out.fd = fd;
            out.path = at;
            return out;
        }
        if ((err == EAGAIN || err == EACCES) && HeldForReading(fd)) {
            // No holder of ours: a reader's lock (or a taker passing it on). Held
            // for reading by this take too, so that no holder takes it meanwhile,
            // the file is passed on to its successor.
            if (OfdLock(fd, F_RDLCK) != 0) {
                ::close(fd);   // a holder of ours has it now
                out.state = FolderLock::Try::Held;
                return out;
            }
            if (!SameOpenFile(fd, path)) {
                ::close(fd);   // it left its place: the one there is looked at
                continue;
            }
            if (LockPlaceGapHook)
                LockPlaceGapHook(at);
            passed.fds.push_back(fd);
            at = SuccessorLockPath(at, quint64(st.st_ino));
            continue;
        }
        ::close(fd);
        if (err == EAGAIN || err == EACCES) {
            out.state = FolderLock::Try::Held;
            return out;
        }
        // A file system that cannot lock is no holder to wait for, and no lock either.
        out.noLocks = true;
        return cannot(Reason(err));
    }
    return cannot(QStringLiteral("місце файлу блокування %1 змінювалося під час кожної з %2 спроб узяти "
                                 "блокування (щось інше створює й прибирає там файли)")
                      .arg(pathIn)
                      .arg(kLockFileRounds * 4));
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
        reason_ = QStringLiteral("%1: %2").arg(folder_, QString::fromLocal8Bit(std::strerror(err)));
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
    // Everyone who may write the folder may write its lock file, and no one else:
    // the group where the folder is a group's (its files take its group), and
    // everyone where everyone may.
    const mode_t w = folderStat.st_mode;
    const bool groupFolder = (w & S_IWOTH) || ((w & S_IWGRP) && ((w & S_ISGID) || folderStat.st_gid == ::getegid()));
    const mode_t mode = ((w & S_IWUSR) ? 0600 : 0) | (groupFolder ? 0060 : 0) | ((w & S_IWOTH) ? 0006 : 0);
    const LockFileTaken taken = TakeLockFile(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), int(mode));
    fd_ = taken.fd;
    state_ = taken.state;
    reason_ = taken.reason;
    noLocks_ = taken.noLocks;
    heldPath_ = taken.path;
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
