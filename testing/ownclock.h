// The time a thread spends of its own: at work, or waiting on what it called
// (a look at a file, a lock, a sleep, its event loop with nothing to do), but
// not waiting for a processor. A busy machine lengthens the wall clock between
// two points of a thread by the time it waited its turn on a processor; the
// kernel counts that wait for each thread (the second figure of its
// schedstat), and this clock leaves it out. So a bound on it holds beside any
// number of spinning processes, and a thread that blocks still breaks it.
#pragma once
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

class OwnClock {
public:
    // Made on the thread it times (the kernel's record of that thread is kept open).
    OwnClock()
    {
        fd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        told_ = WaitedNs() >= 0;
        Start();
    }
    ~OwnClock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnClock(const OwnClock&) = delete;
    OwnClock& operator=(const OwnClock&) = delete;

    void Start()
    {
        wall_.start();
        waited_ = std::max<qint64>(WaitedNs(), 0);
    }
    // Own time since Start, in ms.
    qint64 ElapsedMs() const
    {
        const qint64 waited = told_ ? WaitedNs() - waited_ : 0;
        return (wall_.nsecsElapsed() - std::max<qint64>(waited, 0)) / 1'000'000;
    }
    // Own time since Start, and starts again.
    qint64 RestartMs()
    {
        const qint64 own = ElapsedMs();
        Start();
        return own;
    }
    // Whether the kernel tells the wait for a processor (else the clock is the wall clock).
    bool Told() const { return told_; }

private:
    // The thread's wait for a processor so far (ns); -1 when not told.
    qint64 WaitedNs() const
    {
        if (fd_ < 0)
            return -1;
        char text[128];
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0)
            return -1;
        text[n] = 0;
        unsigned long long run = 0, waited = 0;
        if (std::sscanf(text, "%llu %llu", &run, &waited) != 2)
            return -1;
        return qint64(waited);
    }

    int fd_ = -1;
    bool told_ = false;
    QElapsedTimer wall_;
    qint64 waited_ = 0;
};

}  // namespace testsupport
