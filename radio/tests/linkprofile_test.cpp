// The link profile plot: the computation over a ridge with a stand-in engine,
// the pixels of the drawing, and the scale, clearance and horizon rays against
// closed forms written apart in python (radio/tests/data/linkprofile_ref.py).
#include "linkprofile_support.h"

#include "picture/ui/picwindow.h"
#include "terrain/pathprofile.h"
#include "terrain/tests/tilefixtures.h"
#include "testing/testsupport.h"

#include <QDir>

#include <algorithm>

using namespace linkfixture;

namespace {

// The closed forms of the current link state (after a plan).
struct Reference {
    double yMin = 0, yMax = 0, worst = 0, worstDistance = 0;
    bool meet = false;
    double mx = 0, my = 0;
};

Reference Python(int n)
{
    const PropParamsBlock& p = PropParams;
    QByteArray in = QByteArray::number(n);
    for (double v : {LinkResults.Distance, p.Frequency, p.Refractivity, LinkEndHeights[0], LinkEndHeights[1],
                     double(LinkResults.MinHeight), double(LinkResults.MaxHeight), p.EarthCurvature, p.HorizonAngleA,
                     p.HorizonAngleB, PathProfile.Heights[2]})
        in += ' ' + QByteArray::number(v, 'g', 17);
    in += '\n';
    for (int i = 0; i <= n; ++i)
        in += QByteArray::number(PathProfile.Heights[size_t(i) + 3], 'g', 17) + ' ';
    in += '\n';
    int code = -1;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"),
                                                   {QStringLiteral(OVX_TEST_DATA_DIR "/linkprofile_ref.py")}, &code, in);
    EXPECT_EQ(code, 0) << out.toStdString();
    const QList<QByteArray> f = out.trimmed().split(' ');
    Reference r;
    if (f.size() != 6)
        return r;
    r.yMin = f[0].toDouble();
    r.yMax = f[1].toDouble();
    r.worst = f[2].toDouble();
    r.worstDistance = f[3].toDouble();
    r.meet = f[4] != "-";
    r.mx = f[4].toDouble();
    r.my = f[5].toDouble();
    return r;
}

QRgb PixelAt(const PictureBox& pic, double x, double y)
{
    return pic.Image.pixel(int(std::floor(x)), int(std::floor(y))) & 0xFFFFFF;
}

// Whether the colour is found within d pixels of (x, y).
bool Near(const PictureBox& pic, double x, double y, QRgb colour, int d = 1)
{
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx) {
            const int px = int(std::nearbyint(x)) + dx, py = int(std::nearbyint(y)) + dy;
            if (px >= 0 && py >= 0 && px < pic.Image.width() && py < pic.Image.height()
                && (pic.Image.pixel(px, py) & 0xFFFFFF) == colour)
                return true;
        }
    return false;
}

std::vector<ProfileShape> LinesOf(const LinkProfilePlan& plan, QRgb colour, bool dotted)
{
    std::vector<ProfileShape> out;
    for (const ProfileShape& s : plan.shapes)
        if (s.kind == ProfileShape::Line && s.colour == colour && s.dotted == dotted)
            out.push_back(s);
    return out;
}

bool HavePython() { return testsupport::haveTool(QStringLiteral("python3")); }

}  // namespace

