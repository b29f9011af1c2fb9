#include "network/netmodel.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "radio/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LinkGeometry, AngleOf)
{
    struct Case { double x, y, angle; } cases[] = {
        {0, 0, 0}, {0, 1, kLinkPi / 2}, {-1, 0, kLinkPi}, {1, -1, 7 * kLinkPi / 4}, {1, 0, 0},
        {0, -2, 3 * kLinkPi / 2}, {-1, -1e-9, kLinkPi + 1e-9}, {2, 1, std::atan(0.5)}, {-1, 2, kLinkPi - std::atan(2.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AngleOf(c.x, c.y), c.angle, 1e-12) << c.x << "," << c.y;
}

void PutUnit(int unit, float lat, float lon, float elevation = 0)
{
    Units(unit).lat = lat;
    Units(unit).lon = lon;
    Units(unit).elevation = elevation;
}

TEST(LinkGeometry, AzimuthsOfSpecialPairs)
{
    InitNetData(1, 2, 1);
    struct Case { float latA, lonA, latB, lonB; double ab, ba; } cases[] = {
        {0, 10, 0, 11, 90, 270},      // due east on the equator
        {40, 10, 41, 10, 0, 180},     // due north: 0, never 360
        {-20, 5, -20, 5, -1, -1},     // one place
        {90, 0, 40, 10, -1, -1},      // A on a pole: no north there
        {40, 10, 90, 0, 0, -1},       // B on the pole: A looks north, nothing back
    };
    for (const Case& c : cases) {
        PutUnit(1, c.latA, c.lonA);
        PutUnit(2, c.latB, c.lonB);
        double ab = 5, ba = 5;
        UnitAzimuths(1, 2, ab, ba);
        EXPECT_NEAR(ab, c.ab, 1e-9) << c.latA << "," << c.lonA << " -> " << c.latB << "," << c.lonB;
        EXPECT_NEAR(ba, c.ba, 1e-9) << c.latA << "," << c.lonA << " -> " << c.latB << "," << c.lonB;
        EXPECT_GE(ab, -1);
        EXPECT_LT(ab, 360);
    }
    double ab = 5, ba = 5;
    UnitAzimuths(1, 3, ab, ba);   // a unit outside the tables
    EXPECT_EQ(ab, -1);
    EXPECT_EQ(ba, -1);
}

TEST(LinkGeometry, AzimuthsAgreeWithGeodesicsOnASphere)
{
    if (!testsupport::haveTool(QStringLiteral("GeodSolve")))
        GTEST_SKIP() << "GeodSolve is not installed";
    InitNetData(1, 2, 1);
    struct Pair { float latA, lonA, latB, lonB; } pairs[] = {
        {30, 50, 31, 51}, {50.45f, 30.52f, 49.84f, 24.03f}, {-33.9f, 151.2f, 35.7f, 139.7f}, {10, 179.5f, -5, -170},
        {60, -10, 61, 170}, {0, 0, 0.01f, 0.01f}, {-70, 20, -70.5f, 25}, {45, 45, -30, -100}, {89, 0, 88, 90},
        {12.345f, -67.89f, 12.35f, -67.88f},
    };
    QByteArray input;
    for (const Pair& p : pairs)
        input += QByteArray::number(double(p.latA), 'g', 17) + ' ' + QByteArray::number(double(p.lonA), 'g', 17) + ' '
                 + QByteArray::number(double(p.latB), 'g', 17) + ' ' + QByteArray::number(double(p.lonB), 'g', 17) + '\n';
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("GeodSolve"), {"-i", "-e", "6371000", "0", "-p", "9"}, &code, input);
    ASSERT_EQ(code, 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(pairs)));
    for (size_t i = 0; i < std::size(pairs); ++i) {
        const QList<QByteArray> f = lines[qsizetype(i)].simplified().split(' ');
        double azi1 = f[0].toDouble(), back = f[1].toDouble() + 180;
        azi1 = std::fmod(azi1 + 360, 360);
        back = std::fmod(back + 360, 360);
        PutUnit(1, pairs[i].latA, pairs[i].lonA);
        PutUnit(2, pairs[i].latB, pairs[i].lonB);
        double ab, ba;
        UnitAzimuths(1, 2, ab, ba);
        // Compare on the circle, so that 359.9999999 and 0 agree.
        EXPECT_NEAR(std::remainder(ab - azi1, 360.0), 0, 1e-6) << i << ": " << ab << " vs " << azi1;
        EXPECT_NEAR(std::remainder(ba - back, 360.0), 0, 1e-6) << i << ": " << ba << " vs " << back;
    }
}

