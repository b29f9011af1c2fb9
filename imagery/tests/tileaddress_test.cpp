// Tile addressing: ranges, edges, keys, requests and cache names.
#include "imagery/tileaddress.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Turns a box into four corners and returns its tile range. EXPECT_TRUE does not stop the test, so
// after a failed call the caller still gets r and its comparisons run as well.
TileRange RangeOf(float south, float north, float west, float east, int zoom)
{
    // The two arrays pair up by index and go round the box: north-west, north-east, south-east,
    // south-west.
    const float lat[4] = {north, north, south, south};
    const float lon[4] = {west, east, east, west};
    TileRange r;
    EXPECT_TRUE(TileRangeOf(ExtentOfCorners(lat, lon), zoom, r));
    return r;
}

}  // namespace

TEST(TileAddress, RangesOfExtents)
{
    struct Case {
        float south, north, west, east;
        int zoom;
        qint32 rowFirst, rowLast, colFirst, colLast;
        qint64 count;
    };
    // First and last are both inclusive. The world at zoom 2 has rows -9 to 12 (22) and columns 0
    // to 4 (5), so 110 tiles; column 4 appears because longitude 180 lies exactly on (180 + 180) /
    // 90 = 4. In the second case 190 is not folded to -170: 370 / 90 gives column 4, next to
    // column 3.
    const Case cases[] = {
        // The whole world: the clamped poles give rows beyond the grid.
        {-90, 90, -180, 180, 2, -9, 12, 0, 4, 110},
        // Over the 180 degree meridian.
        {10, 20, 170, 190, 2, 1, 1, 3, 4, 2},
        // The box gdal2tiles --xyz covers with tiles 297-298 / 366-367.
        {45.2f, 45.5f, -75.5f, -75.0f, 10, 366, 367, 297, 298, 4},
    };
    for (const Case& c : cases) {
        const TileRange r = RangeOf(c.south, c.north, c.west, c.east, c.zoom);
        // Rows count from north to south, so the northern edge decides the first row and the
        // southern edge the last.
        EXPECT_EQ(r.rowFirst, c.rowFirst) << c.north;
        EXPECT_EQ(r.rowLast, c.rowLast) << c.south;
        EXPECT_EQ(r.colFirst, c.colFirst) << c.west;
        EXPECT_EQ(r.colLast, c.colLast) << c.east;
        EXPECT_EQ(r.Count(), c.count);
    }
    // Not a number, or the pole itself: no row.
    qint32 row = 7;
    // The three failing calls share one output variable, so the 7 found afterwards shows that a
    // refused value leaves the output untouched.
    EXPECT_FALSE(TileRowOf(NAN, 3, row));
    EXPECT_FALSE(TileRowOf(90.0f, 3, row));
    EXPECT_FALSE(TileColumnOf(INFINITY, 3, row));
    EXPECT_EQ(row, 7);
}

TEST(TileAddress, ColumnsWrapButPlaceUnwrapped)
{
    // Zoom 2 has four columns, 0 to 3. A negative column must come round to the eastern end: -1
    // gives 3, where a plain C++ remainder would stay -1.
    EXPECT_EQ(WrapTileColumn(4, 2), 0);
    EXPECT_EQ(WrapTileColumn(-1, 2), 3);
    EXPECT_EQ(WrapTileColumn(3, 2), 3);
    float west = 0, span = 0;
    TileColumnEdges(4, 2, west, span);
    EXPECT_FLOAT_EQ(west, 180.0f);   // east of 180, not at -180
    EXPECT_FLOAT_EQ(span, 90.0f);

    TileHosts hosts;
    hosts.osm = QStringLiteral("T");
    hosts.google = QStringLiteral("T");
    // The column stays unwrapped at 4 while the key is built from wrapped column 0. The
    // OpenStreetMap request wraps it to folder 0; the Google one below sends x=4 as given.
    TileSpec osm{MapType::OpenStreetMap, 2, 1, 4, TileKey(MapType::OpenStreetMap, 1, 0, 2)};
    EXPECT_EQ(TileRequest(osm, hosts), QStringLiteral("http://T/2/0/1.png"));
    TileSpec google{MapType::GoogleAerial, 2, 1, 4, TileKey(MapType::GoogleAerial, 1, 0, 2)};
    EXPECT_EQ(TileRequest(google, hosts), QStringLiteral("http://mt.T/vt/lyrs=s&x=4&y=1&z=2"));
}