TEST_F(RidgeLink, DrawsTheBandsMastsAndFresnelLinesOfTheLink)
{
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(PathProfile.Heights[1], 80);
    const int n = 80;
    const double B = LinkResults.Distance * LinkResults.Distance * (1 - 0.04665 * std::exp(301 / 179.3)) / 12.75;
    const auto bulge = [&](int i) { const double f = double(i) / n; return f * (1 - f) * B; };
    const double yMin = ProfilePlotScale.YMin;

    // In an interval of bare ground near A: earth band, ground, sky from the bottom up.
    const double x = ProfileX(5.5);
    const double g = 100 + bulge(5);
    EXPECT_EQ(PixelAt(pic, x, ProfileY(float(yMin + bulge(5) / 2))), ProfileColour::Earth);
    // On the ridge's slope (column 45 = point 35, 300 m) the ground band is wide.
    EXPECT_EQ(PixelAt(pic, ProfileX(35.5), ProfileY(float(yMin + bulge(35) + 0.5 * (300 - yMin)))), ProfileColour::Ground);
    EXPECT_EQ(PixelAt(pic, x, ProfileY(float(g + 0.3 * (ProfilePlotScale.YMax - g)))), ProfileColour::Sky);
    EXPECT_EQ(PixelAt(pic, x, 1), ProfileColour::Sky);

    // The forest (columns 30..35 = points 20..25): clutter above the ground, and a
    // diamond in the class colour at each point.
    const double gf = 100 + bulge(22);
    const QRgb forest = qRgb(int(LandCoverColor(1) & 0xFF), int(LandCoverColor(1) >> 8 & 0xFF), int(LandCoverColor(1) >> 16 & 0xFF)) & 0xFFFFFF;
    EXPECT_EQ(PixelAt(pic, ProfileX(22.5), ProfileY(float(gf + 7))), ProfileColour::Clutter);
    EXPECT_TRUE(Near(pic, ProfileX(22), ProfileY(float(gf + 7.5)), forest));
    // Bare ground (clutter 0) has no diamond.
    EXPECT_FALSE(Near(pic, ProfileX(10), ProfileY(float(100 + bulge(10) + 1)), forest, 3));

    // Masts at X(0) and X(n), halfway up the 30 m antennas.
    EXPECT_TRUE(Near(pic, ProfileX(0), ProfileY(115), ProfileColour::Mast));
    EXPECT_TRUE(Near(pic, ProfileX(float(n)), ProfileY(115), ProfileColour::Mast));
    EXPECT_DOUBLE_EQ(LinkEndHeights[0], 130);
    EXPECT_DOUBLE_EQ(LinkEndHeights[1], 130);

    // The first Fresnel zone's upper line a quarter along the path, over the sky.
    const double f = 0.25, r1 = std::sqrt(f * (1 - f) * LinkResults.Distance / 146.0) / 0.001827906;
    EXPECT_TRUE(Near(pic, ProfileX(20), ProfileY(float(130 + r1)), ProfileColour::Fresnel));

    // The arrow once, in the colour of the last point; loss 100 from a gain of 150: green.
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].a, 1);
    EXPECT_EQ(arrows[0].b, 2);
    EXPECT_EQ(arrows[0].colour, 0x00FF00u);
}

TEST_F(RidgeLink, ScaleAndPixelMapping)
{
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    EXPECT_FLOAT_EQ(ProfilePlotScale.XMin, 0);
    EXPECT_FLOAT_EQ(ProfilePlotScale.XMax, 80);
    EXPECT_FLOAT_EQ(ProfilePlotScale.PlotWidth, 1000);
    EXPECT_FLOAT_EQ(ProfilePlotScale.PlotHeight, 500);
    EXPECT_FLOAT_EQ(ProfileX(0), 0.005f * 1000);
    EXPECT_FLOAT_EQ(ProfileY(ProfilePlotScale.YMin), 0.98f * 500);
    EXPECT_NEAR(ProfileX(80), (1 / 1.01 + 0.005) * 1000, 1e-3);
    EXPECT_NEAR(ProfileY(ProfilePlotScale.YMax), (0.98 - 1 / 1.04) * 500, 1e-3);
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    const Reference r = Python(80);
    EXPECT_NEAR(ProfilePlotScale.YMin, r.yMin, 1e-3);
    EXPECT_NEAR(ProfilePlotScale.YMax, r.yMax, 1e-3);
    EXPECT_NEAR(LinkResults.WorstClearance, r.worst, 1e-4 * std::max(1.0, std::fabs(r.worst)));
    EXPECT_NEAR(LinkResults.WorstClearanceDistance, r.worstDistance, 1e-4);
    // The ridge cuts deep into the first zone at mid-path.
    EXPECT_LT(LinkResults.WorstClearance, -1);
    EXPECT_NEAR(LinkResults.WorstClearanceDistance, 40, 1e-4);
}

