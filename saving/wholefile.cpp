// A file replaced whole (ReplaceFileWhole): the new content under a hidden name
// beside the file, held by a lock while its save lives, renamed over it once
// every byte is on the disk; what a killed save left goes at the next save; a
// log record appended whole.
#include "saving/saving.h"
#include "saving/shared.h"
#include "platform/accessrefused.h"
#include "platform/hookslot.h"
#include "platform/plainfile.h"
#include "platform/promptsink.h"
#include "platform/writeplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Hook<int(const QString& path)> SaveFileFaultHook{"SaveFileFaultHook", HookNeed::TestSeam};

using together::Native;

namespace {

// Flushes tried before a buffer that will not go out is given up.
constexpr int kFlushAttempts = 3;

// Writes all bytes: empty when they all went out, otherwise the system's reason.
// A write that stops short (the disk filled up within the record) is said by the
// toolkit without a reason, so the rest is tried until a write fails and the
// system says why.
QString appendAll(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        file.unsetError();
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // Nothing went out: a failed write carries the system's reason; one that
        // took nothing without an error is a full disk all the same.
        return file.error() != QFileDevice::NoError ? file.errorString() : together::ReasonOf(ENOSPC);
    }
    return {};
}

// The hidden name of a save's new file beside the file it replaces:
// ".name.ovx-save-" and six letters or digits.
const char kSaveTag[] = ".ovx-save-";
constexpr int kRandomChars = 6;

bool LeftoverName(const QString& entry, const QString& prefix)
{
    return IsPrefixAndRandomName(entry, prefix, kRandomChars);
}

