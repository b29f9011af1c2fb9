#include "platform/plainfile.h"

#include "platform/memorylimit.h"
#include "platform/readbounds.h"
#include "platform/writeplace.h"

#include <QBuffer>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <new>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Takes fd (opened without waiting, or -1 with the open's error in openError)
// into file when it is a plain file; else closes it and says why in *error.
bool TakePlainFile(int fd, int openError, const QByteArray& name, LinkAtName link, struct stat* st, QFile& file,
                   QIODevice::OpenMode openMode, int* error)
{
    struct stat own {};
    struct stat& status = st ? *st : own;
    const bool plain = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (plain && file.open(fd, openMode, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0)
        ::close(fd);
    // A socket (or a device without its driver, or a named pipe opened for
    // writing with no reader) is not opened at all: what stands there is told
    // by its status, as a named pipe's is.
    if (fd < 0 && (openError == ENXIO || openError == ENODEV)) {
        const int looked = link == LinkAtName::Refuse ? ::lstat(name.constData(), &status)
                                                      : ::stat(name.constData(), &status);
        if (looked == 0 && !S_ISREG(status.st_mode))
            openError = 0;
    }
    if (error)
        *error = fd < 0 ? openError : plain ? EIO : 0;
    return false;
}

}  // namespace

bool OpenPlainFileNoWait(const QString& path, QFile& file, int* error, LinkAtName link, struct stat* st,
                         QIODevice::OpenMode openMode)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link == LinkAtName::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(name.constData(), flags);
    const int openError = errno;
    return TakePlainFile(fd, openError, name, link, st, file, openMode, error);
}

bool ReadCachedPlainFile(const QString& path, qint64 maxBytes, QByteArray* bytes)
{
    if (path.isEmpty() || maxBytes < 0)
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct open_how how {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_CACHED;
    // EAGAIN: a component is not cached; ENOSYS, EINVAL: a system without it.
    const int fd = int(::syscall(SYS_openat2, AT_FDCWD, name.constData(), &how, sizeof how));
    if (fd < 0)
        return false;
    struct stat st {};
    bool whole = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray read;
        try {
            // One byte past the size: a file that grew is left to the other reading.
            read.resize(qsizetype(st.st_size) + 1);
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return false;
        }
        struct iovec piece {read.data(), size_t(read.size())};
        // RWF_NOWAIT: only what the cache holds, never a wait for the disk
        // (EAGAIN, or fewer bytes, where a page is not there).
        const ssize_t n = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT);
        if (n == st.st_size) {
            read.resize(qsizetype(n));
            *bytes = std::move(read);
            whole = true;
        }
    }
    ::close(fd);
    return whole;
}

bool OpenPlainFileToAppendNoWait(const QString& path, QFile& file, bool* made, int* error, struct stat* st,
                                 QString* refusal, QString* writtenAt)
{
    // Where the record goes is looked at first (platform/writeplace.h): never
    // through another user's link, never into anything but a regular file. The
    // open then follows no link and waits on nothing, and the file opened must
    // be the one looked at (or the one made): an entry swapped in between is
    // looked at again, a few times, then refused.
    constexpr int kLooks = 3;
    struct stat own {};
    struct stat& status = st ? *st : own;
    int openError = 0;
    for (int look = 0; look < kLooks; ++look) {
        const WritePlace place = LookAtWritePlace(path);
        if (!place.ok()) {
            if (refusal)
                *refusal = place.refusal;
            // What is no plain file is told as such (*error 0, *st its status);
            // another user's link as a refusal.
            const bool notPlain = ::lstat(QFile::encodeName(place.path).constData(), &status) == 0 &&
                                  !S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode);
            if (made)
                *made = false;
            if (error)
                *error = notPlain ? 0 : EPERM;
            return false;
        }
        const QByteArray name = QFile::encodeName(place.path);
        const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
        const int fd = place.exists ? ::open(name.constData(), flags) : ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
        openError = errno;
        if (fd < 0 && (openError == ELOOP || openError == EEXIST || openError == ENOENT || openError == ENXIO))
            continue;   // something else came to the name: looked at again
        if (fd < 0)
            break;
        const bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          (!place.exists || (status.st_dev == place.st.st_dev && status.st_ino == place.st.st_ino));
        if (!same) {
            ::close(fd);
            openError = EAGAIN;
            continue;
        }
        if (made)
            *made = !place.exists;
        if (writtenAt)
            *writtenAt = place.path;
        if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        openError = EIO;
        break;
    }
    if (made)
        *made = false;
    if (error)
        *error = openError;
    if (refusal)
        *refusal = qt_error_string(openError);
    return false;
}

