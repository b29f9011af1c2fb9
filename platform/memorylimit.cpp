#include "platform/memorylimit.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <cstdio>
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

void PrepareForMemoryLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (LimitOf(RLIMIT_AS) != 0)
            mallopt(M_ARENA_MAX, 1);
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(-1);
        pool->setStackSize(kToolkitThreadStack);
        // Each task holds its thread until all were handed out, so that every one
        // of them gets a thread of its own: the pool is then full and idle, and
        // later work wakes a thread instead of starting one.
        const int count = pool->maxThreadCount();
        auto hold = std::make_shared<QSemaphore>();
        for (int i = 0; i < count; ++i)
            pool->start([hold] { hold->acquire(); });
        hold->release(count);
    });
}

bool RoomForThread()
{
    // A thread's stack is as large as the stack limit says (8 MB as a rule).
    std::size_t stack = LimitOf(RLIMIT_STACK);
    if (stack == 0 || stack > (std::size_t(64) << 20))
        stack = std::size_t(8) << 20;
    return MemoryFits(stack);
}
