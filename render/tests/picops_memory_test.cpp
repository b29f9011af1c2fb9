// The side arrays of the picture operations (the flood's marks, the shadow mask)
// under an address-space limit that cannot hold them, in a process of its own:
// the operation says so and leaves the picture as it was.
#include "picture/bitmaps.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "render/picops.h"
#include "terrain/mapmodel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

#include "testing/addressspace.h"

namespace {

TEST(PicOpsMemory, AMaskTheMemoryLeftCannotHoldIsSaidSoAndThePictureStays)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        // A grid of 4000 x 4000 cells and its picture are there; a mask of a byte
        // a cell (16 MB) is more than the 8 MB left above the reserve.
        ElevationGridType grid(4000, 4000);
        grid(2000, 2000) = 900;
        PixelArray pixels;
        if (!AllocPixels(pixels, 4000, 4000))
            std::_Exit(2);
        for (int32_t& p : pixels.data)
            p = 0x336699;
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(8) << 20)))
            std::_Exit(2);
        const struct {
            const char* what;
            std::function<PixelPass()> run;
        } operations[] = {
            {"flood", [&] { return FloodPixels(pixels, grid, 10, 10, 0xFFFFFF, 5, 0, nullptr); }},
            {"shadow", [&] { return ShadePixels(pixels, grid, 135, 10, 50, 40, nullptr); }},
        };
        QStringList faults;
        for (const auto& o : operations) {
            ClearPrompts();
            if (o.run() != PixelPass::Failed)
                faults << QStringLiteral("%1 ran").arg(o.what);
            if (AskedPrompts().size() != 1 ||
                AskedPrompts()[0].text != QStringLiteral("Недостатньо пам'яті для зображення 4000 x 4000 пікселів."))
                faults << QStringLiteral("%1 asked %2").arg(o.what).arg(AskedPrompts().size());
            for (int32_t p : pixels.data)
                if (p != 0x336699) {
                    faults << QStringLiteral("%1 changed the picture").arg(o.what);
                    break;
                }
        }
        // A small one still runs.
        ElevationGridType small(200, 200);
        PixelArray smallPixels;
        ClearPrompts();
        if (!AllocPixels(smallPixels, 200, 200) ||
            FloodPixels(smallPixels, small, 10, 10, 0xFFFFFF, 5, 0, nullptr) != PixelPass::Done ||
            smallPixels(200, 1) == 0 || !AskedPrompts().isEmpty())
            faults << "small flood";
        std::fprintf(stderr, "%s\n", faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