PlainFileRead ReadPlainFileBounded(const QString& path, qint64 maxBytes)
{
    PlainFileRead r;
    r.bound = maxBytes;
    r.path = path;
    QFile file;
    struct stat st {};
    int error = 0;
    if (path.isEmpty() || !OpenPlainFileNoWait(path, file, &error, LinkAtName::Follow, &st)) {
        r.fault = path.isEmpty() || error != 0 ? PlainReadFault::CannotOpen : PlainReadFault::NotPlain;
        r.error = path.isEmpty() ? ENOENT : error;
        r.mode = error == 0 ? unsigned(st.st_mode) : 0u;
        return r;
    }
    r.size = qint64(st.st_size);
    if (r.size > maxBytes) {
        r.fault = PlainReadFault::TooLarge;
        return r;
    }
    if (!MemoryFits(std::size_t(r.size) + 1)) {
        r.fault = PlainReadFault::NoMemory;
        return r;
    }
    // Read in pieces up to one byte past the bound: a file that grows while it
    // is read ends there, refused as the large file it has become.
    try {
        r.bytes.reserve(r.size);
        constexpr qint64 kPiece = qint64(1) << 20;
        QByteArray piece;
        piece.resize(kPiece);
        for (;;) {
            const qint64 want = std::min(kPiece, maxBytes + 1 - r.bytes.size());
            if (want <= 0)
                break;
            const qint64 got = file.read(piece.data(), want);
            if (got < 0) {
                r.bytes.clear();
                r.fault = PlainReadFault::ReadError;
                r.error = EIO;
                return r;
            }
            if (got == 0)
                break;
            r.bytes.append(piece.constData(), got);
            // A file seen growing past the bound is refused there, not read on.
            if (const qint64 now = file.size(); now > maxBytes) {
                r.bytes = QByteArray();
                r.size = now;
                r.fault = PlainReadFault::TooLarge;
                return r;
            }
        }
    } catch (const std::bad_alloc&) {
        r.bytes = QByteArray();
        r.fault = PlainReadFault::NoMemory;
        return r;
    }
    if (r.bytes.size() > maxBytes) {
        r.size = std::max(r.size, qint64(r.bytes.size()));
        r.bytes = QByteArray();
        r.fault = PlainReadFault::TooLarge;
        return r;
    }
    r.size = r.bytes.size();
    return r;
}

bool OpenPlainFileBounded(const QString& path, QFile& file, qint64 maxBytes, int* error, unsigned* mode,
                          qint64* size, QIODevice::OpenMode openMode)
{
    struct stat st {};
    int err = 0;
    if (mode)
        *mode = 0;
    if (size)
        *size = 0;
    if (!OpenPlainFileNoWait(path, file, &err, LinkAtName::Follow, &st, openMode)) {
        if (error)
            *error = err;
        if (mode && err == 0)
            *mode = unsigned(st.st_mode);
        return false;
    }
    if (size)
        *size = qint64(st.st_size);
    if (qint64(st.st_size) > maxBytes) {
        file.close();
        if (error)
            *error = EFBIG;
        return false;
    }
    if (error)
        *error = 0;
    return true;
}

bool ReadPlainFileIntoBuffer(const QString& path, qint64 maxBytes, QBuffer& buffer, PlainFileRead* read)
{
    if (buffer.isOpen())
        buffer.close();
    PlainFileRead r = ReadPlainFileBounded(path, maxBytes);
    const bool ok = r.ok();
    if (ok) {
        buffer.setData(r.bytes);
        buffer.open(QIODevice::ReadOnly);
    }
    if (read)
        *read = std::move(r);
    return ok;
}

