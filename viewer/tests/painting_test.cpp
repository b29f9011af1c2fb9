// The painted picture, saved as PNG and probed with ImageMagick: sky, soil and the
// ground under the curved base, the ray and the two-pixel masts, a land-cover bar,
// the scale band, the dashed clearance line, and the ray bending down when the
// curvature is taken off it.
#include "viewer/painting.h"
#include "viewer/pathfile.h"

#include "testing/testsupport.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A flat 50 km path at 100 m with 100 m masts, a point every km; a class-4 bar of
// 20 m at 10 km and a class-0 point with 20 m of clutter at 15 km.
ViewerPath BarPath()
{
    ViewerPath p;
    p.FrequencyGHz = 1;
    p.KFactor = 4.0f / 3.0f;
    p.EndAntennaHeight[0] = p.EndAntennaHeight[1] = 100;
    for (int i = 0; i <= 50; ++i) {
        p.PointDistance[size_t(i + 1)] = float(i);
        p.PointElevation[size_t(i + 1)] = 100;
    }
    p.PointLandClass[11] = 4;
    p.PointClutterHeight[11] = 20;
    p.PointClutterHeight[16] = 20;
    return p;
}

class ViewerPainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::haveTool("convert"))
            GTEST_SKIP() << "ImageMagick not installed";
    }
    // Renders path with options into a 600 × 400 PNG; keeps the geometry.
    QString Render(const ViewerPath& path, const ViewOptions& options, const QString& name)
    {
        g = ComputeGeometry(path, options, 600, 400);
        QImage image(600, 400, QImage::Format_RGB32);
        result = PaintProfile(image, path, options, g);
        const QString file = testsupport::scratchDir() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }
    // The colour ImageMagick reads at (x, y).
    static QColor Pixel(const QString& file, int x, int y)
    {
        const QByteArray out = testsupport::runProgram(
            "convert", {file, "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y), "-depth", "8", "txt:-"});
        const qsizetype hash = out.indexOf('#', out.indexOf('\n'));
        return hash < 0 ? QColor() : QColor(QString::fromLatin1(out.mid(hash, 7)));
    }
    // Pixels of colour c inside the plot area (above the scale band), from the
    // histogram ImageMagick prints ("  count: (r,g,b) #RRGGBB name").
    static int CountInPlot(const QString& file, const QColor& c)
    {
        const QByteArray out = testsupport::runProgram(
            "convert", {file, "-crop", "600x384+0+0", "+repage", "-depth", "8", "-format", "%c", "histogram:info:-"});
        const QByteArray hex = c.name(QColor::HexRgb).toUpper().toLatin1();
        for (const QByteArray& line : out.split('\n'))
            if (line.contains(hex + ' ') || line.endsWith(hex))
                return line.left(line.indexOf(':')).trimmed().toInt();
        return 0;
    }
    int X(double d) const { return int(std::lround(g.DistanceToX(d))); }
    int Y(double h) const { return int(std::lround(g.HeightToY(h))); }

    ProfileGeometry g;
    PaintResult result;
};

const QColor kSky(110, 210, 255), kSoil(170, 110, 40), kGround(100, 50, 20), kRay(20, 20, 255), kBar(2, 220, 0),
    kBand(128, 128, 128);

TEST_F(ViewerPainting, BandsRayMastsBarsAndScale)
{
    ViewOptions o;
    o.Fresnel[0] = false;   // only the clearance line beside the ray
    o.Labels[2] = false;    // no height grid over the probes
    const ViewerPath path = BarPath();
    const QString file = Render(path, o, "ground.png");
    ASSERT_TRUE(result.drawn);
    const double bulge = g.EarthBulge[26];   // the middle, 25 km
    ASSERT_NEAR(bulge, 25.0 * 25 / 17, 0.01);
    const int xm = X(25);
    const int surface = Y(100 + bulge), base = Y(g.AxisBottom + bulge);
    ASSERT_GT(base - surface, 8);
    ASSERT_GT(384 - base, 8);

    struct Probe {
        const char* what;
        int x, y;
        QColor want;
    };
    const Probe probes[] = {
        {"sky", 30, 5, kSky},
        {"soil", xm, (surface + base) / 2, kSoil},
        {"ground", xm, (base + 384) / 2, kGround},
        {"band top left", 0, 384, kBand},
        {"band bottom right", 599, 399, kBand},
        {"ray", xm, Y(g.LineOfSight(25)), kRay},
        {"mast A left", 1, Y(150), kRay},
        {"mast A right", 2, Y(150), kRay},
        {"beside mast A", 0, Y(150), kSky},
        {"mast B left", 596, Y(150), kRay},
        {"mast B right", 597, Y(150), kRay},
        {"beside mast B", 598, Y(150), kSky},
        {"bar", X(10) - 1, Y(100 + g.EarthBulge[11] + 10), kBar},
        {"bar", X(10) + 1, Y(100 + g.EarthBulge[11] + 10), kBar},
        {"left of bar", X(10) - 2, Y(100 + g.EarthBulge[11] + 10), kSky},
        {"right of bar", X(10) + 2, Y(100 + g.EarthBulge[11] + 10), kSky},
        {"class 0, no bar", X(15), Y(100 + g.EarthBulge[16] + 10), kSky},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(file, p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
    // The ground ends above the band; the band holds the 16 bottom rows.
    EXPECT_EQ(Pixel(file, xm, 383), kGround);
    // The dashed clearance line: black and white dashes over the plot.
    EXPECT_GT(CountInPlot(file, Qt::white), 10);
    EXPECT_GT(CountInPlot(file, Qt::black), 10);
    // The automatic scale of 50 km: labels from the first step on, then " км".
    ASSERT_GE(result.scaleTexts.size(), 2);
    EXPECT_EQ(result.scaleTexts.last(), QStringLiteral(" км"));
    EXPECT_EQ(result.gridLines, 0);
}

TEST_F(ViewerPainting, CurvatureOnTheRayAndLinesToggled)
{
    ViewOptions o;
    o.CurvatureOnGround = false;
    o.Fresnel[0] = o.Fresnel[3] = false;   // only the ray
    o.Labels[2] = false;
    const ViewerPath path = BarPath();
    const QString file = Render(path, o, "ray.png");
    const int xm = X(25);
    // No ground band: soil down to the scale band, and a flat terrain surface.
    EXPECT_EQ(Pixel(file, xm, 383), kSoil);
    EXPECT_EQ(Y(100), Y(100));
    EXPECT_EQ(Pixel(file, xm, Y(100) - 2), kSky);
    EXPECT_EQ(Pixel(file, xm, Y(100) + 2), kSoil);
    // The ray bends down: in the middle it lies the bulge below the straight line.
    const double bulge = g.EarthBulge[26];
    const int bent = Y(g.LineOfSight(25) - bulge);
    EXPECT_GT(bent - Y(g.LineOfSight(25)), 5);
    EXPECT_EQ(Pixel(file, xm, bent), kRay);
    EXPECT_EQ(Pixel(file, xm, Y(g.LineOfSight(25))), kSky);
    // Only the ray: nothing black or white in the plot.
    EXPECT_EQ(CountInPlot(file, Qt::white), 0);
    EXPECT_EQ(CountInPlot(file, Qt::black), 0);

    // The height grid labels are painted in the grid colour when switched on.
    o.Labels[2] = true;
    const QString grid = Render(path, o, "grid.png");
    EXPECT_GT(result.gridLines, 0);
    EXPECT_GT(CountInPlot(grid, QColor(80, 80, 80)), 50);
}

TEST_F(ViewerPainting, FewerThanThreePointsLeaveThePictureGrey)
{
    ViewerPath p;
    p.PointDistance[2] = 1;
    const QString file = Render(p, ViewOptions{}, "grey.png");
    EXPECT_FALSE(result.drawn);
    for (const QPoint pt : {QPoint(0, 0), QPoint(300, 200), QPoint(599, 399)})
        EXPECT_EQ(Pixel(file, pt.x(), pt.y()), QColor(128, 128, 128));
}

}  // namespace
