#include "radio/pattern3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PatternPlot, PointsOnAPlotOfWidth200)
{
    PatternPlotWidth = 200;
    struct Case { float az, el, radius; int x, y; float height; } cases[] = {
        {0, 0, 1, 100, 9, 0}, {90, 0, 1, 191, 100, 0}, {0, 90, 1, 100, 100, 91}, {180, 0, 1, 100, 191, 0},
        {270, 0, 0.5f, 54, 100, 0},   // 100 - 45.5 = 54.5: halves go to the even pixel
        {0, -90, 1, 100, 100, -91},
    };
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        const float h = PatternPoint3D(c.az, c.el, c.radius, x, y);
        EXPECT_EQ(x, c.x) << c.az << "/" << c.el;
        EXPECT_EQ(y, c.y) << c.az << "/" << c.el;
        EXPECT_NEAR(h, c.height, 1e-4) << c.az << "/" << c.el;
    }
}

TEST(PatternPlot, TiltDirection)
{
    // Values of a closed-form reference (python, with the zero vector at 0 degrees).
    struct Case { float az, el, newAz, newEl; } cases[] = {
        {0, 0, 90, 90},      // azimuth 0 becomes the new zenith
        {90, 0, 0, 0},
        {270, 0, 180, 0},
        {0, 90, 270, 0},     // the old zenith lies on the new horizon
        {180, 0, 0, -90},
        {0, 45, 270, 45},
        {30, 20, 323.94761f, 54.46865f},
        {200, -60, 101.17023f, -28.02432f},
    };
    for (const Case& c : cases) {
        float a = -1, e = -1;
        TiltDirection(c.az, c.el, a, e);
        EXPECT_NEAR(e, c.newEl, 2e-4) << c.az << "/" << c.el;
        if (std::fabs(c.newEl) < 89.9f)
            EXPECT_NEAR(a, c.newAz, 2e-4) << c.az << "/" << c.el;
        EXPECT_GT(a, -1.0f);
        EXPECT_LE(a, 359.0f);
    }
    // Just short of 360 the new azimuth comes out slightly negative.
    float a = 0, e = 0;
    TiltDirection(90, 0.5f, a, e);
    EXPECT_NEAR(a, -0.5f, 1e-4);
}

}  // namespace
