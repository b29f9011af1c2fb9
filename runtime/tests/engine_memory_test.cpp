// An engine library that memory cannot hold is told from one that is not there
// (in a process of its own under an address-space limit).
#include "runtime/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "testing/addressspace.h"

namespace {

TEST(EngineMemory, ALoadMemoryCannotHoldIsNotAMissingLibrary)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        int faults = 0;
        // Not there, and there but without the export: no want of memory.
        for (const char* folder : {OVX_PROGRAM_DIR "/no-such-folder", OVX_STUB_ENGINE_NOCALLBACK_DIR}) {
            EngineFolder = QString::fromUtf8(folder);
            EngineUnload();
            if (EngineVersion() != 0 || EngineLackedMemory()) {
                std::fprintf(stderr, "%s\n", folder);
                ++faults;
            }
        }
        // There, with no room to map it.
        EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
        EngineUnload();
        if (!testsupport::LimitAddressSpaceTo(std::size_t(64) << 10))
            std::_Exit(2);
        if (EngineVersion() != 0 || !EngineLackedMemory()) {
            std::fprintf(stderr, "the engine under the limit\n");
            ++faults;
        }
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
