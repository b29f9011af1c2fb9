// The route drawing's decisions without a picture: where the chart's curve
// crosses the colour thresholds and in which colour, the elevation scale, and the
// odometer of the resampled points across segment starts.
#include "route/routedrawing.h"
#include "route/routepasses.h"

#include <gtest/gtest.h>

namespace {

TEST(RouteDrawingSteps, ThresholdCrossingsTakeTheColourOfTheSideTheyLeave)
{
    const RouteColours k = RouteClassColours();
    const double lower = -3, upper = 3;
    struct Case {
        const char* what;
        double previous, signal;
        std::vector<std::pair<double, uint32_t>> want;
    };
    const Case cases[] = {
        {"green to red", 10, -10, {{upper, k.green}, {lower, k.yellow}}},
        {"red to green", -10, 10, {{lower, k.red}, {upper, k.yellow}}},
        {"yellow throughout", -1, 2, {}},
        {"down onto the lower threshold: red, no mark", 0, -3, {}},
        {"up onto the upper threshold", 0, 3, {{upper, k.yellow}}},
        {"from the lower threshold up", -3, 0, {{lower, k.red}}},
        {"from the upper threshold down", 3, 0, {{upper, k.green}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RouteCrossings x = RouteThresholdCrossings(c.previous, c.signal, lower, upper);
        ASSERT_EQ(size_t(x.count), c.want.size());
        for (size_t j = 0; j < c.want.size(); ++j) {
            EXPECT_EQ(x.y[j], c.want[j].first);
            EXPECT_EQ(x.colour[j], c.want[j].second);
        }
    }
    // Colour values as the picture box takes them: red in the low byte.
    EXPECT_EQ(k.green, 0x00FF00u);
    EXPECT_EQ(k.yellow, 0x00FFFFu);
    EXPECT_EQ(k.red, 0x0000FFu);
}

TEST(RouteDrawingSteps, ElevationScale)
{
    RoutePoints r;
    r.Ground = {250, 250, 250};
    RouteElevationScale s = RouteElevationScaleOf(r, 3);   // flat ground: h + 60 .. h - 10
    EXPECT_TRUE(s.any);
    EXPECT_EQ(s.top, 310);
    EXPECT_EQ(s.bottom, 240);
    r.Ground = {-500, 120, -600, 400};   // -500 and below have no elevation
    s = RouteElevationScaleOf(r, 4);
    EXPECT_EQ(s.top, 410);
    EXPECT_EQ(s.bottom, 110);
    r.Ground = {-500, -700};
    EXPECT_FALSE(RouteElevationScaleOf(r, 2).any);
}

TEST(RouteDrawingSteps, OdometerStandsStillAcrossSegmentStarts)
{
    RoutePoints r;
    r.Append(50.0f, 30.0f, 0, true);
    r.Append(50.01f, 30.0f, 0, false);
    r.Append(50.02f, 30.0f, 0, true);
    r.Append(50.03f, 30.0f, 0, true);
    r.Append(50.04f, 30.0f, 0, false);
    r.ResetResults();
    RoutePointResult none;
    for (size_t k = 0; k < 5; ++k)
        StoreRoutePointResult(r, k, none);
    auto leg = [&](size_t k) { return RouteDistanceKm(r.Lat[k - 1], r.Lon[k - 1], 0, r.Lat[k], r.Lon[k], 0); };
    EXPECT_NEAR(leg(1), 1.111, 0.001);   // 0.01 degree of latitude on the 6367 km sphere
    EXPECT_NEAR(r.Odometer[1], leg(1), 1e-5);
    EXPECT_EQ(r.Odometer[2], r.Odometer[1]);
    EXPECT_EQ(r.Odometer[3], r.Odometer[2]);
    EXPECT_NEAR(r.Odometer[4], r.Odometer[3] + leg(4), 1e-5);
    EXPECT_EQ(r.Signal[1], 0);   // a point without an interval keeps its zeros
}

TEST(RouteDrawingSteps, TheCountOfPositionsOffTheMapAgreesWithItsNumber)
{
    const struct {
        int positions;
        const char* word;
    } cases[] = {{1, "з 1 позиції "}, {2, "з 2 позицій "}, {5, "з 5 позицій "},
                 {11, "з 11 позицій "}, {21, "з 21 позиції "}, {111, "з 111 позицій "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positions);
        EXPECT_TRUE(RouteNotDrawnText(QStringLiteral("/r.plt"), c.positions).contains(QString::fromUtf8(c.word)));
    }
}

}  // namespace
