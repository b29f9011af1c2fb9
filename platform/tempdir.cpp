#include "platform/tempdir.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
QMutex gLock;
QString gDir;
QString gBase;
bool gCleanupRegistered = false;

void removeAtExit() { RemovePrivateTempDir(); }

// ---- the end by a signal ----
//
// SIGTERM, SIGINT and SIGHUP end the program without its normal end, possibly in
// the middle of a long computation that never comes back to the event loop. The
// handler removes the folder itself, with system calls alone (all of them safe in
// a signal handler, on the stack, no allocation), from a path kept ready as the
// file system's bytes, and then ends the program by the same signal.

// The folder as the handler removes it; written only while gSignalPathReady is 0.
char gSignalPath[PATH_MAX];
volatile std::sig_atomic_t gSignalPathReady = 0;

// Folders nested deeper than this are left (the program makes one level).
constexpr int kMaxRemovalDepth = 16;

// The records getdents64 fills in.
struct DirEntry64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Removes everything in the folder open as dirFd, links not followed; passes are
// repeated while one still removed something (a listing read while entries go
// may pass some over).
void RemoveContentAt(int dirFd, int depth)
{
    alignas(DirEntry64) char buffer[4096];
    for (int pass = 0; pass < 8; ++pass) {
        bool removed = false;
        if (::lseek(dirFd, 0, SEEK_SET) != 0)
            return;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const DirEntry64*>(buffer + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (::unlinkat(dirFd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth >= kMaxRemovalDepth)
                    continue;
                const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    RemoveContentAt(sub, depth + 1);
                    ::close(sub);
                }
                if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!removed)
            return;
    }
}

void RemoveFolderInHandler()
{
    if (!gSignalPathReady)
        return;
    const int fd = ::open(gSignalPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveContentAt(fd, 0);
    ::close(fd);
    ::rmdir(gSignalPath);
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnEndSignal(int sig)
{
    const int savedErrno = errno;
    RemoveFolderInHandler();
    // The signal's usual end: its default action, once this handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

// Installs the handler for each end signal that still has its default action (a
// signal ignored on purpose, as under nohup, stays ignored; a handler of the
// program's own stays).
void InstallEndSignalHandlers()
{
    for (const int sig : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0)
            continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act {};
        act.sa_handler = OnEndSignal;
        sigemptyset(&act.sa_mask);
        for (const int other : kEndSignals)
            sigaddset(&act.sa_mask, other);
        ::sigaction(sig, &act, nullptr);
    }
}

// Keeps the folder's path for the handler (empty: none).
void SetSignalPath(const QByteArray& path)
{
    gSignalPathReady = 0;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof gSignalPath))
        return;
    std::memcpy(gSignalPath, path.constData(), size_t(path.size()));
    gSignalPath[path.size()] = 0;
    gSignalPathReady = 1;
}
}  // namespace

QString PrivateTempDir()
{
    QMutexLocker l(&gLock);
    if (!gDir.isEmpty() && QDir(gDir).exists())
        return gDir;
    QString base = gBase.isEmpty() ? QDir::tempPath() : gBase;
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/ovx-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 and a name nobody else holds.
    if (!::mkdtemp(templ.data()))
        return {};
    ::chmod(templ.constData(), 0700);
    gDir = QFile::decodeName(templ);
    SetSignalPath(templ);
    if (!gCleanupRegistered) {
        gCleanupRegistered = true;
        std::atexit(removeAtExit);
        InstallEndSignalHandlers();
    }
    return gDir;
}

void RemovePrivateTempDir()
{
    QMutexLocker l(&gLock);
    SetSignalPath({});
    if (!gDir.isEmpty())
        QDir(gDir).removeRecursively();
    gDir.clear();
}

bool CreateExclusiveFile(const QString& path)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void SetPrivateTempBase(const QString& base)
{
    QMutexLocker l(&gLock);
    gBase = base;
}