TEST_F(RidgeLink, FlatReliefGetsHeadroomBeforeTheBulgeAndStretch)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is not installed";
    RidgeMap(30, 50, [](int c) { return int16_t(100 + c % 7); });  // relief 6 m (plus clutter)
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    ASSERT_LT(LinkResults.MaxHeight - LinkResults.MinHeight, 50);
    const Reference r = Python(80);
    EXPECT_NEAR(ProfilePlotScale.YMin, r.yMin, 1e-3);
    EXPECT_NEAR(ProfilePlotScale.YMax, r.yMax, 1e-3);
    EXPECT_NEAR(LinkResults.WorstClearance, r.worst, 1e-4 * std::max(1.0, std::fabs(r.worst)));
    EXPECT_NEAR(LinkResults.WorstClearanceDistance, r.worstDistance, 1e-4);
}

TEST_F(RidgeLink, NoProfileClearsThePictureAndRunsNothingElse)
{
    pic.Cls();
    pic.Line(0, 0, 999, 499, 0x0000FF);
    const PropParamsBlock before = PropParams;
    EXPECT_EQ(ComputeLinkProfile(pic, 1, 3, 1), 0);
    EXPECT_EQ(engine.calls, 0);
    EXPECT_TRUE(arrows.empty());
    EXPECT_EQ(double(PropParams.HeightA), double(before.HeightA));
    for (int y = 0; y < 500; y += 7)
        for (int x = 0; x < 1000; x += 7)
            ASSERT_EQ(pic.Image.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

TEST_F(RidgeLink, WithoutANetOnlyProfileMastsAndLineOfSight)
{
    Def_h1 = 12;
    Def_h2 = 7;
    PropParams.Refractivity = 250;
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 0), 80);
    EXPECT_EQ(engine.calls, 0);
    EXPECT_DOUBLE_EQ(LinkEndHeights[0], 112);
    EXPECT_DOUBLE_EQ(LinkEndHeights[1], 107);
    EXPECT_EQ(double(PropParams.Refractivity), 301);
    EXPECT_FLOAT_EQ(LinkResults.WorstClearance, 1e12f);
    EXPECT_FLOAT_EQ(LinkResults.WorstClearanceDistance, 0);

    const LinkProfilePlan plan = PlanLinkProfile(1, 2, 0, 80, 1000, 500);
    EXPECT_TRUE(LinesOf(plan, ProfileColour::Fresnel, false).empty());
    // Relative level 50 between the thresholds 47 and 53: yellow everywhere.
    EXPECT_EQ(plan.lastColour, ProfileColour::Fair);
    for (const ProfileShape& s : plan.shapes)
        if (s.kind == ProfileShape::Line && s.width == 2)
            EXPECT_TRUE(s.colour == ProfileColour::Fair || s.colour == ProfileColour::Mast);
    // Only the line of sight: one solid black and one dotted line, no rays.
    EXPECT_EQ(LinesOf(plan, ProfileColour::Black, false).size(), 1u);
    EXPECT_EQ(LinesOf(plan, ProfileColour::Fair, true).size(), 1u);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].colour, 0x00FFFFu);  // FFFF00 with red in the low byte
}

TEST_F(RidgeLink, AnAbsoluteAntennaHeightIsTheTopItself)
{
    FixElevThreshold = 500;
    NetMemberHeight(1, 1) = 650;   // at or above the threshold: above sea level
    NetMemberHeight(1, 2) = 499;   // below it: above the ground
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    EXPECT_DOUBLE_EQ(LinkEndHeights[0], 650);
    EXPECT_DOUBLE_EQ(LinkEndHeights[1], 599);
    NetMemberHeight(1, 2) = 500;
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    EXPECT_DOUBLE_EQ(LinkEndHeights[1], 500);
}

