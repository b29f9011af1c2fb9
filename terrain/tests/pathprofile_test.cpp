// Terrain profiles: interval counts, azimuths and points against GeodSolve on the
// sphere, the answers without elevations, and the text rows of the export.
#include "extract_support.h"
#include "geo/coordgrid.h"
#include "terrain/pathprofile.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>
#include <QDir>
#include <QtEndian>

#include <array>
#include <cmath>

namespace {

using testsupport::scratchDir;

constexpr int kEntries = 2006;
constexpr double kSentinel = -424242;

// The link state the profile fills, with room past its last entry to catch overruns.
struct LinkState {
    std::array<double, kEntries + 100> heights{};
    std::array<uint8_t, kEntries> classes{};
    std::array<double, kEntries> losses{};
    double distance = 0, azAB = 0, azBA = 0;
    float lowest = 0, highest = 0;
    bool net = false;
    double frequency = 0, refractivity = 0;
};

class PathProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heights_sentinel();
        PathProfileBindingType& b = PathProfileBinding;
        saved = b;
        b.heights = s.heights.data();
        b.classes = s.classes.data();
        b.losses = s.losses.data();
        b.entries = kEntries;
        b.distanceKm = &s.distance;
        b.azimuthAB = &s.azAB;
        b.azimuthBA = &s.azBA;
        b.lowest = &s.lowest;
        b.highest = &s.highest;
        b.netSet = [this] { return s.net; };
        b.frequencyMHz = [this] { return s.frequency; };
        b.refractivity = [this] { return s.refractivity; };
        ElevationSources = {};
        ElevationFromFiles = 1;
        MaxPflPts = 2000;
        MapNoData = 0;   // points without data read 0
        LandCoverMode = false;
        CoordinateGrid = CoordinateGridType{};
    }
    void TearDown() override
    {
        PathProfileBinding = saved;
        ElevationSources = {};
        ElevationFromFiles = 0;
        MaxPflPts = 2000;
        LandCoverMode = true;
    }
    void heights_sentinel() { s.heights.fill(kSentinel); }
    LinkState s;
    PathProfileBindingType saved;
};

