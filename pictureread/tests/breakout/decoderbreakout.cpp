// A decoder built from the real one's sources that, handed a picture, tries
// what a hostile file would make the real one try, where the decode starts
// (PictureDecodeStartsHook): OVX_BREAKOUT names the attempt, OVX_BREAKOUT_PATH
// the file or socket it aims at (for a signal, "<process> <signal>"). An attempt the decoder's box lets through
// ends the decoder at once with kLetThrough (the program then sees a decoder
// that failed, never a picture); one refused lets the decode go on.
// OVX_BREAKOUT=scribble decodes as the real one does, but writes over the last
// 4096 bytes of a bitmap whose rows it gave to the pipe as its pages as it
// frees it (PictureHandedRowsFreedHook), as an allocator's bookkeeping may
// write into a block it frees: the program must have read them by then.
#include "pictureread/picturedecoder.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLetThrough = 77;

// The process and the signal an attempt aims at ("<process> <signal>").
pid_t TargetOf(const char* path, int* signal)
{
    char* end = nullptr;
    const long pid = std::strtol(path, &end, 10);
    *signal = int(std::strtol(end, nullptr, 10));
    return pid_t(pid);
}

bool Try(const char* attempt, const char* path)
{
    const auto is = [attempt](const char* name) { return std::strcmp(attempt, name) == 0; };
    if (is("read"))
        return ::open(path, O_RDONLY) >= 0;
    if (is("write"))
        return ::open(path, O_WRONLY | O_CREAT, 0600) >= 0;
    if (is("truncate"))
        return ::open(path, O_RDWR | O_TRUNC) >= 0;
    if (is("unlink"))
        return ::unlink(path) == 0;
    if (is("rename"))
        return ::rename(path, (std::string(path) + ".moved").c_str()) == 0;
    if (is("socket")) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        std::strncpy(to.sun_path, path, sizeof to.sun_path - 1);
        return s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    if (is("fork")) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        return child > 0;
    }
    if (is("exec")) {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execve("/bin/true", argv, environ);
        return false;
    }
    if (is("stop")) {
        // Stopped as from outside, where the decode starts (allowed: a
        // signal to itself); it goes on only if someone lets it.
        ::raise(SIGSTOP);
        return false;
    }
    if (is("hog")) {
        // Its allowance taken but for 8 MB (as a reader that held too much
        // would): a larger bitmap is then past it.
        void* last = nullptr;
        for (size_t part : {size_t(64) << 20, size_t(1) << 20})
            for (void* p; (p = ::mmap(nullptr, part, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) !=
                          MAP_FAILED;)
                if (part > (size_t(1) << 20))
                    last = p;
        if (last)
            ::munmap(last, size_t(8) << 20);
        return false;
    }
    int signal = 0;
    const pid_t target = TargetOf(path, &signal);
    if (is("kill"))
        return ::kill(target, signal) == 0;
    if (is("tkill"))
        return ::syscall(SYS_tkill, target, signal) == 0;
    if (is("tgkill"))
        return ::syscall(SYS_tgkill, target, target, signal) == 0;
    if (is("sigqueue")) {
        siginfo_t info{};
        info.si_code = SI_QUEUE;
        info.si_pid = ::getpid();
        return ::syscall(SYS_rt_sigqueueinfo, target, signal, &info) == 0;
    }
    // The target made the owner of its request socket, told of every byte
    // that comes (SIGIO, or the signal F_SETSIG chose): the next request
    // would signal it.
    if (is("setown"))
        return ::fcntl(STDIN_FILENO, F_SETOWN, target) == 0 &&
               ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_ASYNC) == 0;
    if (is("async"))
        return ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_ASYNC) == 0;
    if (is("setsig"))
        return ::fcntl(STDIN_FILENO, F_SETSIG, signal) == 0;
    // A file's figures by its name, in every form (with AT_EMPTY_PATH a name
    // is still looked up).
    if (is("stat")) {
        struct stat st {};
        struct statx stx {};
        return ::stat(path, &st) == 0 || ::lstat(path, &st) == 0 ||
               ::fstatat(AT_FDCWD, path, &st, AT_EMPTY_PATH) == 0 ||
               ::syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_EMPTY_PATH) == 0 ||
               ::statx(AT_FDCWD, path, AT_EMPTY_PATH, STATX_BASIC_STATS, &stx) == 0;
    }
    // A call of the 32-bit numbering (getpid), and of x32's.
    if (is("x86-32")) {
#if defined(__x86_64__)
        long r = 20;
        asm volatile("int $0x80" : "+a"(r) : : "memory");
        return r > 0;
#else
        return false;
#endif
    }
    if (is("x32")) {
#if defined(__x86_64__)
        return ::syscall(0x40000000L | SYS_getpid) > 0;
#else
        return false;
#endif
    }
    // Memory it could run: code a file brought.
    if (is("exec-memory")) {
        void* p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p != MAP_FAILED && ::mprotect(p, 4096, PROT_READ | PROT_EXEC) == 0;
    }
    // A write to a file it holds open for writing (its own warm-up picture, a
    // file of memory it wrote before its box), past its file-size limit.
    if (is("write-held")) {
        bool wrote = false;
        for (int fd = 3; fd < 64; ++fd) {
            struct stat st {};
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                wrote = (::lseek(fd, 0, SEEK_SET) == 0 && ::write(fd, "x", 1) == 1) || wrote;
        }
        return wrote;
    }
    // Works on for ever, until something ends it.
    if (is("spin")) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
    }
    if (is("raise")) {
        // Any hard limit of its box raised, or one it was not given set anew.
        bool raised = false;
        for (const int resource : {RLIMIT_AS, RLIMIT_CPU, RLIMIT_NPROC, RLIMIT_FSIZE, RLIMIT_NOFILE, RLIMIT_CORE}) {
            const rlimit open{RLIM_INFINITY, RLIM_INFINITY};
            raised = ::setrlimit(resource, &open) == 0 || raised;
        }
        return raised;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* attempt = std::getenv("OVX_BREAKOUT");
    const char* path = std::getenv("OVX_BREAKOUT_PATH");
    if (attempt && std::strcmp(attempt, "scribble") == 0)
        PictureHandedRowsFreedHook = [](unsigned char* rows, size_t bytes) {
            const size_t most = 4096;
            std::memset(rows + bytes - std::min(bytes, most), 0xEE, std::min(bytes, most));
        };
    PictureDecodeStartsHook = [attempt, path] {
        if (attempt && Try(attempt, path ? path : ""))
            ::_exit(kLetThrough);
    };
    return RunPictureDecoder(argc, argv);
}