TEST_F(RidgeLink, HorizonRaysOnlyBeyondLineOfSightMeetingAtM)
{
    struct Case {
        int los;
        double angleA, angleB;
        bool rays;
    } cases[] = {
        {0, 0.004, 0.003, true},
        {1, 0.004, 0.003, false},
        {2, 0.004, 0.003, false},
        // sA + sB = 0 (no curvature, opposite angles).
        {0, 0.001, -0.001, false},
    };
    for (const Case& c : cases) {
        engine.lineOfSight = c.los;
        engine.angleA = c.angleA;
        engine.angleB = c.angleB;
        engine.curvature = c.angleA + c.angleB == 0 ? 0 : 1.0 / 8500000;
        ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
        const LinkProfilePlan plan = PlanLinkProfile(1, 2, 1, 80, 1000, 500);
        const auto black = LinesOf(plan, ProfileColour::Black, false);
        const auto dotted = LinesOf(plan, plan.lastColour, true);
        ASSERT_EQ(black.size(), c.rays ? 3u : 1u) << c.los << " " << c.angleA;
        ASSERT_EQ(dotted.size(), c.rays ? 3u : 1u);
        // The line of sight runs from the top of B to the top of A.
        const ProfileShape& los = black.back();
        EXPECT_NEAR(los.from.x(), ProfileX(80), 1e-3);
        EXPECT_NEAR(los.from.y(), ProfileY(130), 1e-3);
        EXPECT_NEAR(los.to.x(), ProfileX(0), 1e-3);
        if (!c.rays || !HavePython())
            continue;
        const Reference r = Python(80);
        ASSERT_TRUE(r.meet);
        EXPECT_NEAR(black[0].to.x(), ProfileX(float(r.mx)), 1e-2);
        EXPECT_NEAR(black[0].to.y(), ProfileY(float(r.my)), 1e-2);
        EXPECT_EQ(black[0].to, black[1].from);
        EXPECT_EQ(dotted[0].to, black[0].to);
    }
}

TEST_F(RidgeLink, LevelColoursFollowTheThresholds)
{
    EXPECT_EQ(LevelColour(47), ProfileColour::Poor);
    EXPECT_EQ(LevelColour(47.5), ProfileColour::Fair);
    EXPECT_EQ(LevelColour(52), ProfileColour::Fair);
    EXPECT_EQ(LevelColour(53), ProfileColour::Good);
    // Through the plan: the nominal gain of 150 dB less the loss of the last point,
    // truncated toward zero: 2.7 -> 52 yellow (rounding would give green), -3.7 -> 47
    // red, 3 -> 53 green.
    struct Case {
        double level;
        QRgb colour;
    } cases[] = {{2.7, ProfileColour::Fair}, {-3.7, ProfileColour::Poor}, {3.0, ProfileColour::Good},
                 {-2.9, ProfileColour::Fair}};
    for (const Case& c : cases) {
        engine.pointLoss = [&](int) { return 150.0 - c.level; };
        arrows.clear();
        ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
        ASSERT_DOUBLE_EQ(LinkResults.NominalSystemGain[0], 150);
        const LinkProfilePlan plan = PlanLinkProfile(1, 2, 1, 80, 1000, 500);
        EXPECT_EQ(plan.lastColour, c.colour) << c.level;
        ASSERT_EQ(arrows.size(), 1u);
    }
}

TEST_F(RidgeLink, LeavesTheCurvedProfileAndNothingBeyondIt)
{
    PathProfile.CurvedProfile.fill(-7);
    ASSERT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 80);
    // GridProfile clears the array; the plan fills 3..n + 3.
    const double B = LinkResults.Distance * LinkResults.Distance * (1 - 0.04665 * std::exp(301 / 179.3)) / 12.75;
    for (int i = 0; i <= 80; ++i) {
        const double f = i / 80.0;
        EXPECT_NEAR(PathProfile.CurvedProfile[size_t(i) + 3], PathProfile.Heights[size_t(i) + 3] + f * (1 - f) * B, 1e-9);
    }
    EXPECT_EQ(PathProfile.CurvedProfile[84], 0);
}

