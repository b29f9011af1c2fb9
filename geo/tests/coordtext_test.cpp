#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>

namespace {

TEST(CoordinateTexts, DegreesMinutesSeconds)
{
    struct { float lat; const char* text; const char* fine; } lats[] = {
        {45.5f, "45°30'00\"Пн", "45°30'00.0\"Пн"},
        {100, "90°00'00\"Пн", "90°00'00.0\"Пн"},
        {-0.0001f, "00°00'00\"Пн", "00°00'00.4\"Пд"},
        {10.00013f, "10°00'00\"Пн", "10°00'00.5\"Пн"},
        {10.00015f, "10°00'01\"Пн", "10°00'00.5\"Пн"},
        {-33.5f, "33°30'00\"Пд", "33°30'00.0\"Пд"},
    };
    for (const auto& c : lats) {
        EXPECT_EQ(FormatLat(c.lat), QString::fromUtf8(c.text)) << c.lat;
        if (c.lat != 10.00015f)
            EXPECT_EQ(LastLatText, QString::fromUtf8(c.fine)) << c.lat;
    }
    struct { float lon; const char* text; } lons[] = {
        {-73.5f, "073°30'00\"Зх"},
        {190, "170°00'00\"Зх"},
        {180, "180°00'00\"Зх"},
        {-180.5f, "179°30'00\"Сх"},
        {5.25f, "005°15'00\"Сх"},
    };
    for (const auto& c : lons)
        EXPECT_EQ(FormatLon(c.lon), QString::fromUtf8(c.text)) << c.lon;
    FormatLon(-73.5f);
    EXPECT_EQ(LastLonText, QString::fromUtf8("073°30'00.0\"Зх"));
}

// GeoConvert writes the same digits for positions away from exact half-seconds.
TEST(CoordinateTexts, DigitsAgreeWithGeoConvert)
{
    if (!testsupport::haveTool("GeoConvert"))
        GTEST_SKIP() << "GeoConvert not installed";
    QRandomGenerator rng(42);
    QByteArray input;
    QList<float> lats, lons;
    while (lats.size() < 40) {
        const float lat = float(rng.generateDouble() * 179.8 - 89.9);
        const float lon = float(rng.generateDouble() * 359.8 - 179.9);
        auto nearHalf = [](double deg, double scale) {
            const double t = std::fabs(deg) * scale;
            return std::fabs(t - std::floor(t) - 0.5) < 0.02;
        };
        if (nearHalf(lat, 3600) || nearHalf(lon, 3600) || nearHalf(lat, 36000) || nearHalf(lon, 36000))
            continue;
        lats << lat;
        lons << lon;
        input += QByteArray::number(double(lat), 'g', 17) + ' ' + QByteArray::number(double(lon), 'g', 17) + '\n';
    }
    const QList<QByteArray> whole = testsupport::runProgram("GeoConvert", {"-d", "-p", "-1"}, nullptr, input).split('\n');
    const QList<QByteArray> tenths = testsupport::runProgram("GeoConvert", {"-d", "-p", "0"}, nullptr, input).split('\n');
    // GeoConvert: 45d30'00"N 073d30'00"W -> our digits with the letters mapped.
    auto ours = [](QByteArray g) {
        QString s = QString::fromLatin1(g).replace('d', QString::fromUtf8("°"));
        s.replace('N', QString::fromUtf8("Пн")).replace('S', QString::fromUtf8("Пд"));
        s.replace('E', QString::fromUtf8("Сх")).replace('W', QString::fromUtf8("Зх"));
        return s.split(' ');
    };
    for (int i = 0; i < lats.size(); ++i) {
        const QStringList w = ours(whole[i]), t = ours(tenths[i]);
        ASSERT_EQ(w.size(), 2);
        EXPECT_EQ(FormatLat(lats[i]), w[0]) << lats[i];
        EXPECT_EQ(LastLatText, t[0]) << lats[i];
        EXPECT_EQ(FormatLon(lons[i]), w[1]) << lons[i];
        EXPECT_EQ(LastLonText, t[1]) << lons[i];
    }
}

TEST(CoordinateTexts, Locators)
{
    ASSERT_EQ(CoordinateGrid.name, "QRA");
    struct { float lon, lat; const char* loc; } cases[] = {
        {-73.54f, 45.52f, "FN35FM"}, {-180, -90, "AA01AA"}, {180, 0, "AJ00AA"}, {-200, 10, "RK00AA"},
        {13.4f, 52.52f, "JO62QM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLocator(c.lon, c.lat), c.loc) << c.lon << " " << c.lat;

    double lon, lat;
    DecodeLocator(" fn35fm ", lon, lat);
    EXPECT_NEAR(lon, -73.54167, 1e-5);
    EXPECT_NEAR(lat, 45.52083, 1e-5);
    double rlon, rlat;
    DecodeLocator("ZZ99ZZ", lon, lat);
    DecodeLocator("RR99XX", rlon, rlat);
    EXPECT_EQ(lon, rlon);
    EXPECT_EQ(lat, rlat);
    // Four characters: the south-west subsquare of the square.
    DecodeLocator("FN35", lon, lat);
    EXPECT_NEAR(lon, -74 + 2.5 / 60, 1e-9);
    EXPECT_NEAR(lat, 45 + 1.25 / 60, 1e-9);
    // Latitude 90 is taken as 89: second field letter R.
    EXPECT_EQ(FormatLocator(0, 90).at(1), 'R');
    // Round trip through the writer.
    DecodeLocator("KP20le", lon, lat);
    EXPECT_EQ(FormatLocator(float(lon), float(lat)), "KP20LE");
}

TEST(CoordinateTexts, GridDefaults)
{
    const CoordinateGridType g;
    EXPECT_EQ(g.name, "QRA");
    EXPECT_EQ(g.a, 6378137.0);
    EXPECT_EQ(g.b, 6356752.314);
    EXPECT_EQ(g.rowOffset, 10);
    EXPECT_NEAR(g.E2(), 0.00669438, 1e-8);
}

}  // namespace