// Latitude of a point d metres due north of (lat, lon) on the profile's earth model
// (the mean of the end radii times the angle), found by bisection.
double NorthBy(double lat, double metres)
{
    const auto R = [](double phi) {
        const double a = 6378137.0, b = 6356752.314, ca = std::cos(phi) / a, sb = std::sin(phi) / b;
        return 1 / std::sqrt(ca * ca + sb * sb);
    };
    double lo = lat, hi = lat + 2;
    for (int k = 0; k < 100; ++k) {
        const double mid = (lo + hi) / 2, p0 = lat * M_PI / 180, p1 = mid * M_PI / 180;
        ((R(p0) + R(p1)) / 2 * (p1 - p0) < metres ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

TEST_F(PathProfileTest, IntervalCountsHeldToTheSettingAndTheProfile)
{
    struct Case {
        const char* what;
        double metres;
        int maxPts;
        int n;
        double step;
    } cases[] = {
        {"3.0 km", 3000, 2000, 100, 30},
        {"90 m", 90, 2000, 5, 18},
        {"100 km, MaxPflPts 1999", 100000, 1999, 1999, 100000.0 / 1999},
        {"200 km, MaxPflPts 5000", 200000, 5000, 2002, 200000.0 / 2002},
    };
    for (const Case& c : cases) {
        heights_sentinel();
        MaxPflPts = c.maxPts;
        const double latB = NorthBy(45, c.metres);
        EXPECT_TRUE(BuildPathProfile(45, -74, 0, latB, -74, 0, 0, 0)) << c.what;
        EXPECT_EQ(s.heights[1], c.n) << c.what;
        EXPECT_NEAR(s.heights[2], c.step, 1e-3) << c.what;
        EXPECT_NEAR(s.distance, c.metres / 1000, 1e-6) << c.what;
        for (size_t k = kEntries; k < s.heights.size(); ++k)
            ASSERT_EQ(s.heights[k], kSentinel) << c.what << ": entry " << k << " written";
        EXPECT_EQ(s.heights[c.n + 3], 0) << c.what << ": the last point (no data) written";
        EXPECT_EQ(s.heights[c.n + 4], kSentinel) << c.what;
    }
}

TEST_F(PathProfileTest, AzimuthsAndPointsAgreeWithGeodSolve)
{
    EXPECT_TRUE(BuildPathProfile(45, -74, 0, 46, -74, 0, 0, 0));
    EXPECT_NEAR(s.azAB, 0, 1e-9);
    EXPECT_NEAR(s.azBA, 180, 1e-9);
    EXPECT_TRUE(BuildPathProfile(45, -74, 0, 45, -73, 0, 0, 0));
    EXPECT_NEAR(s.azAB, 89.65, 0.005);
    EXPECT_NEAR(s.azBA, 270.35, 0.005);
    if (!testsupport::haveTool("GeodSolve"))
        GTEST_SKIP() << "GeodSolve not installed";
    const QList<QByteArray> inv =
        testsupport::runProgram("GeodSolve", {"-i", "-e", "6367000", "0"}, nullptr, "45 -74 45 -73\n").simplified().split(' ');
    ASSERT_GE(inv.size(), 2);
    EXPECT_NEAR(s.azAB, inv[0].toDouble(), 1e-6);
    EXPECT_NEAR(s.azBA, std::fmod(inv[1].toDouble() + 180, 360), 1e-6);

    // The points of a long diagonal path at i / n.
    const int n = 8;
    ASSERT_TRUE(BuildPathProfile(40.5, -75.25, 0, 47.75, -60.5, 0, n, -1));
    ASSERT_EQ(ProfilePoints.size(), size_t(n + 1));
    QByteArray fractions;
    for (int i = 0; i <= n; ++i)
        fractions += QByteArray::number(double(i) / n, 'g', 17) + '\n';
    const QList<QByteArray> lines = testsupport::runProgram("GeodSolve", {"-e", "6367000", "0", "-I", "40.5", "-75.25", "47.75", "-60.5", "-F"},
                                                            nullptr, fractions)
                                        .trimmed()
                                        .split('\n');
    ASSERT_EQ(lines.size(), n + 1);
    for (int i = 0; i <= n; ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        EXPECT_NEAR(ProfilePoints[i].lat, f[0].toDouble(), 1e-7) << i;
        EXPECT_NEAR(ProfilePoints[i].lon, f[1].toDouble(), 1e-7) << i;
    }
}

TEST_F(PathProfileTest, AnswersWithoutElevations)
{
    // An end at (0, 0): no intervals; the answer follows "SRTMuse".
    for (int use : {1, 2}) {
        ElevationFromFiles = int16_t(use);
        s.heights[1] = 77;
        EXPECT_EQ(BuildPathProfile(0, 0, 0, 45, -74, 0, 0, 0), use == 1) << use;
        EXPECT_EQ(s.heights[1], 0) << use;
    }
    // Coincident ends and a zero intervals argument fail.
    ElevationFromFiles = 1;
    EXPECT_FALSE(BuildPathProfile(45, -74, 0, 45, -74, 0, 0, 0));
    EXPECT_FALSE(BuildPathProfile(45, -74, 0, 46, -74, 0, 0, -1));

    // Over sea without a tile: false with "SRTMuse" 2; one tile under a point: true.
    ElevationFromFiles = 2;
    const QString dir = scratchDir();
    ElevationSources[0] = {SourceSrtm, dir};
    EXPECT_FALSE(BuildPathProfile(44.2, -75.8, 0, 44.8, -74.9, 0, 0, 0));
    QByteArray tile(1201 * 1201 * 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < tile.size(); k += 2)
        qToBigEndian<int16_t>(100, tile.data() + k);
    ASSERT_TRUE(testsupport::writeBytes(dir + "/N44W075.hgt", tile));
    EXPECT_TRUE(BuildPathProfile(44.2, -75.8, 0, 44.8, -74.9, 0, 0, 0));
    EXPECT_EQ(s.heights[int(s.heights[1]) + 3], 100);
    EXPECT_FLOAT_EQ(s.highest, 100);
}

TEST_F(PathProfileTest, TextRowsOfTheExport)
{
    // The row of a point without elevation, and signs in front of the zeros.
    EXPECT_EQ(ProfileRow(1.5, std::nan(""), 0, 0, 45, -73.5, 0, 0, 0, 0),
              "0001.5000\tNODATA\t0\t0\t000.0\t45.000000\t-073.500000\t");
    EXPECT_EQ(ProfileRow(12.25, -12.34, 3, 2, -1.5, 7.25, 10, 20, 30, 0),
              "0012.2500\t-0012.3\t3\t2\t000.0\t-01.500000\t007.250000\t0010.0\t0020.0\t0030.0\t0042.3");
    EXPECT_EQ(ProfileRow(0, 10, 0, 0, 45, -73, 0, 0, 20, 4),
              "0000.0000\t0010.0\t0\t0\t000.0\t45.000000\t-073.000000\t0000.0\t0000.0\t0020.0\t0010.0\t0004.0\t0002.50");

    // A 3 km path due north across 45 N at 73.5 W: two intervals, the middle point
    // at 1.5 km with no tile; the end rows carry the link profile's end elevations.
    const double south = NorthBy(44.99, 0), north = NorthBy(south, 3000);
    s.heights[1] = 4;
    s.heights[3] = 111;
    s.heights[7] = 222;
    // The rows take the locale's decimal separator, as the header lines before them.
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        QLocale::setDefault(locale);
        const QByteArray sep = locale.decimalPoint().toLatin1();
        const auto L = [&sep](QByteArray text) { return text.replace('.', sep); };
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(BuildPathProfile(south, -73.5, 130, north, -73.5, 250, 2, 1, &out));
        QLocale::setDefault(QLocale(QLocale::C));
        const QList<QByteArray> rows = out.data().split('\n');
        ASSERT_EQ(rows.size(), 4);
        EXPECT_TRUE(rows[3].isEmpty());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(rows[i].endsWith('\r')) << i;
        EXPECT_TRUE(rows[0].startsWith(L("0000.0000\t0111.0\t"))) << rows[0].toStdString();
        // The path loss stays the literal "000.0".
        EXPECT_TRUE(rows[1].startsWith(L("0001.5000\tNODATA\t0\t0\t") + "000.0\t")) << rows[1].toStdString();
        EXPECT_TRUE(rows[1].endsWith(L("\t-073.500000\t\r")));
        EXPECT_TRUE(rows[2].startsWith(L("0003.0000\t0222.0\t"))) << rows[2].toStdString();
        // Without a net: k = 1, no Fresnel fields (ray, clearance are the last two).
        EXPECT_EQ(rows[2].trimmed().split('\t').size(), 11);
    }
    EXPECT_EQ(ProfileRow(-1.5, 2, 0, 0, -45, 7, 0, 0, 0, 0, QLocale(QLocale::Ukrainian, QLocale::Ukraine)),
              "-0001,5000\t0002,0\t0\t0\t000.0\t-45,000000\t007,000000\t0000,0\t0000,0\t0000,0\t-0002,0");

    // Without a net the ray bends with k = 1 (c = 1 / 12.75) and has no Fresnel radius.
    ASSERT_TRUE(BuildPathProfile(45, -74, 100, NorthBy(45, 50000), -74, 100, 10, -1));
    EXPECT_NEAR(ProfilePoints[5].ray, 100 - 0.5 * 50 * 0.5 * 50 / 12.75, 1e-6);
    EXPECT_EQ(ProfilePoints[5].fresnel, 0);

    // With a net of N = 301: k about 4/3 and Fresnel fields between the ends.
    s.net = true;
    s.refractivity = 301;
    s.frequency = 400;
    ASSERT_TRUE(BuildPathProfile(45, -74, 100, NorthBy(45, 50000), -74, 100, 10, -1));
    const double k = 1 / (1 - 0.04665 * std::exp(301 / 179.3));
    EXPECT_NEAR(k, 1.3333, 1e-3);
    const double D = 50;
    EXPECT_NEAR(ProfilePoints[5].ray, 100 - 0.5 * D * 0.5 * D / (12.75 * k), 1e-6);
    // First Fresnel radius at mid-path: about 17.32 sqrt(d1 d2 / (D f_GHz)) m.
    EXPECT_NEAR(ProfilePoints[5].fresnel, 17.32 * std::sqrt(25.0 * 25 / (50 * 0.4)), 0.3);
    EXPECT_EQ(ProfilePoints[0].fresnel, 0);
    EXPECT_EQ(ProfilePoints[10].fresnel, 0);
}

}  // namespace
