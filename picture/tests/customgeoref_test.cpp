// The arithmetic of the georeferencing dialog: the north-up test and its
// tolerance, the shape label, centre and size to corners, the box reading, and
// the companion's name.
#include "picture/companion.h"
#include "picture/customgeoref.h"
#include "platform/numbertext.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Checks georeferencing helpers against worked values, mostly through tables of cases whose text
// names the failing row. Rect builds the upright extents the tests start from, its corners running
// north-west, north-east, south-east, south-west; index 3 is thus the south-west corner, and
// moving one entry makes a shape skewed. The tolerance worked out from the corners is what the
// north-up test is then given, and the corner calculation writes its result through a reference
// that a refusal must leave alone.
GeorefCorners Rect(double n, double s, double w, double e)
{
    GeorefCorners c;
    c.lat = {n, n, s, s};
    c.lon = {w, e, e, w};
    return c;
}

TEST(CustomGeoref, ToleranceAndNorthUp)
{
    struct Case {
        const char* what;
        GeorefCorners c;
        double tolerance;
        bool northUp;
    };
    GeorefCorners rotated = Rect(50.5, 50, 30, 31);
    rotated.lon[3] = 30.01;
    GeorefCorners nearly = Rect(50.5, 50, 30, 31);
    nearly.lon[3] = 30.0024;   // within the tolerance 0.0025
    GeorefCorners tilted = Rect(50.5, 50, 30, 31);
    // Raising the north-east corner also raises the tolerance: 0.005 of the 0.503 degree span is
    // 0.002515, still less than the 0.003 tilt.
    tilted.lat[1] = 50.503;
    GeorefCorners tiny = Rect(10.00001, 10, 20, 20.00001);
    // East edge off by 0.00003, more than the floor; 0.005 of this height would be only
    // 0.00000005.
    tiny.lon[2] = 20.00004;
    const Case cases[] = {
        {"all zero", Rect(0, 0, 0, 0), 0.00002, true},
        {"half a degree tall", Rect(50.5, 50, 30, 31), 0.0025, true},
        {"west edge off by 0.01", rotated, 0.0025, false},
        {"west edge within the tolerance", nearly, 0.0025, true},
        {"top edge tilted", tilted, 0.002515, false},
        {"tiny picture: the floor 0.00002", tiny, 0.00002, false},
    };
    for (const Case& c : cases) {
        const double t = GeorefTolerance(c.c);
        EXPECT_NEAR(t, c.tolerance, 1e-12) << c.what;
        EXPECT_EQ(GeorefNorthUp(c.c, t), c.northUp) << c.what;
    }
}

TEST(CustomGeoref, LabelAndSize)
{
    EXPECT_EQ(GeorefShapeLabel(true, 800, 600), "Прямокутник - Ширина =800 Пікселі  Висота=600 Пікселі");
    EXPECT_EQ(GeorefShapeLabel(false, 1, 2), "Не прямокутник - Ширина =1 Пікселі  Висота=2 Пікселі");
    // 0.5 degree on the 6367 km sphere.
    EXPECT_NEAR(GeorefSizeKm(Rect(45.75, 45.25, -74, -73)), 55.562557, 1e-6);
}

