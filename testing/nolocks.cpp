// The program's own calls of fcntl (and fcntl64) and flock land here once a test has used
// NoLocks (this file is linked in with it), and go on to the system's.
// <fcntl.h> is left out: it may rename fcntl to fcntl64.
#include "testing/nolocks.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>

namespace {

std::atomic<bool> gNoLocks{false};
std::atomic<bool> gFlockNeedsWrite{false};

// The lock commands of Linux (F_GETLK, F_SETLK, F_SETLKW; F_OFD_GETLK,
// F_OFD_SETLK, F_OFD_SETLKW).
bool IsLockCommand(int cmd)
{
    return (cmd >= 5 && cmd <= 7) || (cmd >= 36 && cmd <= 38);
}

using Fcntl = int (*)(int, int, ...);

int Call(const char* name, int fd, int cmd, void* arg)
{
    if (gNoLocks && IsLockCommand(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    static const Fcntl plain = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, "fcntl"));
    static const Fcntl wide = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, "fcntl64"));
    const Fcntl f = (name[5] == '6' && wide) ? wide : plain;
    return f(fd, cmd, arg);
}

}  // namespace

namespace testsupport {

void SetNoLocks(bool on)
{
    gNoLocks = on;
}

void SetFlockNeedsWrite(bool on)
{
    gFlockNeedsWrite = on;
}

}  // namespace testsupport

extern "C" int flock(int fd, int operation)
{
    if (gNoLocks) {
        errno = ENOLCK;
        return -1;
    }
    if (gFlockNeedsWrite) {
        const int mode = Call("fcntl", fd, 3 /* F_GETFL */, nullptr);
        if (mode >= 0 && (mode & 3 /* O_ACCMODE */) == 0 /* O_RDONLY */) {
            errno = EBADF;
            return -1;
        }
    }
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

extern "C" int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Call("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Call("fcntl64", fd, cmd, arg);
}