TEST(LinkProfilePlan, OfEqualMinimaTheOneNearestAIsKept)
{
    // Four intervals, equal tops, the ground at points 1 and 3 equal: the same
    // clearance there, exactly.
    PathProfile.Heights.fill(0);
    PathProfile.Heights[1] = 4;
    PathProfile.Heights[2] = 2500;
    const double h[5] = {100, 150, 100, 150, 100};
    for (int i = 0; i < 5; ++i)
        PathProfile.Heights[size_t(i) + 3] = h[i];
    PathProfile.PointClass.fill(0);
    LinkResults.Distance = 10;
    LinkResults.MinHeight = 100;
    LinkResults.MaxHeight = 150;
    PropParams = PropParamsBlock{};
    PropParams.Frequency = 150;
    PropParams.Refractivity = 301;
    PropParams.HeightA = 20;
    PropParams.HeightB = 20;
    PlanLinkProfile(1, 2, 1, 4, 400, 200);
    EXPECT_FLOAT_EQ(LinkResults.WorstClearanceDistance, 2.5f);
    EXPECT_LT(LinkResults.WorstClearance, 0);

    // A symmetric ridge: 27 intervals over 30 km, the crest on points 13 and 14.
    // Their clearances are equal as kept (single precision), though double
    // precision makes the later one smaller in its last bit: the nearer stays.
    PathProfile.Heights.fill(0);
    PathProfile.Heights[1] = 27;
    PathProfile.Heights[2] = 30000.0 / 27;
    for (int i = 0; i <= 27; ++i)
        PathProfile.Heights[size_t(i) + 3] = i == 13 || i == 14 ? 300 : 100;
    LinkResults.Distance = 30;
    LinkResults.MaxHeight = 300;
    PlanLinkProfile(1, 2, 1, 27, 400, 200);
    EXPECT_FLOAT_EQ(LinkResults.WorstClearanceDistance, float(13 * 30.0 / 27));   // 14.444445 km, not 15.555555
    EXPECT_LT(LinkResults.WorstClearance, -1);
    PathProfile.Heights.fill(0);
    PathProfile.Heights[1] = 4;
    PathProfile.Heights[2] = 2500;
    for (int i = 0; i < 5; ++i)
        PathProfile.Heights[size_t(i) + 3] = h[i];
    LinkResults.Distance = 10;
    LinkResults.MaxHeight = 150;

    // A zero frequency or distance draws no Fresnel lines and divides by nothing;
    // the worst clearance stays unset.
    for (double F : {0.0, std::nan("")}) {
        PropParams.Frequency = F;
        const LinkProfilePlan plan = PlanLinkProfile(1, 2, 1, 4, 400, 200);
        EXPECT_TRUE(LinesOf(plan, ProfileColour::Fresnel, false).empty());
        EXPECT_FLOAT_EQ(LinkResults.WorstClearance, 1e12f);
    }
    PropParams.Frequency = 150;
    LinkResults.Distance = 0;
    PlanLinkProfile(1, 2, 1, 4, 400, 200);
    EXPECT_FLOAT_EQ(LinkResults.WorstClearance, 1e12f);
}

TEST(LinkProfilePlan, BadStateSkipsTheStepsItWouldBreak)
{
    InitNetData(1, 2, 1);
    NetLineStyle = {175, 181, 129};
    PathProfile.Heights.fill(0);
    PathProfile.Heights[1] = 4;
    PathProfile.Heights[2] = 100;
    for (int i = 0; i < 5; ++i)
        PathProfile.Heights[size_t(i) + 3] = 10;
    PropParams = PropParamsBlock{};
    PropParams.Frequency = 150;
    LinkResults.Distance = 0.4;
    LinkResults.MinHeight = 10;
    LinkResults.MaxHeight = 10;
    LandCoverMode = true;
    // A land-cover class outside the tables: no clutter, no diamond, no crash.
    PathProfile.PointClass.fill(200);
    LinkProfilePlan plan = PlanLinkProfile(1, 2, 1, 4, 400, 200);
    EXPECT_FALSE(plan.shapes.empty());
    for (const ProfileShape& s : plan.shapes)
        if (s.kind == ProfileShape::Polygon)
            EXPECT_TRUE(s.colour == ProfileColour::Earth || s.colour == ProfileColour::Ground
                        || s.colour == ProfileColour::Clutter || s.colour == ProfileColour::Sky);
    PathProfile.PointClass.fill(0);

    // A height that is not finite: nothing that would need it reaches the pixels.
    PathProfile.Heights[5] = std::nan("");
    plan = PlanLinkProfile(1, 2, 1, 4, 400, 200);
    for (const ProfileShape& s : plan.shapes) {
        if (s.kind == ProfileShape::Line) {
            EXPECT_TRUE(std::isfinite(s.from.x()) && std::isfinite(s.from.y()));
            EXPECT_TRUE(std::isfinite(s.to.x()) && std::isfinite(s.to.y()));
        }
    }
    QImage image(400, 200, QImage::Format_RGB32);
    PaintLinkProfile(image, plan);

    // An empty picture: the scale is not usable, nothing is drawn, no division by 0.
    PathProfile.Heights[5] = 10;
    plan = PlanLinkProfile(1, 2, 1, 4, 0, 0);
    EXPECT_TRUE(plan.shapes.empty());
    // n of 1 or less plans nothing.
    EXPECT_TRUE(PlanLinkProfile(1, 2, 1, 1, 400, 200).shapes.empty());
}

