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

// Rounds of a lock try whose place changed between a look and an open.
constexpr int kLockFileRounds = 8;
// The name a lock file that replaces one held for reading is made under, beside
// it, before it takes its place (only ever under the clearing hold).
constexpr char kFreshLockTag[] = ".fresh";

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
// takes it before its look and lets go after its act, and looks and acts through
// the held folder's descriptor, so that what one looked at is what it removes (a
// lock file another clearer made meanwhile is never removed), in the very folder
// held. Only clearers take it, and only for a moment, and never wait for it: a
// save or an install that finds it held answers Held and waits as its caller
// waits (the user sees it); a holder that keeps it longer than any clearing is
// told in words. Anyone who may read a folder may lock it so, but it holds back
// nothing but a clearing.
class ClearingHold {
public:
    ClearingHold(const QByteArray& dir, const struct stat* expect)
    {
        fd_ = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            err_ = errno;
            return;
        }
        struct stat st {};
        int r;
        do
            r = ::flock(fd_, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r != 0)
            err_ = errno;
        else if (expect && (::fstat(fd_, &st) != 0 || st.st_dev != expect->st_dev || st.st_ino != expect->st_ino))
            err_ = ESTALE;   // the folder was replaced since its look: looked at again
        if (err_ != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ClearingHold()
    {
        if (fd_ >= 0)
            ::close(fd_);   // lets go of the folder
    }
    ClearingHold(const ClearingHold&) = delete;
    ClearingHold& operator=(const ClearingHold&) = delete;
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return err_; }

private:
    int fd_ = -1;
    int err_ = 0;
};

// A lock file's folder and name, as the held folder's descriptor looks at them.
struct LockPlace {
    QByteArray path, dir, name;
    QString shown;   // the lock file's path, for the user
    explicit LockPlace(const QString& pathIn) : path(Native(pathIn)), shown(pathIn)
    {
        const qsizetype slash = path.lastIndexOf('/');
        dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        name = slash < 0 ? path : path.mid(slash + 1);
    }
    QString Folder() const { return QFile::decodeName(dir); }
};

// How a clearing under the hold ended.
struct Cleared {
    enum Kind {
        Done,      // done, or nothing to do: looked at again
        Busy,      // the folder is held by another (a clearer, or anyone who may read it)
        Refused,   // it cannot be done: why says so, in words
    } kind = Done;
    QString why;
};

