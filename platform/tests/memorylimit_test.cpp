// The weighing of large blocks against a memory limit, in a process of its own
// with an address-space limit (it would otherwise stay with the test program).
#include "platform/memorylimit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "testing/addressspace.h"

namespace {


constexpr std::size_t kMB = std::size_t(1) << 20;

TEST(MemoryLimit, WithoutALimitEveryBlockFits)
{
    rlimit l{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &l), 0);
    if (l.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "the tests run under an address-space limit";
    EXPECT_TRUE(MemoryFits(std::size_t(1) << 40));
    EXPECT_TRUE(RoomForThread());
}

TEST(MemoryLimit, UnderALimitABlockFitsOnlyWithTheReserveLeft)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        // 100 MB above what the process uses: with the reserve kept, about 68 MB
        // are left for large blocks.
        if (!testsupport::LimitAddressSpaceTo(100 * kMB))
            std::_Exit(2);
        const struct {
            std::size_t bytes;
            bool fits;
        } cases[] = {
            {kLargeMemoryBlock - 1, true},   // small blocks are what the reserve is for
            {40 * kMB, true},
            {100 * kMB - kMemoryReserve + kMB, false},
            {90 * kMB, false},
            {std::size_t(-1), false},
        };
        int faults = 0;
        for (const auto& c : cases)
            if (MemoryFits(c.bytes) != c.fits) {
                std::fprintf(stderr, "%zu bytes: %d\n", c.bytes, int(!c.fits));
                ++faults;
            }
        if (!RoomForThread())
            ++faults;
        // Once a block has taken most of the room, the next one is weighed with it.
        void* taken = mmap(nullptr, 50 * kMB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (taken == MAP_FAILED || MemoryFits(40 * kMB) || !MemoryFits(4 * kMB))
            ++faults;
        std::_Exit(faults == 0 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