TEST_F(RidgeLink, ProfileFromElevationFilesMadeByGdal)
{
    if (!fixtures::HaveGdal())
        GTEST_SKIP() << "GDAL tools are not installed";
    // One SRTM tile N45W074 with a ridge at 73.5 W, made by gdal_translate.
    const QString dir = testsupport::scratchDir() + QStringLiteral("/srtm");
    QDir().mkpath(dir);
    const auto ridge = [](int x, int) { return int16_t(100 + std::max(0, 300 - std::abs(x - 600))); };
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/ridge", 1201, 1201, -74, 46, ridge));
    ASSERT_TRUE(fixtures::Translate(dir + "/ridge.bil", dir + "/N45W074.hgt", QStringLiteral("SRTMHGT")));
    ElevationSources = {};
    ElevationSources[0] = {SourceSrtm, dir};
    SrtmInternet = 2;
    ElevationFromFiles = 1;
    LandCoverMode = false;
    Units(1).lat = 45.5f;
    Units(1).lon = -73.9f;
    Units(2).lat = 45.5f;
    Units(2).lon = -73.1f;
    Units(1).elevation = 95;
    Units(2).elevation = 96;

    const int16_t n = ComputeLinkProfile(pic, 1, 2, 1);
    ASSERT_GT(n, 1);
    EXPECT_EQ(PathProfile.Heights[1], n);
    EXPECT_EQ(engine.calls, 1);
    // The ends carry the units' stored elevations, the middle the ridge of the tile.
    EXPECT_EQ(PathProfile.Heights[3], 95);
    EXPECT_EQ(PathProfile.Heights[size_t(n) + 3], 96);
    const double top = *std::max_element(PathProfile.Heights.begin() + 3, PathProfile.Heights.begin() + n + 4);
    EXPECT_NEAR(top, 400, 3);

    // A profile the files cannot give (coincident ends): 0, nothing run.
    Units(2) = Units(1);
    engine.calls = 0;
    EXPECT_EQ(ComputeLinkProfile(pic, 1, 2, 1), 0);
    EXPECT_EQ(engine.calls, 0);
    ElevationSources = {};
    SrtmInternet = 1;
}

// A picture window's box is cleared back to the window's own picture (PicCls),
// not to a blank surface.
TEST_F(RidgeLink, APictureWindowsBoxIsClearedToItsPicture)
{
    frmPic window;
    PictureBox& box = *window.Picture1;
    box.Resize(200, 100);
    box.BackColor = 0xFFFFFF;
    box.Cls();
    box.Line(0, 0, 199, 99, 0xFF0000, true, true);  // a blue picture, kept as the window's bitmap
    window.PicSet();
    box.Line(0, 0, 199, 99, 0x0000FF);              // drawn over it since
    EXPECT_EQ(ComputeLinkProfile(box, 1, 3, 1), 0);
    for (int x = 0; x < 200; x += 9)
        EXPECT_EQ(box.Image.pixel(x, x / 2) & 0xFFFFFF, 0x0000FFu) << x;
    // A free box is cleared to its back colour.
    EXPECT_EQ(ComputeLinkProfile(pic, 1, 3, 1), 0);
    EXPECT_EQ(pic.Image.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
}
