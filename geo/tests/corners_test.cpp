#include "geo/corners.h"
#include "geo/angles.h"
#include "platform/numeric.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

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

struct PixelCase {
    const char* what;
    PictureFrame frame;
    float lon, lat;
    bool inside;
    float x, y;
};

TEST(CornerModel, PositionsToPixels)
{
    const PixelCase cases[] = {
        {"middle of the north edge", Rect(10, 11, 45, 46, 101, 101), 10.5f, 46, true, 50, 0},
        {"south-east corner", Rect(10, 11, 45, 46, 101, 101), 11, 45, true, 100, 100},
        {"across 180: -179.5 is 180.5", Rect(179, 181, 0, 1, 101, 101), -179.5f, 0.5f, true, 75, 50},
        {"0.00005 of the width beyond east", Rect(10, 11, 45, 46, 101, 101), 11.00005f, 45.5f, true, 100, 50},
        {"0.0002 of the width beyond east", Rect(10, 11, 45, 46, 101, 101), 11.0002f, 45.5f, false, 100, 50},
        {"12.5 rounds to 12", Rect(0, 1, 0, 1, 26, 26), 0.5f, 0.5f, true, 12, 12},
        {"13.5 rounds to 14", Rect(0, 1, 0, 1, 28, 28), 0.5f, 0.5f, true, 14, 14},
        {"mode 2 rectangle", Rect(10, 11, 45, 46, 101, 101, 2), 10.25f, 45.75f, true, 25, 25},
        {"west of the frame", Rect(10, 11, 45, 46, 101, 101), 9.5f, 45.5f, false, -50, 50},
        // A kind without usable corners: the marker scaled to the frame.
        {"plain picture", Rect(10, 11, 45, 46, 101, 51, 0), 10.5f, 45.5f, false, -100, -50},
        // An edge of zero extent does not count as inside.
        {"degenerate frame", Rect(10, 10, 45, 46, 101, 101), 10, 45.5f, false, -100, -100},
    };
    for (const auto& c : cases) {
        float x = 7, y = 7;
        EXPECT_EQ(LatLonToPixel(c.frame, c.lon, c.lat, x, y), c.inside) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST(CornerModel, PixelsToPositions)
{
    const PictureFrame p = Rect(10, 11, 45, 46, 101, 101);
    float lon = 0, lat = 0;
    EXPECT_TRUE(PixelToLatLon(p, 50, 0, lon, lat));
    EXPECT_FLOAT_EQ(lon, 10.5f);
    EXPECT_FLOAT_EQ(lat, 46);
    // Outside the picture it extrapolates and answers false.
    EXPECT_FALSE(PixelToLatLon(p, 150, 200, lon, lat));
    EXPECT_FLOAT_EQ(lon, 11.5f);
    EXPECT_FLOAT_EQ(lat, 44);
    // Other kinds leave the outputs alone.
    lon = lat = 99;
    EXPECT_FALSE(PixelToLatLon(Rect(10, 11, 45, 46, 101, 101, 3), 1, 1, lon, lat));
    EXPECT_EQ(lon, 99);
    EXPECT_EQ(lat, 99);
}

TEST(CornerModel, FrameTurnedByNinetyDegreesMapsItsCorners)
{
    // Corner 1 (top-left of the picture) lies in the north-east: the picture's top
    // edge runs from north to south along the east side.
    const float lats[4] = {46, 45, 45, 46};
    const float lons[4] = {11, 11, 10, 10};
    const float expectX[4] = {0, 10, 10, 0};
    const float expectY[4] = {0, 0, 20, 20};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        EXPECT_TRUE(LatLonToCornerPixel(lats, lons, 2, 11, 21, lats[i], lons[i], x, y)) << i;
        EXPECT_EQ(x, expectX[i]) << i;
        EXPECT_EQ(y, expectY[i]) << i;
    }
}

// A user-placed picture of w x h pixels whose corners lie at the given offsets
// (degrees east, degrees north) from (lon0, lat0), in the order NW, NE, SE, SW.
PictureFrame Placed(double lon0, double lat0, const double (&east)[4], const double (&north)[4], int w, int h)
{
    PictureFrame p;
    p.Pictype = 2;
    float* lons[4] = {&p.lon1, &p.lon2, &p.lon3, &p.lon4};
    float* lats[4] = {&p.lat1, &p.lat2, &p.lat3, &p.lat4};
    for (int i = 0; i < 4; ++i) {
        *lons[i] = float(lon0 + east[i]);
        *lats[i] = float(lat0 + north[i]);
    }
    p.ScaleWidth = w;
    p.ScaleHeight = h;
    return p;
}

// A rectangle of halfW x halfH degrees about its centre, turned by deg
// (anticlockwise), with its north edge narrowed to taper times the south edge.
PictureFrame Turned(double lon0, double lat0, double halfW, double halfH, double taper, double deg, int w, int h)
{
    const double a = deg * num::kDegToRad;
    const double ex[4] = {-halfW * taper, halfW * taper, halfW, -halfW}, ny[4] = {halfH, halfH, -halfH, -halfH};
    double east[4], north[4];
    for (int i = 0; i < 4; ++i) {
        east[i] = ex[i] * std::cos(a) - ny[i] * std::sin(a);
        north[i] = ex[i] * std::sin(a) + ny[i] * std::cos(a);
    }
    return Placed(lon0, lat0, east, north, w, h);
}

TEST(CornerModel, FourCornerPixelsGoToPositionsAndBackWithinHalfAPixel)
{
    const struct {
        const char* what;
        PictureFrame frame;
    } cases[] = {
        {"north edge 20 % narrower, 1000 x 800", Turned(30.5, 50.4, 0.5, 0.3, 0.8, 0, 1000, 800)},
        {"north edge 20 % narrower, 2000 x 2000", Turned(30.5, 50.4, 0.5, 0.5, 0.8, 0, 2000, 2000)},
        {"south edge narrower", Turned(-73.5, 45.5, 0.2, 0.15, 1.3, 0, 1200, 900)},
        {"parallelogram", Placed(24, 49, {0, 1, 1.3, 0.3}, {0.5, 0.5, -0.1, -0.1}, 1500, 600)},
        {"rectangle turned by 30 degrees", Turned(10, 60, 0.4, 0.2, 1, 30, 1600, 800)},
        {"trapezoid turned by 60 degrees", Turned(10, 60, 0.4, 0.2, 0.75, 60, 1600, 800)},
        {"trapezoid turned upside down", Turned(-120, -33, 0.3, 0.3, 0.85, 180, 1000, 1000)},
        {"irregular convex quadrilateral", Placed(36, 48, {0, 0.9, 1.1, -0.2}, {0.6, 0.75, -0.1, 0.05}, 1800, 1100)},
        {"across the 180th meridian", Turned(180.2, 0, 0.4, 0.3, 0.8, 10, 1000, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = c.frame.ScaleWidth, h = c.frame.ScaleHeight;
        double worst = 0;
        for (int px = 0; px < w; px += (w - 1) / 37)
            for (int py = 0; py < h; py += (h - 1) / 29) {
                float lon, lat, x = -7, y = -7;
                ASSERT_TRUE(PixelToLatLon(c.frame, float(px), float(py), lon, lat));
                EXPECT_TRUE(LatLonToPixel(c.frame, lon, lat, x, y)) << px << "," << py;
                worst = std::max({worst, double(std::fabs(x - float(px))), double(std::fabs(y - float(py)))});
            }
        EXPECT_LE(worst, 0.5);
        // The last pixel of each side and the corners themselves.
        for (const auto& [px, py] : {std::pair{w - 1, h - 1}, {0, h - 1}, {w - 1, 0}, {0, 0}, {w / 2, h - 1}}) {
            float lon, lat, x = -7, y = -7;
            ASSERT_TRUE(PixelToLatLon(c.frame, float(px), float(py), lon, lat));
            EXPECT_TRUE(LatLonToPixel(c.frame, lon, lat, x, y));
            EXPECT_EQ(x, px);
            EXPECT_EQ(y, py);
        }
        // Outside the frame the answer stays false, and a near position still
        // finds its pixel.
        for (const auto& [px, py] : {std::pair{-20, h / 2}, {w + 19, h / 3}, {w / 2, -30}, {w / 4, h + 25}}) {
            float lon, lat, x = -7, y = -7;
            EXPECT_FALSE(PixelToLatLon(c.frame, float(px), float(py), lon, lat));
            EXPECT_FALSE(LatLonToPixel(c.frame, lon, lat, x, y)) << px << "," << py;
            EXPECT_NEAR(x, px, 0.5) << px << "," << py;
            EXPECT_NEAR(y, py, 0.5) << px << "," << py;
        }
    }
}

TEST(CornerModel, AreasOverlap)
{
    // Tall and wide strips crossing like a plus sign away from both centres.
    const float tallLat[4] = {46, 46, 44, 44}, tallLon[4] = {10.2f, 10.4f, 10.4f, 10.2f};
    const float wideLat[4] = {44.8f, 44.8f, 44.6f, 44.6f}, wideLon[4] = {10, 12, 12, 10};
    EXPECT_FALSE(AreasOverlap(tallLat, tallLon, wideLat, wideLon));
    EXPECT_FALSE(AreasOverlap(wideLat, wideLon, tallLat, tallLon));
    // A corner of one inside the other, and one area inside the other.
    const float smallLat[4] = {45.9f, 45.9f, 45.5f, 45.5f}, smallLon[4] = {10.3f, 10.5f, 10.5f, 10.3f};
    EXPECT_TRUE(AreasOverlap(tallLat, tallLon, smallLat, smallLon));
    const float bigLat[4] = {50, 50, 40, 40}, bigLon[4] = {0, 20, 20, 0};
    EXPECT_TRUE(AreasOverlap(tallLat, tallLon, bigLat, bigLon));
    EXPECT_TRUE(AreasOverlap(bigLat, bigLon, tallLat, tallLon));
}

TEST(CornerModel, DestinationPointMatchesGeodesicOnTheSphere)
{
    float lat = 0, lon = 0;
    ASSERT_TRUE(DestinationPoint(0, 179.5, 111.125, 90, lat, lon));
    EXPECT_NEAR(lat, 0, 1e-6);
    EXPECT_NEAR(lon, -179.5, 1e-4);

    struct Case { double lat, lon, km, az; } cases[] = {
        {45.5, -73.5, 250, 30}, {-33.9, 18.4, 1000, 200}, {60, 10, 5000, 315}, {10, -170, 3000, 270},
    };
    const bool oracle = testsupport::haveTool("GeodSolve");
    for (const auto& c : cases) {
        ASSERT_TRUE(DestinationPoint(c.lat, c.lon, c.km, c.az, lat, lon));
        if (!oracle)
            continue;
        const QByteArray out = testsupport::runProgram(
            "GeodSolve", {"-e", "6367000", "0"},
            nullptr, QString("%1 %2 %3 %4\n").arg(c.lat).arg(c.lon).arg(c.az).arg(c.km * 1000).toLatin1());
        const QList<QByteArray> f = out.simplified().split(' ');
        ASSERT_GE(f.size(), 2);
        EXPECT_NEAR(lat, f[0].toDouble(), 1e-4) << c.lat << " " << c.az;
        EXPECT_NEAR(lon, f[1].toDouble(), 1e-4) << c.lat << " " << c.az;
    }

    // From a pole no direction is defined: false, outputs untouched.
    lat = lon = 7;
    EXPECT_FALSE(DestinationPoint(90, 0, 100, 45, lat, lon));
    EXPECT_FALSE(DestinationPoint(-90, 0, 100, 45, lat, lon));
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 7);
}

TEST(AngleHelpers, DirectionsAndArcSine)
{
    struct { double a, b, deg; } cases[] = {
        {1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {0, 0, 0},
        {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {2, -0.5, 360 - 14.0362434679},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Atan2Deg(c.a, c.b), c.deg, 1e-9) << c.a << "," << c.b;
    EXPECT_NEAR(ArcSin(1), 1.5698, 1e-4);
    EXPECT_LT(ArcSin(1), M_PI / 2);
    EXPECT_TRUE(std::isfinite(ArcSin(1.5)));
    EXPECT_NEAR(ArcSin(0.5), M_PI / 6, 1e-12);
}

}  // namespace
