// What the tests that run under an address-space limit share.
#pragma once

#include <QThreadPool>

#include <cstddef>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// OVX_UNDER_ASAN is defined when the test program is built with AddressSanitizer,
// whose shadow memory takes more address space than any limit a test sets.
#if defined(__SANITIZE_ADDRESS__)
#define OVX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVX_UNDER_ASAN 1
#endif
#endif

// The first line of a test that sets an address-space limit: under AddressSanitizer
// the test is skipped.
#ifdef OVX_UNDER_ASAN
#define OVX_SKIP_UNDER_ASAN() GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory"
#else
#define OVX_SKIP_UNDER_ASAN() static_cast<void>(0)
#endif

namespace testsupport {

// The address space the process uses now, bytes (0 when it cannot be read).
inline std::size_t AddressSpaceNow()
{
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

// Limits the process's address space (soft and hard) to what it uses now and
// extra bytes more, reading once: two readings may differ, and a soft limit
// above the hard one is refused. False when the limit cannot be set.
inline bool LimitAddressSpaceTo(std::size_t extra)
{
    const rlim_t limit = rlim_t(AddressSpaceNow() + extra);
    const rlimit l{limit, limit};
    return setrlimit(RLIMIT_AS, &l) == 0;
}

// What the threads of the toolkit's pool map once started: each its stack and the
// guard page below it. A limit set before they start leaves them this room.
inline std::size_t PoolThreadsRoom()
{
    const std::size_t perThread = (std::size_t(2) << 20) + (std::size_t(64) << 10);
    return std::size_t(QThreadPool::globalInstance()->maxThreadCount()) * perThread;
}

}  // namespace testsupport
