// The geometry of a redraw, against worked numbers and textbook formulas: the earth
// bulge d1·d2 / (12.75 k), the first Fresnel zone 17.32 √(d1·d2 / (f·D)), the point
// count, the vertical scales, the worst clearance and the two step rules.
#include "viewer/geometry.h"
#include "viewer/pathfile.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A path of the given distances and elevations (points 1..), 10 m masts.
ViewerPath MakePath(const std::vector<float>& d, const std::vector<float>& h, double f = 1, float k = 4.0f / 3.0f,
                    float mast = 10)
{
    ViewerPath p;
    p.FrequencyGHz = f;
    p.KFactor = k;
    p.EndAntennaHeight[0] = p.EndAntennaHeight[1] = mast;
    for (size_t i = 0; i < d.size(); ++i) {
        p.PointDistance[i + 1] = d[i];
        p.PointElevation[i + 1] = h.empty() ? 100 : h[i];
    }
    return p;
}

ViewerPath FlatPath(int n, float D, double f = 1, float k = 4.0f / 3.0f, float mast = 10, float h = 100)
{
    std::vector<float> d, e;
    for (int i = 0; i <= n; ++i) {
        d.push_back(D * i / n);
        e.push_back(h);
    }
    return MakePath(d, e, f, k, mast);
}

TEST(ViewerGeometry, BulgeFresnelZoneAndClearanceOfAFlatPath)
{
    struct Case {
        float k;
        double bulge;  // worked number at the middle point
    };
    for (const Case c : {Case{4.0f / 3.0f, 1.47}, Case{1.0f, 1.96}}) {
        const ProfileGeometry g = ComputeGeometry(FlatPath(10, 10, 1, c.k), ViewOptions{}, 600, 400);
        ASSERT_EQ(g.PointCount, 11);
        EXPECT_NEAR(g.EarthBulge[6], c.bulge, 0.005) << c.k;
        EXPECT_NEAR(g.EarthBulge[6], 5.0 * 5.0 / (12.75 * c.k), 1e-4);
        EXPECT_NEAR(g.FresnelRadius[6], 27.4, 0.05);
        for (int j = 2; j <= 10; ++j) {
            const double d1 = j - 1, d2 = 10 - d1;
            EXPECT_NEAR(g.FresnelRadius[size_t(j)], 17.32 * std::sqrt(d1 * d2 / (1 * 10)), 0.05) << j;
        }
        // Ends carry no bulge and no zone; the worst clearance is at the middle.
        EXPECT_EQ(g.EarthBulge[1], 0);
        EXPECT_EQ(g.FresnelRadius[11], 0);
        EXPECT_DOUBLE_EQ(g.MinClearanceDistance, 5);
        EXPECT_NEAR(g.MinClearance, (10 - 5 * 5 / (12.75 * c.k)) / g.FresnelRadius[6], 1e-4);
    }
}

TEST(ViewerGeometry, PointCountScalesAndTies)
{
    // Equal or decreasing distances end the count.
    EXPECT_EQ(CountProfilePoints(MakePath({0, 0.1f, 0.2f, 0.2f, 0.3f}, {})), 3);
    EXPECT_EQ(CountProfilePoints(MakePath({5, 0.1f, 0.2f}, {})), 3);   // point 1 is never tested
    EXPECT_EQ(CountProfilePoints(MakePath({0, 0}, {})), 1);
    EXPECT_FALSE(ComputeGeometry(MakePath({0, 1}, {}), ViewOptions{}, 600, 400).Drawable());

    ViewOptions automatic;
    // A flat path with no masts still spans half / 50 under automatic scaling.
    ProfileGeometry g = ComputeGeometry(FlatPath(10, 10, 1, 4.0f / 3.0f, 0, 0), automatic, 600, 400);
    const double half = 400.0 / 600 * 10 * 500;
    EXPECT_GT(g.AxisTop - g.AxisBottom, 0);
    EXPECT_NEAR(g.AxisTop - g.AxisBottom, 1.75 * half / 50, 0.01);

    // The fixed scales: 1:1 of a 600 × 400 picture of 10 km spans 6667 m about the
    // mean mast top; no item checked means 1:1.
    struct Scale {
        int item;
        double span;
    };
    for (const Scale s : {Scale{2, 6666.67}, Scale{0, 6666.67}, Scale{3, 666.667}, Scale{6, 66.6667}}) {
        ViewOptions o;
        o.VerticalScale = s.item;
        g = ComputeGeometry(FlatPath(10, 10), o, 600, 400);
        EXPECT_NEAR(g.AxisTop - g.AxisBottom, s.span, 0.01) << s.item;
        EXPECT_NEAR((g.AxisTop + g.AxisBottom) / 2, 110, 0.01) << s.item;
    }

    // The mapping: distance 0 to column 2, D to SW − 4; the top to row 2, the bottom
    // to SH − 16.
    EXPECT_FLOAT_EQ(g.DistanceToX(0), 2);
    EXPECT_FLOAT_EQ(g.DistanceToX(10), 596);
    EXPECT_NEAR(g.HeightToY(g.AxisTop), 2, 1e-3);
    EXPECT_NEAR(g.HeightToY(g.AxisBottom), 384, 1e-3);

    // Two hills of equal clearance at 1 and 3 km of a 4 km path: the first wins.
    g = ComputeGeometry(MakePath({0, 1, 2, 3, 4}, {100, 105, 100, 105, 100}), automatic, 600, 400);
    EXPECT_EQ(g.ClearanceRatio[2], g.ClearanceRatio[4]);
    EXPECT_DOUBLE_EQ(g.MinClearanceDistance, 1);

    // With the vegetation checked the clutter counts in the clearance.
    ViewerPath wooded = MakePath({0, 1, 2}, {100, 100, 100});
    wooded.PointClutterHeight[2] = 20;
    ViewOptions veg;
    veg.Vegetation = true;
    EXPECT_LT(ComputeGeometry(wooded, veg, 600, 400).ClearanceRatio[2],
              ComputeGeometry(wooded, automatic, 600, 400).ClearanceRatio[2]);
}

