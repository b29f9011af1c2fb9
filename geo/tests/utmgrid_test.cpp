// The geometry of the UTM grid over a picture, against a python reference of the
// drawing steps and GeoConvert's meridian convergence.
#include "geo/coordgrid.h"
#include "geo/gridref.h"
#include "geo/utmgrid.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace {

// The corners run clockwise from the north-west: 1 and 2 on the northern edge, 3 and 4 on the
// southern, so west is shared by 1 and 4 and east by 2 and 3. The longitudes come before the
// latitudes in the arguments.
PictureFrame Rect(float west, float east, float south, float north, int w, int h, int16_t type = 1)
{
    PictureFrame p;
    p.Pictype = type;
    p.lon1 = p.lon4 = west;
    p.lon2 = p.lon3 = east;
    p.lat1 = p.lat2 = north;
    p.lat3 = p.lat4 = south;
    p.ScaleWidth = w;
    p.ScaleHeight = h;
    return p;
}

// The report holds interface text and the plan depends on the selected grid, so both are set up
// for each test. "QRA" is selected again afterwards because the grid is shared.
class UtmGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        SelectCoordinateGrid("UTM");
    }
    void TearDown() override { SelectCoordinateGrid("QRA"); }
};

TEST_F(UtmGridTest, SizeAndZoneVerdicts)
{
    // The width allowed grows with the spacing: 1.2 degrees is too large at 100 m but not at 1000
    // m, and free spacing takes 6.9 but not 7. Size is judged before the zone, so the picture 7
    // degrees wide reports no other zone although it crosses the edge at -78. Only picture types 1
    // and 2 can carry the grid.
    struct Case {
        const char* what;
        PictureFrame frame;
        int16_t choice;
        float custom;
        bool usable, tooLarge, otherZone;
    } cases[] = {
        {"0.8 wide at 100 m", Rect(-73.9f, -73.1f, 45.2f, 45.8f, 400, 300), 0, 0, true, false, false},
        {"1.2 wide at 100 m", Rect(-74.1f, -72.9f, 45.2f, 45.8f, 400, 300), 0, 0, true, true, false},
        {"1.2 wide at 1000 m", Rect(-74.1f, -72.9f, 45.2f, 45.8f, 400, 300), 1, 0, true, false, false},
        {"6.9 wide, free spacing", Rect(-79.0f, -72.1f, 40.f, 46.f, 400, 300), 3, 5000, true, false, true},
        {"7 wide, free spacing", Rect(-79.f, -72.f, 40.f, 46.f, 400, 300), 3, 5000, true, true, false},
        {"two zones", Rect(-72.5f, -71.7f, 45.2f, 45.8f, 400, 300), 0, 0, true, false, true},
        {"georeferenced picture", Rect(-73.9f, -73.1f, 45.2f, 45.8f, 400, 300, 2), 0, 0, true, false, false},
        {"plain picture", Rect(-73.9f, -73.1f, 45.2f, 45.8f, 400, 300, 0), 0, 0, false, false, false},
        {"3-D picture", Rect(-73.9f, -73.1f, 45.2f, 45.8f, 400, 300, 3), 0, 0, false, false, false},
        {"spacing no number", Rect(-73.9f, -73.1f, 45.2f, 45.8f, 400, 300), 3, NAN, false, false, false},
    };
    for (const Case& c : cases) {
        const UtmGridPlan plan = PlanUtmGrid(c.frame, c.choice, c.custom);
        EXPECT_EQ(plan.usable, c.usable) << c.what;
        EXPECT_EQ(plan.tooLarge, c.tooLarge) << c.what;
        EXPECT_EQ(plan.otherZone, c.otherZone) << c.what;
        // A plan that is refused or too large must hold no segments, so a caller that draws them
        // all draws nothing.
        EXPECT_EQ(plan.SegmentCount() > 0, c.usable && !c.tooLarge) << c.what;
    }
    // Two zones: the centre's zone over the whole picture.
    const UtmGridPlan two = PlanUtmGrid(Rect(-72.5f, -71.7f, 45.2f, 45.8f, 400, 300), 0, 0);
    // The centre is at -72.1, and (180 - 72.1) / 6 is 17.98, so zone 18 applies although the
    // eastern part lies beyond -72 in zone 19.
    EXPECT_EQ(two.zone, 18);
    // Choices outside the fixed spacings use the custom value, held between 1 m and 1000000 m: 0.5
    // is raised to 1 and 5e6 is cut to 1000000. A fixed choice ignores the custom value, even 0.
    EXPECT_EQ(UtmGridSpacing(3, 0.5f), 1);
    EXPECT_EQ(UtmGridSpacing(7, 5e6f), 1000000);
    EXPECT_EQ(UtmGridSpacing(2, 0), 10000);
}