// Writes a save's new file under its hidden name and renames it over path: empty
// when done, else the reason (the new file is then gone and the old one stays).
// Where it goes, and what it may replace, is the table's of
// platform/writeplace.h: the user's own links lead to their target, anything
// else that is no regular file is refused in words, before anything is written.
QString SaveWhole(const QString& path, const std::function<QString(QFile& out)>& write, mode_t runBits = 0)
{
    const WritePlace place = LookAtWritePlace(path);
    if (!place.ok())
        return place.refusal;
    const QString final = place.path;
    const QFileInfo info(final);
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(kSaveTag);
    const bool exists = place.exists;
    // An existing file we may not write is not replaced behind its back.
    // A refusal for want of access names what stands in the way, its owner,
    // group and mode, and what to ask (RefusalReason).
    if (exists && ::access(Native(final).constData(), W_OK) != 0)
        return RefusalReason(final, errno);
    // Nor one a sticky folder keeps from this user (another's file, in a folder
    // not this user's): told so before anything is written.
    struct stat folder {};
    if (exists && ::stat(Native(info.absolutePath()).constData(), &folder) == 0 && StickyKeepsOut(folder, place.st))
        return RefusalReason(final, EPERM);
    QString temp;
    int unlocked = 0;
    const int fd = CreateHeldSaveFile(prefix, &temp, &unlocked);
    if (fd < 0)
        return RefusalReason(final, errno);
    // What saves killed before their end left goes; this save's own file is
    // held (or, unlocked, has only just been made), and its change time is the
    // folder's clock now.
    struct stat own {};
    const bool haveOwn = ::fstat(fd, &own) == 0;
    RemoveSaveLeftovers(info.absolutePath(), QLatin1Char('.') + info.fileName() + QLatin1String(kSaveTag),
                        haveOwn ? &own : nullptr);
    QString why;
    QFile out;
    if (why.isEmpty() && !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        why = out.errorString();
    if (why.isEmpty())
        why = write(out);
    if (why.isEmpty()) {
        bool flushed = out.flush();
        for (int again = 0; !flushed && again < kFlushAttempts - 1; ++again) {
            out.unsetError();
            flushed = out.flush();
        }
        if (!flushed || out.error() != QFileDevice::NoError)
            why = out.errorString();
    }
    out.close();
    if (why.isEmpty() && SaveFileFaultHook)
        if (const int err = SaveFileFaultHook(path); err != 0)
            why = together::ReasonOf(err);
    if (why.isEmpty() && ::fsync(fd) != 0)
        why = together::ReasonOf(errno);
    // A file replaced keeps its permissions; a new one is made 0666 less the
    // umask: given only now, the moment before its rename, so that no one else
    // could open it while it was written or synced.
    if (why.isEmpty())
        if (const int err = GiveSaveFileItsMode(fd, final); err != 0)
            why = together::ReasonOf(err);
    // A copy of a program may be run where its source could, as far as the
    // umask lets others.
    struct stat given {};
    if (why.isEmpty() && runBits != 0 && ::fstat(fd, &given) == 0 &&
        ::fchmod(fd, (given.st_mode | (runBits & ~UserUmask())) & 07777) != 0 && errno != EPERM &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        why = together::ReasonOf(errno);
    if (why.isEmpty() && ::rename(Native(temp).constData(), Native(final).constData()) != 0)
        why = RefusalReason(final, errno);
    if (!why.isEmpty())
        ::unlink(Native(temp).constData());
    // A new file the team's folder's group cannot open (the umask's choice) is
    // said, once for the folder.
    struct stat made {};
    const bool shutOut = why.isEmpty() && !exists && ::fstat(fd, &made) == 0 &&
                         together::LeavesTeamOut(info.absolutePath(), made.st_mode, true);
    ::close(fd);
    if (shutOut)
        together::TellOncePerFolder(together::ShutOutFolders(), info.absolutePath(), TeamShutOutText(final, made.st_mode));
    // Told only now, the save's file renamed or gone: no question is asked while
    // a save holds a file it made.
    if (unlocked != 0)
        TellSavesUnlocked(info.absolutePath(), unlocked);
    return why;
}

}  // namespace

namespace {

constexpr int kNameAttempts = 100;

// Whether a lock refused with err means that the file system cannot lock at all
// (a network file system without its lock service), not that another holds it.
bool LocksRefused(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

int TakeSaveFileLock(int fd)
{
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// The file made without a name and locked before it gets one, so that no one
// ever sees it unlocked (where the file system cannot lock, *unlocked and named
// all the same): the descriptor, or -1 with errno (EOPNOTSUPP and its like where
// the file system makes no such file).
int CreateLockedUnnamed(const QString& prefix, QString* made, int* unlocked)
{
    const QByteArray dir = Native(QFileInfo(prefix).absolutePath());
    const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (const int err = TakeSaveFileLock(fd); err != 0) {
        if (!LocksRefused(err)) {
            ::close(fd);
            errno = err;
            return -1;
        }
        *unlocked = err;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = prefix + together::RandomLetters(kRandomChars);
        // A second name never replaces anything.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, Native(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

}  // namespace

together::ToldFolders& together::UnlockedFolders()
{
    static ToldFolders folders;
    return folders;
}

void TellSavesUnlocked(const QString& folderIn, int err)
{
    const QString folder = QDir::cleanPath(folderIn);
    together::TellOncePerFolder(together::UnlockedFolders(), folder, SavesUnlockedText(folder, qt_error_string(err)));
}

void together::TellOncePerFolder(ToldFolders& told, const QString& folderIn, const QString& text)
{
    const QString folder = QDir::cleanPath(folderIn);
    const bool mainThread = !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!told.First(folder, mainThread))
        return;
    if (!mainThread) {
        qWarning().noquote() << text;
        return;
    }
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.text = text;
    request.style = MsgStyle::OkOnly | MsgStyle::Exclamation;
    Prompt(request);
}

QString SavesUnlockedText(const QString& folder, const QString& reason)
{
    return QStringLiteral("Файлова система теки %1 не блокує файлів (%2). Файли там зберігаються без блокування: "
                          "два примірники програми, що зберігають той самий файл у ту саму мить, не відгороджені "
                          "один від одного. Кожне збереження все одно пише файл цілим і замінює попередній лише "
                          "наприкінці.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

int CreateHeldSaveFile(const QString& prefix, QString* made, int* unlockedOut)
{
    int unlocked = 0;   // the file system's answer to the lock, where it cannot lock
    const auto done = [&](int fd) {
        if (unlockedOut)
            *unlockedOut = fd >= 0 ? unlocked : 0;
        return fd;
    };
    if (const int fd = CreateLockedUnnamed(prefix, made, &unlocked); fd >= 0 || errno == EEXIST || errno == ENOSPC ||
                                                                    errno == EACCES || errno == EROFS || errno == EDQUOT)
        return done(fd);
    unlocked = 0;
    // A file system without unnamed files: made by name, owner-only.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = prefix + together::RandomLetters(kRandomChars);
        const QByteArray native = Native(name);
        // Owner-only until its final mode is set just before its rename: no one
        // else can open it, and so no one else can lock it.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return done(-1);
        }
        // Held until it is renamed or gone; a clean-up that took it for a
        // leftover between its making and the lock took its name away: again.
        // A lock not had at once (a clean-up holds it) is never waited for:
        // another name, and what stays goes with the leftovers of a later save,
        // once no one holds it. Where the file system cannot lock at all, the
        // file made is the save's, unlocked: no name is made and left per try.
        const int err = TakeSaveFileLock(fd);
        struct stat held {}, named {};
        if ((err == 0 || LocksRefused(err)) && ::fstat(fd, &held) == 0 && ::lstat(native.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            unlocked = err;
            *made = name;
            return done(fd);
        }
        ::close(fd);
    }
    errno = EEXIST;
    return done(-1);
}

int GiveSaveFileItsMode(int fd, const QString& replaced)
{
    // Judged on what stands at the name now, as the table of
    // platform/writeplace.h says: only a regular file of this user's gives its
    // mode and group. Anything else (another user's file, a link, a FIFO or a
    // device put there meanwhile) gives nothing: the new file takes the mode a
    // new file takes there, and in a team's folder the team keeps the reading
    // and writing another member's file gave it.
    const WritePlace place = LookAtWritePlace(replaced);
    const QString folder = QFileInfo(place.path).absolutePath();
    const mode_t teams = mode_t(GroupShareMode(folder, 0)) & (S_IRGRP | S_IWGRP);
    const mode_t mode = place.ours()   ? place.st.st_mode & 07777
                        : place.exists ? NewFileModeIn(folder) | (place.st.st_mode & teams)
                                       : NewFileModeIn(folder);
    // Its group: the replaced file's, where it is this user's own; else the
    // folder's where a team shares it. Given before the mode, which a change
    // of group may clear bits of.
    struct stat own {};
    if (!place.ours())
        together::GiveFolderGroup(fd, folder);
    else if (::fstat(fd, &own) == 0 && own.st_gid != place.st.st_gid)
        (void)::fchown(fd, uid_t(-1), place.st.st_gid);   // not a member: the file keeps its own
    int err = ChmodRefusedHook ? ChmodRefusedHook(mode) : 0;
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    // A file system that keeps no modes (FAT answers EPERM, its driver through
    // FUSE ENOSYS) fails no save: the file stays as it was made, owner-only,
    // never more open than asked.
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS ? 0 : err;
}

Hook<qint64()> UnlockedLeftoverAgeHook{"UnlockedLeftoverAgeHook", HookNeed::TestSeam};

qint64 together::UnlockedLeftoverAgeNs()
{
    return (UnlockedLeftoverAgeHook ? UnlockedLeftoverAgeHook() : kUnlockedLeftoverAgeS) * 1000000000LL;
}

void RemoveSaveLeftovers(const QString& folder, const QString& prefix, const struct stat* own)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const qint64 ageNs = together::UnlockedLeftoverAgeNs();
    for (const QString& entry : entries) {
        if (!LeftoverName(entry, prefix))
            continue;
        const QByteArray native = Native(folder + QLatin1Char('/') + entry);
        // Opened for reading; where the file system locks only a file open for
        // writing (NFS answers EBADF), for writing, which a save's file of this
        // user's lets.
        int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {}, named {};
        // Only what a save of ours leaves: a regular file of this user's with
        // no other name, that no living save holds, still under this name.
        // Another user's file under such a name (or a second name of some file)
        // is never ours to remove. Where the file system cannot lock, only one
        // that no save has touched for a while on the folder's own clock (a save
        // writes its file without a pause until its rename).
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
            (own && st.st_ino == own->st_ino && st.st_dev == own->st_dev)) {
            ::close(fd);
            continue;
        }
        int err = TakeSaveFileLock(fd);
        if (err == EBADF) {
            const int writable = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat again {};
            if (writable >= 0 && ::fstat(writable, &again) == 0 && again.st_ino == st.st_ino &&
                again.st_dev == st.st_dev) {
                ::close(fd);
                fd = writable;
                err = TakeSaveFileLock(fd);
            } else if (writable >= 0) {
                ::close(writable);
            }
        }
        const bool unheld =
            err == 0 || (LocksRefused(err) && own && together::NsOf(own->st_ctim) - together::NsOf(st.st_ctim) >= ageNs);
        if (unheld && ::lstat(native.constData(), &named) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
            ::unlink(native.constData());
        ::close(fd);
    }
}

bool ReplaceFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // Written to the end or to the write the system refuses, so that a disk that
    // fills up (or a file-size limit met) within the bytes is named as such, not
    // left as a short write without a reason.
    const QString why = SaveWhole(path, [&bytes](QFile& out) { return appendAll(out, bytes); });
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool ReplaceFileWholeWith(const QString& path, const std::function<bool(QIODevice& out)>& write, QString* error)
{
    const QString why = SaveWhole(path, [&write](QFile& out) {
        if (write(out))
            return QString();
        return out.error() != QFileDevice::NoError ? out.errorString() : together::ReasonOf(EIO);
    });
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool CopyFileWhole(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    QString why;
    struct stat st {};
    if (!source.open(QIODevice::ReadOnly))
        why = source.errorString();
    else if (::fstat(source.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        why = together::ReasonOf(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (why.isEmpty())
        why = SaveWhole(to, [&source](QFile& out) {
            QByteArray piece;
            while (!(piece = source.read(1 << 20)).isEmpty()) {
                const QString failed = appendAll(out, piece);
                if (!failed.isEmpty())
                    return failed;
            }
            return source.error() != QFileDevice::NoError ? source.errorString() : QString();
        }, st.st_mode & 0111);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

void FailWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool AppendFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // Where the record goes is the table's of platform/writeplace.h: never
    // through another user's link, never into a FIFO, a socket or a device.
    QFile file;
    QString refusal;
    if (!OpenPlainFileToAppendNoWait(path, file, nullptr, nullptr, nullptr, &refusal)) {
        if (error)
            *error = refusal;
        return false;
    }
    const qint64 before = file.size();
    QString why;
    if (const int fault = SaveFileFaultHook ? SaveFileFaultHook(path) : 0; fault != 0)
        why = together::ReasonOf(fault);
    else
        why = appendAll(file, bytes);
    if (why.isEmpty())
        return true;
    file.unsetError();
    file.resize(before);   // no torn piece stays at the end
    if (error)
        *error = why;
    return false;
}
