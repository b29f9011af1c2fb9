#include "platform/filestogether.h"
#include "platform/filestogether_shared.h"

#include <QDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace together;

Hook<void(const QString& place)> LockPlaceGapHook{"LockPlaceGapHook", HookNeed::TestSeam};

namespace {

// Rounds of a lock try whose place changed between a look and an open.
constexpr int kLockFileRounds = 8;
// How long a clearing of the lock's place waits for another clearer, in steps
// of kClearStepMs: a clearing takes a moment, and a lock on the folder held
// longer is no clearer's (anyone who may read the folder can take it).
constexpr int kClearSteps = 100;
constexpr int kClearStepMs = 10;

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

// The folder of a lock file, held for clearing the lock's place: every clearer
// takes it before its look and lets go after its act, so that what one looked
// at is what it removes (a lock file another clearer made meanwhile is never
// removed). Only clearers take it, and only for a moment: a save or an install
// never waits on it, so that a reader of the folder who holds it (anyone who may
// read a folder may lock it so) holds back nothing but a clearing, which is then
// refused and the user told what to remove.
class ClearingHold {
public:
    explicit ClearingHold(const QByteArray& lockPath)
    {
        const qsizetype slash = lockPath.lastIndexOf('/');
        const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : lockPath.left(slash);
        fd_ = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            err_ = errno;
            return;
        }
        for (int step = 0;; ++step) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return;
            err_ = errno;
            if (err_ == EINTR)
                continue;
            if (err_ != EWOULDBLOCK || step >= kClearSteps)
                break;
            QThread::msleep(kClearStepMs);
        }
        ::close(fd_);
        fd_ = -1;
    }
    ~ClearingHold()
    {
        if (fd_ >= 0)
            ::close(fd_);   // lets go of the folder
    }
    ClearingHold(const ClearingHold&) = delete;
    ClearingHold& operator=(const ClearingHold&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return err_; }

private:
    int fd_ = -1;
    int err_ = 0;
};

// Why a lock's place cannot be cleared now.
struct ClearRefusal {
    int err = 0;            // the system's answer to the removal or to the hold
    bool notHeld = false;   // the folder could not be held for the clearing
};

// Removes what was seen at a lock file's place, never following it: a folder
// only when empty. Only when the place still holds what was seen, looked at and
// removed under the clearing hold. err 0 when done (or nothing to do).
ClearRefusal ClearLockPlace(const QByteArray& path, const struct stat& seen)
{
    const ClearingHold hold(path);
    if (!hold.held())
        return {hold.error(), true};
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0)
        return {errno == ENOENT ? 0 : errno};
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || S_ISREG(now.st_mode))
        return {};   // looked at again on the next round
    if (LockPlaceGapHook)
        LockPlaceGapHook(QFile::decodeName(path));
    const int r = S_ISDIR(now.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData());
    return {r == 0 || errno == ENOENT ? 0 : errno};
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

// Whether the lock that stops a write lock on the open file is a read lock:
// never one of ours (every taker locks for writing), but that of someone who
// could open the file for reading only.
bool HeldForReading(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_RDLCK;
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
            // Nothing but a lock file belongs here: anything else goes, unopened,
            // and only by a clearer that holds the folder for it.
            if (const ClearRefusal r = ClearLockPlace(path, seen); r.err != 0)
                return cannot(QStringLiteral("%1 — %2, а не файл блокування; прибрати не вдається (%3). "
                                             "Приберіть це і спробуйте знову")
                                  .arg(pathIn, LockPlaceKind(seen.st_mode),
                                       r.notHeld && r.err == EWOULDBLOCK
                                           ? QStringLiteral("теку тримає інший процес")
                                           : Reason(r.err)));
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
            return cannot(Reason(err));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);   // swapped in after the look: removed on the next round
            continue;
        }
        KeepLockFileMode(fd, st, mode);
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
        const bool reader = r != 0 && (err == EAGAIN || err == EACCES) && HeldForReading(fd);
        ::close(fd);
        if (r == 0)
            continue;   // the file left its place meanwhile: the lock is taken on the one there
        if (reader)
            return cannot(QStringLiteral("файл блокування %1 тримає на читання інший процес (можливо, "
                                         "користувач, який може лише читати теку)")
                              .arg(pathIn));
        if (err == EAGAIN || err == EACCES) {
            out.state = FolderLock::Try::Held;
            return out;
        }
        // A file system that cannot lock is no holder to wait for, and no lock either.
        return cannot(Reason(err));
    }
    return cannot(QStringLiteral("місце файлу блокування %1 змінювалося під час кожної з %2 спроб узяти "
                                 "блокування (щось інше створює й прибирає там файли)")
                      .arg(pathIn)
                      .arg(kLockFileRounds));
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
