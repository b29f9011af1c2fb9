#include "platform/memorylimit.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The limit of one resource in bytes; 0 when there is none.
std::size_t LimitOf(int resource)
{
    rlimit l{};
    if (getrlimit(resource, &l) != 0 || l.rlim_cur == RLIM_INFINITY)
        return 0;
    return std::size_t(l.rlim_cur);
}

// The process's address space and data segment in bytes (/proc/self/statm);
// false when they cannot be read.
bool InUse(std::size_t& addressSpace, std::size_t& data)
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return false;
    unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
    const int read = std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &dataPages);
    std::fclose(f);
    if (read != 6)
        return false;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    addressSpace = std::size_t(size) * page;
    data = std::size_t(dataPages) * page;
    return true;
}

// A worker's stack: the toolkit's raster work needs a few pages of it.
constexpr unsigned kToolkitThreadStack = 2u << 20;
// How long a thread may take to start.
constexpr int kThreadStartWaitMs = 10000;

}  // namespace

bool MemoryFits(std::size_t bytes)
{
    if (bytes < kLargeMemoryBlock)
        return true;
    const std::size_t asLimit = LimitOf(RLIMIT_AS), dataLimit = LimitOf(RLIMIT_DATA);
    if (asLimit == 0 && dataLimit == 0)
        return true;
    std::size_t addressSpace = 0, data = 0;
    if (!InUse(addressSpace, data))
        return true;
    if (bytes > std::size_t(-1) - kMemoryReserve)
        return false;
    const std::size_t need = bytes + kMemoryReserve;
    const auto fits = [need](std::size_t limit, std::size_t used) {
        return limit == 0 || (used <= limit && need <= limit - used);
    };
    return fits(asLimit, addressSpace) && fits(dataLimit, data);
}

int PrepareForMemoryLimit()
{
    static int started = 0;
    static std::once_flag once;
    std::call_once(once, [] {
        if (LimitOf(RLIMIT_AS) != 0)
            mallopt(M_ARENA_MAX, 1);
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(-1);
        pool->setStackSize(kToolkitThreadStack);
        // One thread at a time, each only while its stack leaves the reserve free,
        // and each seen running (its stack mapped, its first heap block taken)
        // before the next is weighed: a thread that could not start would count
        // in the pool for ever, and the toolkit's work, and the pool's wait at
        // the end, would wait for it for ever. Each task then holds its thread
        // until all were started, so that every one of them got a thread of its
        // own: the pool is full and idle, and later work wakes a thread.
        const int wanted = pool->maxThreadCount();
        auto running = std::make_shared<QSemaphore>();
        auto hold = std::make_shared<QSemaphore>();
        while (started < wanted && MemoryFits(kToolkitThreadStack)) {
            pool->start([running, hold] {
                std::free(std::malloc(64));
                running->release();
                hold->acquire();
            });
            if (!running->tryAcquire(1, kThreadStartWaitMs))
                break;
            ++started;
        }
        // No more threads than there were room for; at least one for the work
        // that is given to the pool (it waits for a thread that ends).
        pool->setMaxThreadCount(std::max(started, 1));
        hold->release(wanted);
    });
    return started;
}

bool RoomForThread()
{
    // A thread's stack is as large as the stack limit says (8 MB as a rule).
    std::size_t stack = LimitOf(RLIMIT_STACK);
    if (stack == 0 || stack > (std::size_t(64) << 20))
        stack = std::size_t(8) << 20;
    return MemoryFits(stack);
}
