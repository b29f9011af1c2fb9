#include "platform/plainfile.h"

#include <cerrno>

#include <fcntl.h>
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

bool OpenPlainFileToAppendNoWait(const QString& path, QFile& file, bool* made, int* error, struct stat* st)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), flags);
    const bool missing = fd < 0 && errno == ENOENT;
    if (missing)
        fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
    const int openError = errno;
    if (made)
        *made = missing && fd >= 0;
    file.setFileName(path);
    return TakePlainFile(fd, openError, name, LinkAtName::Follow, st, file,
                         QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, error);
}