// The worked example (800 x 600, 45.5 N 73.5 W, 55.6 km), and the cases that give
// no extent.
TEST(CustomGeoref, CentreAndSizeToCorners)
{
    GeorefCorners c;
    ASSERT_TRUE(CornersFromCentre(-73.5, 45.5, 55.6, 800, 600, c));
    const double dLat = c.lat[0] - c.lat[3], dLon = c.lon[1] - c.lon[0];
    // 55.6 / 6367 radians is 0.500337 degrees: the size is the north-south extent.
    EXPECT_NEAR(dLat, 0.500337, 1e-6);
    // The width follows pixel steps, not pixel counts: 0.500337 * 799 / 599 / cos(45.5) =
    // 0.952184, whereas 800 / 600 would give 0.951787. One pixel of height leaves no step to
    // divide by, hence its refusal below.
    EXPECT_NEAR(dLon, 0.952184, 1e-6);
    // GeodSolve -e 6367000 0 on "45.25 -73.5 0 55600" reaches 45.750336947 N.
    EXPECT_NEAR(45.25 + dLat, 45.750336947, 1e-8);
    EXPECT_DOUBLE_EQ(c.lat[0], c.lat[1]);
    EXPECT_DOUBLE_EQ(c.lat[2], c.lat[3]);
    EXPECT_DOUBLE_EQ(c.lon[0], c.lon[3]);
    EXPECT_DOUBLE_EQ(c.lon[1], c.lon[2]);
    EXPECT_NEAR((c.lat[0] + c.lat[3]) / 2, 45.5, 1e-12);
    EXPECT_NEAR((c.lon[0] + c.lon[1]) / 2, -73.5, 1e-12);

    // The size is held to 19900 km and the centre to the earth.
    ASSERT_TRUE(CornersFromCentre(-200, 10, 30000, 100, 100, c));
    // 30000 km is cut to 19900, about 179.08 degrees.
    EXPECT_NEAR(c.lat[0] - c.lat[3], 19900 / 6367.0 / 0.017453292519943278, 1e-9);
    EXPECT_NEAR((c.lon[0] + c.lon[1]) / 2, -180, 1e-9);

    struct Refused {
        const char* what;
        double lat, size;
        int height;
    };
    // 0.011 km is about 0.000099 degree, just under the limit, and 0.0112 km about 0.000101, just
    // over it. At a pole the cosine that the width is divided by vanishes.
    for (const Refused& r : {Refused{"size 0", 45.5, 0, 600}, Refused{"below 0.0001 degree", 45.5, 0.011, 600},
                             Refused{"negative", 45.5, -5, 600}, Refused{"one pixel high", 45.5, 55.6, 1},
                             Refused{"no pixel", 45.5, 55.6, 0}, Refused{"north pole", 90, 55.6, 600},
                             Refused{"beyond the south pole", -120, 55.6, 600}}) {
        // Recognisable values, to show that a refusal does not overwrite the caller's corners.
        GeorefCorners kept = Rect(1, 2, 3, 4);
        EXPECT_FALSE(CornersFromCentre(10, r.lat, r.size, 800, r.height, kept)) << r.what;
        EXPECT_EQ(kept.lat[0], 1) << r.what;
    }
    EXPECT_TRUE(CornersFromCentre(10, 45.5, 0.0112, 800, 600, c)) << "just above 0.0001 degree";
}

TEST(CustomGeoref, BoxTexts)
{
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{" 45.50000", 45.5}, Case{"- 45.50000", -45.5}, Case{"-073.50000", -73.5},
                          Case{"-08.25000", -8.25}, Case{"12,5", 12.5}, Case{"", 0}, Case{"abc", 0},
                          Case{"- -5", 0}, Case{"inf", 0}, Case{"nan", 0}, Case{"1e3", 1000}})
        EXPECT_DOUBLE_EQ(GeorefBoxNumber(c.text), c.value) << c.text;
    // The boxes show the user's separator and read either back.
    EXPECT_EQ(GeorefLonText(-73.5), WithDecimalSeparator(QStringLiteral("-073.50000")));
    // A negative latitude has a space between sign and digits, so the reading must accept "- 45.5"
    // as well as "-45.5".
    EXPECT_EQ(GeorefLatText(-45.5), WithDecimalSeparator(QStringLiteral("- 45.50000")));
    EXPECT_EQ(GeorefLatText(8.25), WithDecimalSeparator(QStringLiteral(" 08.25000")));
    // Five decimals survive the round trip, so the sixth is rounded away.
    EXPECT_EQ(GeorefBoxNumber(GeorefLatText(-45.123456)), -45.12346);
}

TEST(CustomGeoref, CompanionName)
{
    struct Case {
        const char* picture;
        const char* companion;
    };
    // Without a dot, the last four characters give way to the bare extension: "scan_0001" loses
    // "0001" and gains "dat", with no dot added.
    for (const Case& c : {Case{"/data/Scans/Map 1.png", "/data/Scans/Map 1.dat"},
                          Case{"/data/x.jpeg", "/data/x.dat"}, Case{"/data/X.TIF", "/data/X.dat"},
                          Case{"/data/scan_0001", "/data/scan_dat"}})
        EXPECT_EQ(CompanionPath(c.picture, "dat"), c.companion) << c.picture;
}

}  // namespace
