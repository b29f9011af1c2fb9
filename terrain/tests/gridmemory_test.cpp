// A grid the memory cannot hold: refused under an address-space limit (in a
// process of its own), and the grid keeps what it was.
#include "platform/memorylimit.h"
#include "terrain/mapmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#include "testing/addressspace.h"

namespace {

TEST(GridMemory, AGridTheMemoryCannotHoldIsRefusedAndTheGridStaysAsItWas)
{
#ifdef OVX_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        const std::size_t limit = testsupport::AddressSpaceNow() + kMemoryReserve + (std::size_t(40) << 20);
        const rlimit l{rlim_t(limit), rlim_t(limit)};
        ElevationGridType grid(300, 200);
        grid(299, 199) = 7;
        if (setrlimit(RLIMIT_AS, &l) != 0)
            std::_Exit(2);
        int faults = 0;
        // 5000 x 5000 cells: 50 MB, more than the 40 MB above the reserve.
        try {
            grid.Redim(5000, 5000);
            ++faults;
        } catch (const std::bad_alloc&) {
        }
        if (grid.nx() != 300 || grid.ny() != 200 || grid.size() != 60000 || grid(299, 199) != 7)
            ++faults;
        // 3000 x 3000 (18 MB) still comes.
        try {
            grid.Redim(3000, 3000);
        } catch (const std::bad_alloc&) {
            ++faults;
        }
        if (grid.nx() != 3000 || grid(2999, 2999) != 0)
            ++faults;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