TEST(TileAddress, KeysOfEveryType)
{
    // Row 5 is 101 and column 3 is 011 in binary. Each quadkey digit is twice the row bit plus the
    // column bit, giving 2, 1, 3; types 5 and 17 spell the same digits t, r, s. Types 6, 15 and 16
    // use the row alone, so column and zoom must come from the folders.
    const struct {
        int type;
        const char* key;
    } cases[] = {
        {1, "r213.png"}, {2, "h213.jpeg"}, {3, "a213.jpeg"}, {4, "213.gif"}, {9, "213.jpeg"},
        {5, "trs.jpeg"}, {17, "trs.png"}, {6, "5.png"}, {15, "5.jpg"}, {16, "5.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileKey(c.type, 5, 3, 3), QString::fromLatin1(c.key)) << c.type;
    // No quadkey symbols at zoom 0, and no key for the types not built.
    EXPECT_EQ(TileKey(1, 0, 0, 0), QString());
    EXPECT_EQ(TileKey(6, 0, 0, 0), QStringLiteral("0.png"));
    EXPECT_EQ(TileKey(7, 5, 3, 3), QString());
    EXPECT_EQ(TileKey(8, 5, 3, 3), QString());
}

TEST(TileAddress, RequestsEqualTheirTemplates)
{
    // The hosts are filled by position, so the field order of TileHosts matters here. The second
    // one differs, which ties it to the ortho.tiles requests.
    TileHosts hosts{QStringLiteral("T"), QStringLiteral("vT"), QStringLiteral("T"), QStringLiteral("T"),
                    QStringLiteral("T")};
    const QString wms = QStringLiteral(
        "http://T/wms-bin/wms.cgi?VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&WIDTH=256&HEIGHT=256");
    // BBOX runs west, south, east, north. Tile 0/0 at zoom 2 is 90 degrees wide, from -180 to -90,
    // and its latitudes are the Mercator row edges.
    const QString tail = QStringLiteral("&STYLES=&BBOX=-180,66.51326,-90,85.05113&BGCOLOR=0xFFFFFF&TRANSPARENT=FALSE&QUALITY=HIGH");
    const QString vector = QStringLiteral(
        "&FORMAT=image/gif&LAYERS=VEGETATION_2:BNDT_50K/NTDB_50K,ETENDUE_D_EAU_2:BNDT_50K/NTDB_50K,"
        "TERRE_HUMIDE_2:BNDT_50K/NTDB_50K,AGGLOMERATION_2:BNDT_50K/NTDB_50K,COURBE_DE_NIVEAU_1:BNDT_50K/NTDB_50K,"
        "COURS_D_EAU_1:BNDT_50K/NTDB_50K,ROUTE_ACCES_LIMIT_1:BNDT_50K/NTDB_50K,ROUTE_1:BNDT_50K/NTDB_50K,"
        "TRAVERSE_1:BNDT_50K/NTDB_50K,CHEMIN_DE_FER_1:BNDT_50K/NTDB_50K,LIGN_TRANSMISSION_1:BNDT_50K/NTDB_50K");
    // Row 5 and column 3 differ so that a swap shows: OpenStreetMap puts the column before the
    // row, the National Map the row before the column. Columns 5 and -1 lie outside zoom 2 and
    // reach the National Map path unwrapped.
    const struct {
        int type, zoom, row, col;
        QString request;
    } cases[] = {
        {1, 3, 5, 3, "http://r2.ortho.tiles.vT/tiles/r213.png?g=1"},
        {3, 3, 5, 3, "http://a2.ortho.tiles.vT/tiles/a213.jpeg?g=1"},
        {4, 2, 0, 0, wms + vector + tail},
        {9, 2, 0, 0, wms + "&FORMAT=image/jpeg&LAYERS=CANIMAGE:CANIMAGE/CANIMAGE" + tail},
        {5, 3, 5, 3, "http://mt.T/vt/lyrs=s&x=3&y=5&z=3"},
        {17, 3, 5, 3, "http://mt0.T/vt/lyrs=r&x=3&y=5&z=3"},
        {6, 3, 5, 3, "http://T/3/3/5.png"},
        {15, 2, 1, 5, "http://T/arcgis/rest/services/USGSTopo/MapServer/tile/2/1/5"},
        {16, 2, 1, -1, "http://T/arcgis/rest/services/USGSImageryOnly/MapServer/tile/2/1/-1"},
    };
    for (const auto& c : cases) {
        const TileSpec t{c.type, c.zoom, c.row, c.col, TileKey(c.type, c.row, WrapTileColumn(c.col, c.zoom), c.zoom)};
        EXPECT_EQ(TileRequest(t, hosts), c.request) << c.type;
    }
    // A host that names its scheme is taken as it stands.
    hosts.osm = QStringLiteral("https://tiles.test");
    const TileSpec t{6, 3, 5, 3, QStringLiteral("5.png")};
    EXPECT_EQ(TileRequest(t, hosts), QStringLiteral("https://tiles.test/3/3/5.png"));
}

TEST(TileAddress, WmsNumbersAndPlaceNames)
{
    // Seven significant digits, with no zero before the point, yet zero itself keeps its digit.
    // These texts make up the BBOX, so a change here changes the request.
    const struct {
        float v;
        const char* text;
    } numbers[] = {{0.5f, ".5"}, {-0.25f, "-.25"}, {-180, "-180"}, {85.0511287f, "85.05113"}, {0, "0"},
                   {123.456789f, "123.4568"}};
    for (const auto& n : numbers)
        EXPECT_EQ(WmsNumber(n.v), QString::fromLatin1(n.text));
    // The leading comma lets the name be appended to a LAYERS list; the empty string leaves that
    // list as it is.
    EXPECT_EQ(WmsPlaceNameLayer(10), QString());
    EXPECT_EQ(WmsPlaceNameLayer(12), QStringLiteral(",TOPONYME_0:BNDT_250K/NTDB_250K"));
    EXPECT_EQ(WmsPlaceNameLayer(13), QStringLiteral(",TOPONYME_0:BNDT_250K/NTDB_250K"));
    EXPECT_EQ(WmsPlaceNameLayer(14), QStringLiteral(",TOPONYME_0:BNDT_50K/NTDB_50K"));
}

TEST(TileAddress, CacheNamesAndLocalVirtualEarthFolder)
{
    // The key 1473.png holds just the row, so zoom and column become folders. Types 15 and 16
    // share the key 5.jpg and would overwrite each other without their r and a folders.
    EXPECT_EQ(TileCacheName("/c", 6, 12, 1210, "1473.png"), QStringLiteral("/c/12/1210/1473.png"));
    EXPECT_EQ(TileCacheName("/c/", 15, 3, 3, "5.jpg"), QStringLiteral("/c/r/3/3/5.jpg"));
    EXPECT_EQ(TileCacheName("/c", 16, 3, 3, "5.jpg"), QStringLiteral("/c/a/3/3/5.jpg"));
    // No cache folder gives no name, rather than a path starting at the file system root.
    EXPECT_EQ(TileCacheName("", 6, 3, 3, "5.png"), QString());

    // A Virtual Earth template naming a folder: the flat file when present, else the tree.
    const QString dir = testsupport::scratchDir();
    TileHosts hosts;
    hosts.virtualEarth = dir;
    // Zoom 3 has eight columns, so column 11 wraps to 3 in the tree path.
    const TileSpec t{1, 3, 5, 11, QStringLiteral("r213.png")};
    // This must run before the flat file is written. The tree path is returned although nothing
    // exists there, and the same request then changes once the flat file appears.
    EXPECT_EQ(TileRequest(t, hosts), dir + "/3/3/r213.png");
    ASSERT_TRUE(testsupport::writeBytes(dir + "/r213.png", "x"));
    EXPECT_EQ(TileRequest(t, hosts), dir + "/r213.png");
}

// Row edges against the Web-Mercator projection of cs2cs.
TEST(TileAddress, RowEdgesMatchMercator)
{
    if (!testsupport::haveTool("cs2cs"))
        GTEST_SKIP() << "cs2cs (proj-bin) not installed";
    const double half = 20037508.342789244;   // pi times the sphere's radius
    const struct {
        int zoom, row;
    } cases[] = {{2, 0}, {2, 1}, {10, 366}, {12, 1473}, {18, 100000}};
    for (const auto& c : cases) {
        const double n = std::ldexp(1.0, c.zoom);
        QByteArray input;
        // Row k starts at y = half * (1 - 2k / n). For zoom 2, row 1, k = 1 gives half / 2 and k =
        // 2 gives 0, the equator; the northern edge is therefore the first line of input and of
        // output.
        for (int k : {c.row, c.row + 1})
            input += "0 " + QByteArray::number(half * (1 - 2 * k / n), 'f', 6) + "\n";
        int code = -1;
        const QByteArray out = testsupport::runProgram(
            "cs2cs", {"-f", "%.8f", "EPSG:3857", "EPSG:4326"}, &code, input);
        ASSERT_EQ(code, 0);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 2);
        // EPSG:4326 puts latitude first. The output separates fields with tabs, which simplified()
        // turns into single spaces before the split.
        const double north = lines[0].simplified().split(' ')[0].toDouble();
        const double south = lines[1].simplified().split(' ')[0].toDouble();
        float s = 0, span = 0;
        TileRowEdges(c.row, c.zoom, s, span);
        EXPECT_NEAR(s, south, 2e-5) << c.zoom << "/" << c.row;
        // The sum is taken in double to avoid another float rounding. Near 85 degrees neighbouring
        // floats are about 7.6e-6 apart, so 2e-5 allows a few steps.
        EXPECT_NEAR(double(s) + span, north, 2e-5) << c.zoom << "/" << c.row;
    }
}