TEST_F(UtmGridTest, NorthReport)
{
    // North-up on the central meridian of zone 18.
    UtmGridPlan plan = PlanUtmGrid(Rect(-75.4f, -74.6f, 45.2f, 45.8f, 401, 301), 0, 0);
    ASSERT_TRUE(plan.usable);
    EXPECT_EQ(plan.report, testsupport::localNumber(QStringLiteral("Сітка UTM\r\nПівнічний азимут = 0.00° (0 mils)\r\nUTM\r\n")));
    EXPECT_NEAR(plan.rotation, 0, 1e-4);

    // Away from it the grid is turned by the convergence.
    plan = PlanUtmGrid(Rect(-74.f, -73.f, 45.f, 46.f, 501, 501), 1, 0);
    ASSERT_TRUE(plan.usable);
    // The centre lies 1.5 degrees east of the meridian at latitude 45.5, and 1.5 x sin(45.5) is
    // about 1.07 degrees. A full circle has 6400 mils, so 1.07 x 6400 / 360 gives 19.
    EXPECT_TRUE(plan.report.contains(testsupport::localNumber(QStringLiteral("= 1.07° (19 mils)")))) << plan.report.toStdString();
    if (testsupport::haveTool("GeoConvert")) {
        int code = -1;
        const QByteArray out = testsupport::runProgram("GeoConvert", {"-c"}, &code, "45.5 -73.5\n");
        ASSERT_EQ(code, 0);
        // The point sent is the picture's centre, latitude first, and the convergence is the first
        // number of the answer.
        EXPECT_NEAR(plan.gridAngleDeg, out.split(' ')[0].toDouble(), 0.01);
    }
    // West of the central meridian the angle reads from 360 down.
    plan = PlanUtmGrid(Rect(-77.f, -76.f, 45.f, 46.f, 501, 501), 1, 0);
    // The centre is now 1.5 degrees west, so the convergence is about -1.07, which is reported as
    // 358.93.
    EXPECT_GT(plan.gridAngleDeg, 358.5);
    EXPECT_EQ(UtmGridReport(358.93, "MGRS"),
              testsupport::localNumber(QStringLiteral("Сітка UTM\r\nПівнічний азимут = 358.93° (6381 mils)\r\nMGRS\r\n")));
}