// Why the folder cannot be held for a clearing, in words.
Cleared NotHeld(const LockPlace& place, int err)
{
    if (err == EWOULDBLOCK)
        return {Cleared::Busy, {}};
    if (err == ESTALE)
        return {};
    if (err == EBADF || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
        return {Cleared::Refused,
                QStringLiteral("теку %1 не вдається утримати, щоб прибрати місце блокування: її файлова система не "
                               "блокує теки (%2; так буває на мережевих дисках)")
                    .arg(place.Folder(), Reason(err))};
    return {Cleared::Refused,
            QStringLiteral("теку %1 не вдається утримати, щоб прибрати місце блокування (%2)").arg(place.Folder(), Reason(err))};
}

// Removes what was seen at a lock file's place, never following it: a folder
// only when empty. Only when the place still holds what was seen, looked at and
// removed through the folder held.
Cleared ClearLockPlace(const LockPlace& place, const struct stat& folder, const struct stat& seen)
{
    const ClearingHold hold(place.dir, &folder);
    if (!hold.held())
        return NotHeld(place, hold.error());
    struct stat now {};
    if (::fstatat(hold.fd(), place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Cleared{} : Cleared{Cleared::Refused, Reason(errno)};
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || S_ISREG(now.st_mode))
        return {};   // looked at again on the next round
    if (LockPlaceGapHook)
        LockPlaceGapHook(place.shown);
    if (::unlinkat(hold.fd(), place.name.constData(), S_ISDIR(now.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT)
        return {};
    return {Cleared::Refused, Reason(errno)};
}

// A lock file held for reading (by no taker of ours: someone who could only open
// it for reading) is replaced, under the clearing hold, by a fresh one of the
// writers' mode, locked for writing before it takes the place: the take goes on
// with it. The file read-locked is locked for reading by this taker too across
// the replacement, so that no taker of ours locks it for writing meanwhile (and
// each holds a file in place). *fd: the fresh one, Done; Done without it: looked
// at again.
Cleared ReplaceReadLockedFile(const LockPlace& place, const struct stat& folder, int openFd, int mode, int* fd)
{
    *fd = -1;
    const ClearingHold hold(place.dir, &folder);
    if (!hold.held())
        return NotHeld(place, hold.error());
    struct stat open {}, now {};
    if (::fstat(openFd, &open) != 0 ||
        ::fstatat(hold.fd(), place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != open.st_dev ||
        now.st_ino != open.st_ino)
        return {};   // it left its place meanwhile: looked at again
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(openFd, F_OFD_SETLK, &fl) != 0)
        return {};   // a taker of ours holds it now: looked at again
    if (LockPlaceGapHook)
        LockPlaceGapHook(place.shown);
    const QByteArray freshName = place.name + kFreshLockTag;
    int made = -1;
    for (int again = 0; again < 2 && made < 0; ++again) {
        made = ::openat(hold.fd(), freshName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat left {};
        // Only a replacement cut short leaves a file of that name (it is made
        // under the hold alone): a regular file there goes.
        if (made < 0 && errno == EEXIST &&
            !(::fstatat(hold.fd(), freshName.constData(), &left, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(left.st_mode) &&
              ::unlinkat(hold.fd(), freshName.constData(), 0) == 0))
            break;
    }
    if (made < 0)
        return {Cleared::Refused, QStringLiteral("%1%2: %3").arg(place.shown, QLatin1String(kFreshLockTag), Reason(errno))};
    struct stat fresh {};
    fl.l_type = F_WRLCK;
    QString why;
    if (::fchmod(made, mode_t(mode)) != 0 || ::fstat(made, &fresh) != 0 || ::fcntl(made, F_OFD_SETLK, &fl) != 0 ||
        ::renameat(hold.fd(), freshName.constData(), hold.fd(), place.name.constData()) != 0) {
        why = Reason(errno);
        struct stat at {};
        if (::fstatat(hold.fd(), freshName.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_ino == fresh.st_ino &&
            at.st_dev == fresh.st_dev)
            ::unlinkat(hold.fd(), freshName.constData(), 0);
        ::close(made);
        return {Cleared::Refused, QStringLiteral("%1: %2").arg(place.shown, why)};
    }
    *fd = made;
    return {};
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
    const LockPlace place(pathIn);
    const QByteArray& path = place.path;
    const auto cannot = [&out](const QString& why) {
        out.state = FolderLock::Try::CannotLock;
        out.reason = why;
        return out;
    };
    // The folder held by another for a clearing: a clearer of ours a moment, and
    // waited for as the caller waits; the words are for one that holds it longer.
    const auto busy = [&out, &place]() {
        out.state = FolderLock::Try::Held;
        out.clearingHeld = true;
        out.reason = QStringLiteral("теку %1 утримує інший процес (блокування всієї теки), тож місце блокування "
                                    "%2 не вдається прибрати; можливо, це користувач, який може лише читати теку")
                         .arg(place.Folder(), place.shown);
        return out;
    };
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A few rounds at most: each one more means the place changed between a look
    // and an open.
    for (int round = 0; round < kLockFileRounds; ++round) {
        struct stat folder {}, seen {};
        if (::stat(place.dir.constData(), &folder) != 0)
            return cannot(QStringLiteral("%1: %2").arg(place.Folder(), Reason(errno)));
        if (::lstat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            // Nothing but a lock file belongs here: anything else goes, unopened,
            // and only by a clearer that holds the folder for it.
            const Cleared r = ClearLockPlace(place, folder, seen);
            if (r.kind == Cleared::Busy)
                return busy();
            if (r.kind == Cleared::Refused)
                return cannot(QStringLiteral("%1 — %2, а не файл блокування; прибрати не вдається (%3). "
                                             "Приберіть це і спробуйте знову")
                                  .arg(pathIn, LockPlaceKind(seen.st_mode), r.why));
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
            return cannot(QStringLiteral("%1: %2").arg(pathIn, Reason(err)));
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
        if (r != 0 && (err == EAGAIN || err == EACCES) && HeldForReading(fd)) {
            // No taker of ours reads it: a read lock is an outsider's, and holds
            // back no one. The file is replaced by a fresh one, held.
            int fresh = -1;
            const Cleared c = ReplaceReadLockedFile(place, folder, fd, mode, &fresh);
            ::close(fd);
            if (c.kind == Cleared::Busy)
                return busy();
            if (c.kind == Cleared::Refused)
                return cannot(QStringLiteral("файл блокування %1 тримає на читання інший процес (можливо, користувач, "
                                             "який може лише читати теку), а замінити його не вдається: %2")
                                  .arg(pathIn, c.why));
            if (fresh >= 0) {
                out.state = FolderLock::Try::Taken;
                out.fd = fresh;
                return out;
            }
            continue;
        }
        ::close(fd);
        if (r == 0)
            continue;   // the file left its place meanwhile: the lock is taken on the one there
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
    // Everyone who may write the folder may write its lock file, and no one else.
    const mode_t w = folderStat.st_mode;
    const mode_t mode = ((w & S_IWUSR) ? 0600 : 0) | ((w & S_IWGRP) ? 0060 : 0) | ((w & S_IWOTH) ? 0006 : 0);
    const LockFileTaken taken = TakeLockFile(folder_ + QLatin1Char('/') + QLatin1String(kFolderLockName), int(mode));
    fd_ = taken.fd;
    state_ = taken.state;
    reason_ = taken.reason;
    noLocks_ = taken.noLocks;
    // A clearing held up longer than any clearing of ours takes is no clearer's:
    // told in words, never waited on for ever.
    if (!taken.clearingHeld)
        clearingHeldFor_.invalidate();
    else if (!clearingHeldFor_.isValid())
        clearingHeldFor_.start();
    else if (clearingHeldFor_.elapsed() > kLockClearingWaitMs)
        state_ = Try::CannotLock;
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
