#include "platform/plainfile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

bool OpenPlainFileNoWait(const QString& path, QFile& file, int* error, LinkAtName link, struct stat* st)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link == LinkAtName::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    const int openError = errno;
    struct stat own {};
    struct stat& status = st ? *st : own;
    const bool plain = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (plain && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0)
        ::close(fd);
    if (error)
        *error = fd < 0 ? openError : plain ? EIO : 0;
    return false;
}
