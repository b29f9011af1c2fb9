#include "platform/filestogether.h"
#include "platform/filestogether_shared.h"

#include "platform/plainfile.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace together;

namespace {

// What to say when no name of an aside is free.
QString NoFreeName(const QString& base)
{
    return QStringLiteral("немає вільного імені %1 (до -%2)").arg(base).arg(kAsideNames);
}

}  // namespace

Hook<int(unsigned flags)> RenameFlagsRefusedHook{"RenameFlagsRefusedHook", HookNeed::TestSeam};

int together::RenameWith(const QString& from, const QString& to, unsigned flags)
{
    if (RenameFlagsRefusedHook)
        if (const int err = RenameFlagsRefusedHook(flags); err != 0)
            return err;
    return ::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(), flags) == 0 ? 0 : errno;
}

int RenameNoReplace(const QString& from, const QString& to)
{
    if (const int err = RenameWith(from, to, RENAME_NOREPLACE); err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    const QByteArray a = Native(from), b = Native(to);
    // A file system without it: a second name, which never replaces, then the
    // first goes, only while both name the file moved (one put at either name
    // meanwhile is no one's to remove).
    if (::link(a.constData(), b.constData()) != 0)
        return errno;
    struct stat made {};
    if (::lstat(b.constData(), &made) != 0)
        return errno;
    if (!IsFileAt(from, made))
        return 0;   // the file is at its new name; the first holds another now, which stays
    if (::unlink(a.constData()) != 0) {
        const int err = errno;
        if (IsFileAt(to, made) && !IsFileAt(from, made))
            return 0;   // gone meanwhile: the move is made all the same
        if (IsFileAt(to, made))
            ::unlink(b.constData());   // the second name of a file still at the first
        return err;
    }
    return 0;
}

QString RenameToFreeName(const QString& from, const QString& base, QString* why,
                         const std::function<int(const QString& from, const QString& to)>& move)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString to = AsideName(base, n);
        const int err = move ? move(from, to) : RenameNoReplace(from, to);
        if (err == 0)
            return to;
        if (err != EEXIST && err != ENOTEMPTY) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(err));
            return {};
        }
    }
    if (why)
        *why = NoFreeName(base);
    return {};
}

mode_t UserUmask()
{
    // The umask is read without changing it (umask(2) would, for every thread).
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;   // no process status to read: the usual mask
}

mode_t NewFileMode()
{
    return 0666 & ~UserUmask();
}

namespace {

// Writes all bytes to fd: 0 or the errno (ENOSPC for a write that takes nothing).
int WriteAllTo(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            return errno;
        else if (n == 0)
            return ENOSPC;
    }
    return 0;
}

// Ends the writing of a new file open at fd: its mode given (none when
// mode < 0), synced and closed. 0 or the errno of the first step that failed.
int FinishNewFile(int fd, int err, int mode)
{
    if (err == 0 && mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

}  // namespace

int WriteSyncedNewFile(const QString& path, const QByteArray& bytes, int mode)
{
    const QByteArray name = Native(path);
    ::unlink(name.constData());
    // Owner-only while it is written; its final mode comes last.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const int err = FinishNewFile(fd, WriteAllTo(fd, bytes), mode >= 0 ? mode : int(NewFileMode()));
    if (err != 0)
        ::unlink(name.constData());
    return err;
}

QString together::CopyToFreeName(const QString& from, const QString& base, QString* why)
{
    QFile source;
    int err = 0;
    struct stat st {};
    if (!OpenPlainFileNoWait(from, source, &err, LinkAtName::Refuse, &st)) {
        *why = QString::fromLocal8Bit(std::strerror(err != 0 ? err : EINVAL));
        return {};
    }
    // Each name tried is made new, never over anything (EEXIST: the next one),
    // owner-only until the copy is whole.
    return RenameToFreeName(from, base, why, [&source, &st](const QString&, const QString& to) {
        const QByteArray name = Native(to);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        struct stat made {};
        int err = ::fstat(fd, &made) == 0 ? 0 : errno;
        while (err == 0) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty()) {
                err = source.error() == QFileDevice::NoError ? 0 : EIO;
                break;
            }
            err = WriteAllTo(fd, chunk);
        }
        err = FinishNewFile(fd, err, int(st.st_mode & 0777));
        if (err != 0 && IsFileAt(to, made))
            ::unlink(name.constData());   // a copy cut short is of no use
        return err;
    });
}

bool SyncToDisk(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}
bool TogetherContentOf(const QString& path, qint64* size, QByteArray* digest)
{
    return together::ContentOfFile(path, size, digest, nullptr);
}

bool together::ContentOfFile(const QString& path, qint64* size, QByteArray* digest, struct stat* st)
{
    // Judged on the open file: a FIFO or a device in its place is refused at once.
    QFile f;
    int err = 0;
    if (!OpenPlainFileNoWait(path, f, &err, LinkAtName::Refuse, st)) {
        errno = err != 0 ? err : EINVAL;
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        hash.addData(chunk);
    }
    if (f.error() != QFileDevice::NoError) {
        errno = EIO;
        return false;
    }
    *size = total;
    *digest = hash.result().toHex();
    return true;
}