TEST_F(UtmGridTest, SegmentsMatchPythonReference)
{
    if (!testsupport::haveTool("python3"))
        GTEST_SKIP() << "python3 not installed";
    struct Case {
        float west, east, south, north;
        int w, h;
        int16_t choice;
        float custom;
    } cases[] = {
        {-73.9f, -73.1f, 45.2f, 45.8f, 400, 300, 0, 0},
        {-72.5f, -71.7f, 45.2f, 45.8f, 640, 480, 1, 0},
        {150.f, 152.f, -35.f, -33.f, 300, 350, 1, 0},
        {-78.f, -74.f, 40.f, 44.f, 500, 500, 3, 2500},
        {-74.f, -73.f, 45.f, 46.f, 501, 501, 1, 0},
    };
    for (const Case& c : cases) {
        // QString::number writes six significant digits, so -73.9f reaches the script as -73.9 and
        // not with the tail of its binary form. Corners needing more digits would give the two
        // sides different pictures.
        const QStringList args = {QStringLiteral(OVX_TEST_DATA_DIR "/utmgrid_ref.py"), QString::number(c.west),
                                  QString::number(c.east), QString::number(c.south), QString::number(c.north),
                                  QString::number(c.w), QString::number(c.h), QString::number(c.choice),
                                  QString::number(c.custom)};
        SCOPED_TRACE(args.join(' ').toStdString());
        int code = -1;
        const QStringList lines =
            QString::fromUtf8(testsupport::runProgram("python3", args, &code)).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(code, 0);
        ASSERT_FALSE(lines.isEmpty());
        const UtmGridPlan plan = PlanUtmGrid(Rect(c.west, c.east, c.south, c.north, c.w, c.h), c.choice, c.custom);
        // The first line holds a status word, the zone flag and the grid angle; every further line
        // is one segment as x1, y1, x2, y2.
        const QStringList head = lines[0].split(' ');
        ASSERT_EQ(head[0], "ok");
        EXPECT_EQ(plan.otherZone, head[1] == "1");
        EXPECT_NEAR(plan.gridAngleDeg, head[2].toDouble(), 1e-5);
        const std::vector<UtmGridSegment> segs = plan.Segments();
        // Both sides must list the segments in the same order, since they are compared index by
        // index. A count that differs stops the case before lines is read past its end.
        ASSERT_EQ(int(segs.size()), lines.size() - 1);
        // Makes sure that the case really draws several lines each way, as two empty lists would
        // also agree.
        EXPECT_GT(plan.eastingLines, 2);
        EXPECT_GT(plan.northingLines, 2);
        for (size_t i = 0; i < segs.size(); ++i) {
            const QStringList f = lines[int(i) + 1].split(' ');
            EXPECT_NEAR(segs[i].x1, f[0].toDouble(), 1e-3) << i;
            EXPECT_NEAR(segs[i].y1, f[1].toDouble(), 1e-3) << i;
            EXPECT_NEAR(segs[i].x2, f[2].toDouble(), 1e-3) << i;
            EXPECT_NEAR(segs[i].y2, f[3].toDouble(), 1e-3) << i;
        }
        // Easting lines first: they run along the picture's height.
        EXPECT_GT(std::fabs(segs.front().y2 - segs.front().y1), std::fabs(segs.front().x2 - segs.front().x1));
        EXPECT_GT(std::fabs(segs.back().x2 - segs.back().x1), std::fabs(segs.back().y2 - segs.back().y1));
    }
}

// Whether such a picture is usable is left open. The rule is only that the scales, the rotation
// and any segments offered are finite numbers, since a zero span or size would otherwise bring a
// division by zero into the drawing.
TEST_F(UtmGridTest, DegeneratePicturesGiveNoNonFiniteValues)
{
    const PictureFrame frames[] = {
        Rect(-73.5f, -73.5f, 45.5f, 45.5f, 400, 300),   // no span at all
        Rect(-73.9f, -73.1f, 45.5f, 45.5f, 400, 300),   // no height
        Rect(-73.9f, -73.1f, 45.2f, 45.8f, 1, 1),       // one pixel
        Rect(-73.9f, -73.1f, 45.2f, 45.8f, 0, 0),       // no drawing area
        Rect(-73.9f, -73.1f, 89.5f, 90.0f, 100, 100),   // up to the pole
    };
    for (const PictureFrame& f : frames) {
        const UtmGridPlan plan = PlanUtmGrid(f, 1, 0);
        EXPECT_TRUE(std::isfinite(plan.sx) && std::isfinite(plan.sy) && std::isfinite(plan.rotation));
        // The count is 64-bit and may be very large for odd pictures, so only the first 100000
        // segments are looked at to keep the test short.
        const int64_t n = std::min<int64_t>(plan.SegmentCount(), 100000);
        for (int64_t i = 0; i < n; ++i) {
            // Segments are asked for one by one, which avoids building the whole list that
            // Segments() returns.
            const UtmGridSegment s = plan.Segment(i);
            ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
        }
    }
}

}  // namespace