TEST(LinkGeometry, ElevationAngleBetweenUnits)
{
    InitNetData(1, 2, 1);   // systems with 2 m antennas
    // 10 km apart at sea level on the equator (a = 6378137 m there), equal antennas:
    // the closed form -r/2 with r the central angle at radius a + 2 m.
    const double lonB = 10000.0 / 6378137.0 / kLinkDeg;
    PutUnit(1, 0, 0);
    PutUnit(2, 0, float(lonB));
    const double r = double(float(lonB)) * kLinkDeg;
    EXPECT_NEAR(UnitElevationAngle(1, 1, 2), -r / 2 / kLinkDeg, 1e-6);
    EXPECT_NEAR(UnitElevationAngle(1, 1, 2), -0.045, 0.0005);

    // A mast 100 m higher at B: law of cosines in the triangle centre-A-B.
    PutUnit(2, 0, float(lonB), 100);
    const double rA = 6378137.0 + 2, rB = 6378137.0 + 102;
    const double d = std::sqrt(rA * rA + rB * rB - 2 * rA * rB * std::cos(r));
    const double atA = std::acos((rA * rA + d * d - rB * rB) / (2 * rA * d)) / kLinkDeg - 90;
    EXPECT_NEAR(UnitElevationAngle(1, 1, 2), atA, 1e-6);
    const double atB = std::acos((rB * rB + d * d - rA * rA) / (2 * rB * d)) / kLinkDeg - 90;
    EXPECT_NEAR(UnitElevationAngle(1, 2, 1), atB, 1e-6);

    // One place: equal heights 0, B straight above 90, a missing unit 0.
    PutUnit(2, 0, 0);
    EXPECT_EQ(UnitElevationAngle(1, 1, 2), 0);
    PutUnit(2, 0, 0, 50);
    EXPECT_NEAR(UnitElevationAngle(1, 1, 2), 90, 1e-9);
    EXPECT_EQ(UnitElevationAngle(1, 1, 9), 0);
}

// Hand geometry on a sphere: an antenna top hB - hA higher over a ground distance
// d reads atan((hB - hA) / d) less half the central angle d / R.
double HandElevation(double riseM, double distanceM)
{
    return std::atan(riseM / distanceM) / kLinkDeg - distanceM / 2 / 6371000.0 / kLinkDeg;
}