bool PlainLineFile::Open(const QString& path, qint64 lineBound, PlainFileRead* why, Reach reach, qint64 fileBound)
{
    file_.close();
    PlainFileRead r;
    r.bound = fileBound;
    struct stat st {};
    int error = 0;
    bound_ = std::max<qint64>(1, lineBound);
    reach_ = reach;
    line_ = 0;
    ranOn_ = false;
    fault_ = {};
    if (path.isEmpty() || !OpenPlainFileNoWait(path, file_, &error, LinkAtName::Follow, &st)) {
        r.fault = path.isEmpty() || error != 0 ? PlainReadFault::CannotOpen : PlainReadFault::NotPlain;
        r.error = path.isEmpty() ? ENOENT : error;
        r.mode = error == 0 ? unsigned(st.st_mode) : 0u;
    } else {
        r.size = end_ = qint64(st.st_size);
        if (fileBound > 0 && r.size > fileBound) {
            r.fault = PlainReadFault::TooLarge;
            file_.close();
        }
    }
    const bool opened = r.ok();
    if (why)
        *why = std::move(r);
    return opened;
}

qint64 PlainLineFile::Size()
{
    return reach_ == Reach::SizeAtOpen ? end_ : file_.size();
}

qint64 PlainLineFile::Left()
{
    if (!file_.isOpen() || ranOn_)
        return 0;
    if (reach_ == Reach::SizeAtOpen)
        return end_ - file_.pos();
    return file_.atEnd() ? 0 : std::numeric_limits<qint64>::max();
}

bool PlainLineFile::AtEnd()
{
    return Left() <= 0;
}

PlainLineFile::Got PlainLineFile::Next(QByteArray& line)
{
    line.clear();
    qint64 left = Left();
    if (left <= 0)
        return Got::End;
    // Room for the bound's bytes, the line feed and the terminating zero, and
    // for a piece of an overlong line's rest.
    constexpr qint64 kPassPiece = 64 * readbound::kKiB;
    if (buffer_.size() < std::max(bound_ + 2, kPassPiece + 1))
        buffer_.resize(std::max(bound_ + 2, kPassPiece + 1));
    const qint64 want = std::min(bound_ + 1, left);
    const qint64 n = file_.readLine(buffer_.data(), want + 1);
    if (n <= 0)
        return Got::End;
    ++line_;
    left -= n;
    if (buffer_.at(n - 1) == '\n') {
        line = QByteArray(buffer_.constData(), n - 1);
        return Got::Line;
    }
    if (n <= bound_) {   // the last line, without a line feed
        line = QByteArray(buffer_.constData(), n);
        return Got::Line;
    }
    // Past the bound: its first bytes kept, the rest passed over to its end.
    line = QByteArray(buffer_.constData(), bound_);
    if (fault_.ok()) {
        fault_.fault = PlainReadFault::LineTooLong;
        fault_.line = line_;
        fault_.bound = bound_;
    }
    qint64 passed = n - bound_;
    for (;;) {
        left = Left();
        if (left <= 0)
            return Got::TooLong;
        if (passed >= readbound::kLineRunOn) {
            ranOn_ = true;
            return Got::TooLong;
        }
        const qint64 piece = std::min<qint64>({left, qint64(buffer_.size()) - 1, readbound::kLineRunOn - passed});
        const qint64 got = file_.readLine(buffer_.data(), piece + 1);
        if (got <= 0)
            return Got::TooLong;
        passed += got;
        if (buffer_.at(got - 1) == '\n')
            return Got::TooLong;
    }
}

bool PlainLineFile::Rewind()
{
    line_ = 0;
    ranOn_ = false;
    return file_.isOpen() && file_.seek(0);
}

bool PlainLineFile::Seek(qint64 pos)
{
    ranOn_ = false;
    const qint64 to = std::clamp<qint64>(pos, 0, reach_ == Reach::SizeAtOpen ? end_ : file_.size());
    return file_.isOpen() && file_.seek(to);
}