TEST(ViewerGeometry, StepRules)
{
    // The automatic distance step from the distance one label covers.
    struct Step {
        double s, step;
    };
    for (const Step c : {Step{40, 50}, Step{60, 100}, Step{150, 200}, Step{250, 500}, Step{0.16, 0.2}, Step{0.1, 0.1},
                         Step{0.101, 0.2}, Step{1.0, 1}, Step{1.01, 2}})
        EXPECT_DOUBLE_EQ(DistanceStepFor(c.s), c.step) << c.s;
    // 3.2 km drawn 500 pixels wide with a 25-pixel length text: 0.2 km.
    ProfileGeometry g;
    g.D = 3.2f;
    g.SW = 500;
    EXPECT_DOUBLE_EQ(DistanceScaleStep(g, 0, 25), 0.2);
    EXPECT_DOUBLE_EQ(DistanceScaleStep(g, 1, 25), 1);
    EXPECT_DOUBLE_EQ(DistanceScaleStep(g, 2, 25), 5);
    EXPECT_DOUBLE_EQ(DistanceScaleStep(g, 3, 25), 10);
    const std::vector<float> marks = DistanceScaleMarks(3.2f, 0.2);
    ASSERT_GE(marks.size(), 15u);
    EXPECT_FLOAT_EQ(marks.front(), 0.2f);
    EXPECT_FLOAT_EQ(marks[1], 0.4f);
    EXPECT_LE(marks.back(), 3.2f);
    EXPECT_EQ(DistanceScaleMarks(2.5f, 1), (std::vector<float>{1, 2}));

    // The height grid: 382 rows of 10-pixel text give 9.55 lines; 1000 m over them
    // takes 100 m steps, from the lowest to the highest height rounded out.
    g.SW = 600;
    g.SH = 400;
    g.AxisTop = 1000;
    g.AxisBottom = 0;
    g.TerrainLow = 123;
    g.TerrainHigh = 456;
    HeightGrid grid = HeightGridFor(g, 10);
    EXPECT_EQ(grid.Step, 100);
    EXPECT_DOUBLE_EQ(grid.First, 100);
    EXPECT_DOUBLE_EQ(grid.Last, 500);
    g.AxisTop = 3;
    EXPECT_EQ(HeightGridFor(g, 10).Step, 1);   // nothing qualifies
    g.AxisTop = 100000;
    EXPECT_EQ(HeightGridFor(g, 10).Step, 5000);

    // Free space at 10 km and 1 GHz.
    EXPECT_NEAR(FreeSpaceLoss(10, 1), 112.4, 1e-9);
}

TEST(ViewerGeometry, NumberPatterns)
{
    // The locale's decimal separator in place of the pattern's ".".
    const auto L = [](QString text) { return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint()); };
    EXPECT_EQ(ViewerNumber(123, 4, 1), L("0123.0"));
    EXPECT_EQ(ViewerNumber(12345.66, 4, 1), L("12345.7"));
    EXPECT_EQ(ViewerNumber(-3.25, 4, 1), L("-0003.3"));
    EXPECT_EQ(ViewerNumber(10, 1, 3), L("10.000"));
    EXPECT_EQ(ViewerNumber(0.04, 1, 1), L("0.0"));
    EXPECT_EQ(ViewerNumber(2.5, 1, 0), "3");
}

}  // namespace