TEST(LinkGeometry, ElevationAngleOfAltitudesAndAlongMeridians)
{
    InitNetData(1, 2, 1);
    const double km = 1000.0 / 6371000.0 / kLinkDeg;   // 1 km of arc, degrees
    const float lat = 50;
    const float east = float(km / std::cos(double(lat) * kLinkDeg));
    struct Case {
        const char* what;
        float threshold, groundA, heightA, groundB, heightB;
        float dLat, dLon;
        double expected, tolerance;
    } cases[] = {
        // The tops of 650 m and 610 m 1 km apart, given as altitudes or as heights
        // above the 600 m ground, read the same.
        {"both altitudes", 500, 600, 650, 600, 610, 0, east, HandElevation(-40, 1000), 0.002},
        {"A an altitude", 500, 600, 650, 600, 10, 0, east, HandElevation(-40, 1000), 0.002},
        {"B an altitude", 500, 600, 50, 600, 610, 0, east, HandElevation(-40, 1000), 0.002},
        {"both above ground", 500, 600, 50, 600, 10, 0, east, HandElevation(-40, 1000), 0.002},
        // Equal 10 m masts at sea level: north, south, east and west alike.
        {"north", 0, 0, 10, 0, 10, float(km), 0, -0.0045, 0.0002},
        {"south", 0, 0, 10, 0, 10, -float(km), 0, -0.0045, 0.0002},
        {"east", 0, 0, 10, 0, 10, 0, east, -0.0045, 0.0002},
        {"west", 0, 0, 10, 0, 10, 0, -east, -0.0045, 0.0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixElevThreshold = c.threshold;
        PutUnit(1, lat, 30, c.groundA);
        PutUnit(2, lat + c.dLat, 30 + c.dLon, c.groundB);
        NetMemberHeight(1, 1) = c.heightA;
        NetMemberHeight(1, 2) = c.heightB;
        EXPECT_NEAR(UnitElevationAngle(1, 1, 2), c.expected, c.tolerance);
    }
    FixElevThreshold = 0;
    EXPECT_NEAR(HandElevation(-40, 1000), -2.30, 0.005);   // the figure worked by hand
}

TEST(LinkGeometry, ProfileElevationAngle)
{
    PathProfile.Heights.fill(0);
    PathProfile.Heights[1] = 4;
    PathProfile.Heights[2] = 2500;   // 10 km in all
    PathProfile.Heights[3] = 10;
    PathProfile.Heights[5] = 60;
    PathProfile.Heights[7] = 10;
    PropParams.HeightA = 2;
    PropParams.HeightB = 2;
    const double R = 6367000.0;
    auto closedForm = [&](int i, bool fromB) {
        double rA = R + 12, rP = R + PathProfile.Heights[size_t(i) + 3] + 2;
        if (fromB)
            std::swap(rA, rP);
        const double th = i * 2500.0 / R;
        const double d = std::sqrt(rA * rA + rP * rP - 2 * rA * rP * std::cos(th));
        return std::acos((d * d + rA * rA - rP * rP) / (2 * rA * d)) / kLinkDeg - 90;
    };
    for (int i : {1, 2, 4})
        for (int fromB : {0, 1})
            EXPECT_NEAR(ProfileElevationAngle(i, fromB), closedForm(i, fromB), 1e-9) << i << "," << fromB;
    EXPECT_NEAR(ProfileElevationAngle(4, 0), -10000 / R / 2 / kLinkDeg, 1e-4);   // same heights at both ends
    EXPECT_EQ(ProfileElevationAngle(0, 0), 0);
    EXPECT_EQ(ProfileElevationAngle(5, 0), 0);
    EXPECT_EQ(ProfileElevationAngle(-3, 1), 0);
}

TEST(LinkGeometry, AzimuthText)
{
    InitLanguage();
    ASSERT_FALSE(DegreeSign.isEmpty());
    struct Case { double azimuth; const char* text; } cases[] = {
        {-30, "330.00"}, {720, "0.00"}, {359.994, "359.99"}, {12.3456, "12.35"}, {-720.5, "359.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AzimuthText(c.azimuth, QLocale::c()), QString::fromLatin1(c.text) + DegreeSign) << c.azimuth;
        // The decimal comma of the users' locale.
        EXPECT_EQ(AzimuthText(c.azimuth, QLocale(QLocale::Ukrainian, QLocale::Ukraine)),
                  QString::fromLatin1(c.text).replace('.', ',') + DegreeSign) << c.azimuth;
    }
    // A huge value still ends at once in 0..360.
    bool ok = false;
    const double huge = AzimuthText(1e300, QLocale::c()).chopped(DegreeSign.size()).toDouble(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(huge, 0);
    EXPECT_LT(huge, 360);
}

}  // namespace
