#include "platform/sealedfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

}  // namespace

int NewSealableMemoryFile(const char* name)
{
    return ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool SealMemoryFile(int fd)
{
    return ::fcntl(fd, F_ADD_SEALS, kSeals) == 0;
}

bool IsSealedMemoryFile(int fd)
{
    const int seals = ::fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kSeals) == kSeals;
}

std::shared_ptr<QFile> SealedFileOf(int fd)
{
    if (fd < 0)
        return nullptr;
    if (!SealMemoryFile(fd) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_shared<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool WriteWhole(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

std::shared_ptr<QFile> SealedFileHolding(const QByteArray& bytes)
{
    const int fd = NewSealableMemoryFile("picture");
    if (fd < 0)
        return nullptr;
    if (!WriteWhole(fd, bytes.constData(), bytes.size())) {
        ::close(fd);
        return nullptr;
    }
    return SealedFileOf(fd);
}
