// Grid choice, grid definition files, UTM and lettered references, against the
// worked examples and GeographicLib's GeoConvert.
#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/gridref.h"
#include "geo/settings_vars.h"
#include "platform/promptsink.h"
#include "runtime/programfolder.h"
#include "shell/startup_settings.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

// The program folder and CoordinateGrid are shared by the whole process. Each test works in a
// scratch folder, where its grid files are looked up, and TearDown puts the folder back and leaves
// "QRA" selected for the tests that follow.
class GridRefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder must be read before SetProgramFolder replaces it, or TearDown would
        // restore the scratch folder.
        saved = ProgramFolder();
        folder = testsupport::scratchDir();
        SetProgramFolder(folder);
        BindGridReferences();
    }
    void TearDown() override
    {
        SetProgramFolder(saved);
        SelectCoordinateGrid(QStringLiteral("QRA"));
    }
    void writeGridFile(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(testsupport::writeBytes(folder + "/" + name, bytes));
    }
    QString saved, folder;
};

TEST_F(GridRefTest, GridChoiceByName)
{
    for (const char* n : {"QRA", "UTM", "MGRS"}) {
        // Wrong values are planted first, so the checks below prove that choosing a built-in grid
        // sets the axes, the row offset and the added easting instead of inheriting them from a
        // file grid.
        CoordinateGrid.a = 1, CoordinateGrid.b = 1, CoordinateGrid.rowOffset = 3;
        CoordinateGrid.addedEasting = 7;
        // SetCoordinateGrid takes the name by reference and may change it, so it needs a variable;
        // the empty name further down comes back as "QRA".
        QString name = QString::fromLatin1(n);
        SetCoordinateGrid(name);
        EXPECT_EQ(CoordinateGrid.name, name);
        EXPECT_EQ(CoordinateGrid.a, 6378137.0) << n;
        EXPECT_EQ(CoordinateGrid.b, 6356752.314) << n;
        EXPECT_EQ(CoordinateGrid.rowOffset, 10) << n;
        EXPECT_EQ(CoordinateGrid.addedEasting, 0) << n;
    }
    QString empty;
    SetCoordinateGrid(empty);
    EXPECT_EQ(empty, "QRA");
    EXPECT_EQ(CoordinateGrid.name, "QRA");
    // The start-up hook selects the grid that "Coor" names.
    ASSERT_TRUE(SetCoordinateGridHook);
    SetCoordinateGridHook(QStringLiteral("UTM"));
    EXPECT_EQ(CoordinateGrid.name, "UTM");
    // The hook is handed the setting variable itself, so the default is written back into it and
    // the setting and the selected grid agree.
    CoordinateGridName.clear();
    SetCoordinateGridHook(CoordinateGridName);
    EXPECT_EQ(CoordinateGridName, "QRA");
    EXPECT_EQ(CoordinateGrid.name, "QRA");
}

TEST_F(GridRefTest, GridDefinitionFiles)
{
    writeGridFile("MY.DAT", "My grid\r\n6378388\r\n6356911,946\r\n0\t500\t-100\r\nignored\r\n");
    SelectCoordinateGrid("MY.DAT");
    EXPECT_EQ(CoordinateGrid.name, "My grid");
    EXPECT_EQ(CoordinateGrid.a, 6378388.0);
    EXPECT_DOUBLE_EQ(CoordinateGrid.b, 6356911.946);
    EXPECT_EQ(CoordinateGrid.rowOffset, 0);
    EXPECT_EQ(CoordinateGrid.addedEasting, 500);
    EXPECT_EQ(CoordinateGrid.addedNorthing, -100);
    // The derived constants follow the file's axes.
    const double n = (6378388.0 - 6356911.946) / (6378388.0 + 6356911.946);
    EXPECT_NEAR(CoordinateGrid.N(), n, 1e-15);
    // The series stops at the cube of n. The next term of the usual formula, 81/64 of n to the
    // fourth, adds only about 0.00007 m here, well inside the tolerance of 1 mm.
    EXPECT_NEAR(CoordinateGrid.Ap(), 6378388.0 * (1 - n + 1.25 * (n * n - n * n * n)), 1e-3);

    struct Case {
        const char* what;
        QByteArray line4;
        int offset;
    } cases[] = {{"offset alone", "10", 10}, {"one tab", "10\t5", 10}, {"rounded", "7,6", 8}};
    for (const Case& c : cases) {
        writeGridFile("G.DAT", "G\n6378137\n6356752.314\n" + c.line4 + "\n");
        SelectCoordinateGrid("G.DAT");
        EXPECT_EQ(CoordinateGrid.name, "G") << c.what;
        EXPECT_EQ(CoordinateGrid.rowOffset, c.offset) << c.what;
        EXPECT_EQ(CoordinateGrid.addedEasting, 0) << c.what;
        EXPECT_EQ(CoordinateGrid.addedNorthing, 0) << c.what;
    }

    // Files that cannot be taken leave "QRA" on WGS84.
    const QByteArray bad[] = {
        "G\n0\n6356752\n10\n",            // axis not positive
        "G\n6378137\n-5\n10\n",           // axis not positive
        "G\nabc\n6356752\n10\n",          // axis not a number reads 0
        "G\n6378137\n6356752\nx\t5\n",    // offset not a number
        "G\n6378137\n6356752\n",          // no line 4
        "",                               // empty
        QByteArray("\x00\xff\x01\x02\n\x00\x00\n\xfe\n\x10\t\t\n", 14),  // binary
        QByteArray(1 << 20, 'x'),         // one long line
    };
    for (const QByteArray& b : bad) {
        writeGridFile("BAD.DAT", b);
        // A wrong axis is planted before each file, because the fallback must set up "QRA" in
        // full, not just leave the previous grid in place.
        CoordinateGrid.a = 1;
        SelectCoordinateGrid("BAD.DAT");
        // Only the first 40 bytes go into the message, since one of the samples is a single line
        // of a megabyte.
        EXPECT_EQ(CoordinateGrid.name, "QRA") << b.left(40).toStdString();
        EXPECT_EQ(CoordinateGrid.a, 6378137.0);
        EXPECT_EQ(CoordinateGrid.rowOffset, 10);
    }
    SelectCoordinateGrid("MISSING.DAT");
    EXPECT_EQ(CoordinateGrid.name, "QRA");
    // A long file with good first lines reads only its head.
    writeGridFile("LONG.DAT", "L\n6378137\n6356752.314\n4\n" + QByteArray(1 << 20, '\n'));
    SelectCoordinateGrid("LONG.DAT");
    EXPECT_EQ(CoordinateGrid.name, "L");
    EXPECT_EQ(CoordinateGrid.rowOffset, 4);
}

// The file the setting names is found in the program folder whatever the case of
// its name on disk; one that cannot be found or read is told once for its name,
// naming it and the grid used instead.
TEST_F(GridRefTest, GridFileByAnyCaseAndToldWhenMissing)
{
    // Prompts are collected in a shared list, so it is emptied first; otherwise one raised by an
    // earlier test would be counted here.
    ClearPrompts();
    writeGridFile("geosys.dat", "Geosys\n6378245\n6356863,019\n10\n");
    SelectCoordinateGrid("GEOSYS.DAT");
    EXPECT_EQ(CoordinateGrid.name, "Geosys");
    EXPECT_EQ(CoordinateGrid.a, 6378245);
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // The file found a moment ago is removed, so from here on the same name stands for a missing
    // file.
    ASSERT_TRUE(QFile::remove(folder + "/geosys.dat"));
    writeGridFile("BROKEN.DAT", "B\n6378137\n6356752\nx\n");
    const QString missing = GridFileMissingText("GEOSYS.DAT", folder);
    const QString broken = GridFileUnreadableText(folder + "/BROKEN.DAT", "зсув літер рядів (рядок 4) не є числом");
    EXPECT_EQ(missing, "Файл координатної сітки GEOSYS.DAT не знайдено в теці програми " + QDir::toNativeSeparators(folder)
                           + ".\r\nЗамість нього використовується сітка QRA.");
    // The steps depend on their order, because which names have been told is remembered between
    // them. The second step is silent only because the first one spoke, and the last speaks again
    // only because its flag says the user made the choice anew.
    struct Step {
        const char* name;
        bool again;
        QString told;   // empty: nothing said
    } steps[] = {
        {"GEOSYS.DAT", false, missing},
        {"GEOSYS.DAT", false, {}},        // the same file again: said once
        {"BROKEN.DAT", false, broken},
        {"GEOSYS.DAT", true, missing},    // chosen again by the user: said again
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        ClearPrompts();
        QString name = QString::fromLatin1(st.name);
        SetCoordinateGrid(name, st.again);
        // The fallback to "QRA" on WGS84 applies in every step, including the one in which nothing
        // is said.
        EXPECT_EQ(CoordinateGrid.name, "QRA");
        EXPECT_EQ(CoordinateGrid.a, 6378137.0);
        const QList<PromptRequest> asked = AskedPrompts();
        // Stops the test when the count is wrong, so that asked[0] below is read only when there
        // is a prompt.
        ASSERT_EQ(asked.size(), st.told.isEmpty() ? 0 : 1);
        if (!st.told.isEmpty())
            EXPECT_EQ(asked[0].text, st.told);
    }
    ClearPrompts();
}

TEST_F(GridRefTest, TextsOfWorkedExamples)
{
    // The zone is the whole part of (lon + 180) / 6, plus 1: for -73.5 that is 17.75, so zone 18,
    // and for 151.2 it is 55.2, so zone 56. The lettered form keeps the last five digits of each
    // UTM number, 617190 becoming 17190, and carries the hundred kilometres in its two square
    // letters.
    struct Case {
        double lon, lat;
        int zone;
        const char* utm;
        const char* mgrs;
    } cases[] = {
        {-73.5, 45.5, 18, "18 E617190 N5039591", "18T XF 17190 39591"},
        {151.2, -33.87, 56, "56 E333511 S6250800", "56H LT 33511 50800"},
    };
    for (const Case& c : cases) {
        SelectCoordinateGrid("UTM");
        EXPECT_EQ(LatLonToGridText(c.lon, c.lat), c.utm);
        EXPECT_EQ(CoordinateGrid.zone, c.zone);
        SelectCoordinateGrid("MGRS");
        EXPECT_EQ(LatLonToGridText(c.lon, c.lat), c.mgrs);
    }
    SelectCoordinateGrid("UTM");
    ASSERT_TRUE(TransverseMercator(-73.5, 45.5));
    EXPECT_EQ(CoordinateGrid.easting, 617190);
    EXPECT_EQ(CoordinateGrid.northing, 5039591);
    ASSERT_TRUE(TransverseMercator(151.2, -33.87));
    // The projection gives southern northings as negative distances from the equator. The text
    // adds 10,000,000, so S6250800 stands for about -3749200.
    EXPECT_LT(CoordinateGrid.northing, 0) << "no false northing in the projection";
    // An explicit zone is rounded; the zone is never wrapped.
    ASSERT_TRUE(TransverseMercator(-73.5, 45.5, 17.6));
    EXPECT_EQ(CoordinateGrid.zone, 18);
    // (180 + 180) / 6 + 1 is 61, and the zone is left at that instead of going round to 1.
    TransverseMercator(180, 10);
    EXPECT_EQ(CoordinateGrid.zone, 61);
    // Non-finite positions leave the last result alone.
    TransverseMercator(-73.5, 45.5);
    EXPECT_FALSE(TransverseMercator(NAN, 45.5));
    EXPECT_FALSE(TransverseMercator(-73.5, INFINITY));
    EXPECT_EQ(CoordinateGrid.easting, 617190);
    EXPECT_EQ(LatLonToGridText(NAN, 1), "");

    SelectCoordinateGrid("MGRS");
    // The band letter is the third character, after two zone digits. Bands are 8 degrees high from
    // C at -80, and X takes everything from 72 upwards, here even 85. The pair 72 and 71.9 pins
    // the lower edge of X.
    EXPECT_EQ(LatLonToGridText(10, 85).mid(2, 1), "X");
    EXPECT_EQ(LatLonToGridText(10, 72).mid(2, 1), "X");
    EXPECT_EQ(LatLonToGridText(10, 71.9).mid(2, 1), "W");
    EXPECT_EQ(LatLonToGridText(10, -80).mid(2, 1), "C");
    EXPECT_EQ(LatLonToGridText(10, 4).mid(2, 1), "N");
    EXPECT_TRUE(LatLonToGridText(180, 10).startsWith("61"));

    // FormatLocator hands the grids other than "QRA" to the grid texts.
    SelectCoordinateGrid("UTM");
    // Both coordinates are exact as floats, so the text equals the one made from doubles above.
    EXPECT_EQ(FormatLocator(-73.5f, 45.5f), "18 E617190 N5039591");
    SelectCoordinateGrid("QRA");
    // Longitude + 180 is 106.46, that is 5 x 20 + 3 x 2 + 0.46, giving F, 3 and, in steps of 1/12
    // degree, F. Latitude + 90 is 135.52, that is 13 x 10 + 5 + 0.52, giving N, 5 and, in steps of
    // 1/24 degree, M.
    EXPECT_EQ(FormatLocator(-73.54f, 45.52f), "FN35FM");
}

TEST_F(GridRefTest, ReadingBack)
{
    float lon = 0, lat = 0;
    SelectCoordinateGrid("UTM");
    ASSERT_TRUE(GridTextToLatLon("18 E617190 N5039591", lon, lat));
    // The expected values lie 0.00001 degree west and north of the written position. The tolerance
    // has to cover the metre lost in the text and the float outputs, whose steps near longitude
    // 151 are about 0.000015 degree.
    EXPECT_NEAR(lon, -73.50001, 0.00002);
    EXPECT_NEAR(lat, 45.50001, 0.00002);
    // The letters may be small, and the southern letter makes the reader take the 10,000,000 off
    // again.
    ASSERT_TRUE(GridTextToLatLon("56 e333511 s6250800", lon, lat));
    EXPECT_NEAR(lon, 151.2 - 0.00001, 0.00002);
    EXPECT_NEAR(lat, -33.87 + 0.00001, 0.00002);

    SelectCoordinateGrid("MGRS");
    // Without spaces the digits are split in half: 1719039591 is easting 17190 and northing 39591.
    ASSERT_TRUE(GridTextToLatLon("18TXF1719039591", lon, lat));
    EXPECT_NEAR(lon, -73.50001, 0.00002);
    EXPECT_NEAR(lat, 45.50001, 0.00002);
    ASSERT_TRUE(GridTextToLatLon("56H LT 33511 50800", lon, lat));
    EXPECT_NEAR(lon, 151.2 - 0.00001, 0.00002);
    EXPECT_NEAR(lat, -33.87 + 0.00001, 0.00002);
    // Four-digit precision names the south-west corner: 17190, 39590.
    float lon4 = 0, lat4 = 0, lon5 = 0, lat5 = 0;
    ASSERT_TRUE(GridTextToLatLon("18T XF 1719 3959", lon4, lat4));
    ASSERT_TRUE(GridTextToLatLon("18T XF 17190 39590", lon5, lat5));
    // Exact equality holds because 1719 and 3959 are scaled by ten to the very numbers of the
    // five-digit text before anything is converted.
    EXPECT_EQ(lon4, lon5);
    EXPECT_EQ(lat4, lat5);

    // Texts that cannot be taken leave the outputs untouched.
    const char* bad[] = {"18A XF 17190 39591", "18B XF 17190 39591", "18Y XF 17190 39591",
                         "18Z XF 17190 39591", "0T XF 17190 39591",  "61T XF 17190 39591",
                         "18T XF",             "18T XF 123456 123456", "", "T XF 17190 39591",
                         "18T XK 17190 39591" /* row more than nine above the band */};
    // The list covers letters that are no latitude band, zones outside 1 to 60, missing or
    // overlong digits and a missing zone. Zone 61 is refused here although the writer produces it
    // for longitude 180. In "18T XK" the row letter stands for row 54, ten above row 44, where
    // band T begins at 40 degrees north.
    for (const char* t : bad) {
        // The outputs are set anew for each text. Both numbers are exact in binary, so the
        // comparisons can show that nothing was written.
        lon = 1.5f, lat = 2.5f;
        EXPECT_FALSE(GridTextToLatLon(t, lon, lat)) << t;
        EXPECT_EQ(lon, 1.5f);
        EXPECT_EQ(lat, 2.5f);
    }
    SelectCoordinateGrid("UTM");
    // Both the easting and the hemisphere letter are required, an easting of seven digits is too
    // long, and the last northing would not fit a 32-bit integer.
    for (const char* t : {"18 617190 N5039591", "18 E617190 5039591", "18 E9617190 N5039591", "",
                          "18 E617190 N99999999999"}) {
        lon = 1.5f, lat = 2.5f;
        EXPECT_FALSE(GridTextToLatLon(t, lon, lat)) << t;
        EXPECT_EQ(lon, 1.5f);
        EXPECT_EQ(lat, 2.5f);
    }
    // A grid never chosen is taken as UTM.
    CoordinateGrid.a = 0;
    EXPECT_TRUE(GridTextToLatLon("18 E617190 N5039591", lon, lat));
    EXPECT_EQ(CoordinateGrid.name, "UTM");
}

TEST_F(GridRefTest, AddedValuesRoundTrip)
{
    writeGridFile("MY.DAT", "My grid\n6378388\n6356911,946\n0\t500\t-100\n");
    SelectCoordinateGrid("MY.DAT");
    ASSERT_TRUE(TransverseMercator(-73.5, 45.5));
    // Copied at once, because the next projection overwrites the result in CoordinateGrid.
    const int e = CoordinateGrid.easting, n = CoordinateGrid.northing;
    SelectCoordinateGrid("UTM");
    // The file's ellipsoid is put on the UTM grid by hand. The two projections then differ only by
    // the added values, 500 and -100, and not by the shape of the earth.
    CoordinateGrid.a = 6378388.0, CoordinateGrid.b = 6356911.946;
    ASSERT_TRUE(TransverseMercator(-73.5, 45.5));
    EXPECT_EQ(e - CoordinateGrid.easting, 500);
    EXPECT_EQ(n - CoordinateGrid.northing, -100);
    // Selected again because the text must be written and read with the same added values; if the
    // reader did not take them off, the position would be some 500 m out.
    SelectCoordinateGrid("MY.DAT");
    const QString text = LatLonToGridText(-73.5, 45.5);
    float lon = 0, lat = 0;
    ASSERT_TRUE(GridTextToLatLon(text, lon, lat)) << text.toStdString();
    EXPECT_NEAR(lon, -73.5, 0.0001);
    EXPECT_NEAR(lat, 45.5, 0.0001);
}

// ---- GeoConvert as the oracle ----

QStringList GeoConvert(const QStringList& args, const QStringList& lines)
{
    // Starts at -1, so a program that never ran does not pass for one that ended with 0.
    int code = -1;
    const QByteArray out =
        testsupport::runProgram("GeoConvert", args, &code, lines.join('\n').toUtf8() + '\n');
    EXPECT_EQ(code, 0);
    // The empty part after the last line feed is dropped, so there is one entry for each line sent
    // and the callers can pair them by index.
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

struct Position {
    double lon, lat;
};

std::vector<Position> OracleTable()
{
    std::vector<Position> table;
    // Latitudes 10 to 80, up to 3 degrees either side of the central meridian (a
    // position exactly 3 degrees west lies on the zone's edge and reads back as
    // outside it).
    for (int lat = 11; lat <= 78; lat += 7)
        for (double d : {-2.99, -2.2, -1.1, -0.3, 0.0, 0.7, 1.6, 2.5, 2.99})
            for (int zone : {4, 18, 33, 37, 56})
                table.push_back({6.0 * zone - 183 + d, lat + 0.37 * d});
    table.push_back({-75, 10});
    table.push_back({-75, 80});
    return table;
}

TEST_F(GridRefTest, AgreesWithGeoConvert)
{
    if (!testsupport::haveTool("GeoConvert"))
        GTEST_SKIP() << "GeoConvert not installed";
    const std::vector<Position> table = OracleTable();
    QStringList in;
    // GeoConvert expects the latitude first, the reverse of the order in Position.
    for (const Position& p : table)
        in << QString::number(p.lat, 'f', 6) + ' ' + QString::number(p.lon, 'f', 6);
    const QStringList utm = GeoConvert({"-u"}, in);
    const QStringList mgrs = GeoConvert({"-m"}, in);
    // The answers are matched to the table by index, so a missing line would compare every later
    // position with the wrong one.
    ASSERT_EQ(utm.size(), int(table.size()));
    ASSERT_EQ(mgrs.size(), int(table.size()));

    // The first pass uses the built-in row offset of 10 and the second a file grid on the same
    // axes with offset 0, whose row letters must equal GeoConvert's.
    for (int offsetFile = 0; offsetFile < 2; ++offsetFile) {
        if (offsetFile) {
            writeGridFile("ZERO.DAT", "Zero\n6378137\n6356752.314\n0\n");
            SelectCoordinateGrid("ZERO.DAT");
        } else {
            SelectCoordinateGrid("MGRS");
        }
        for (size_t i = 0; i < table.size(); ++i) {
            const Position& p = table[i];
            SCOPED_TRACE(in[int(i)].toStdString());
            const QStringList u = utm[int(i)].split(' ');
            ASSERT_EQ(u.size(), 3);
            ASSERT_TRUE(TransverseMercator(p.lon, p.lat));
            // The zone is padded to two digits, 4 becoming "04". The fixed "n" fits because the
            // table holds northern positions only.
            EXPECT_EQ(QString::number(CoordinateGrid.zone).rightJustified(2, '0') + 'n', u[0]);
            EXPECT_NEAR(CoordinateGrid.easting, u[1].toDouble(), 1.0);
            EXPECT_NEAR(CoordinateGrid.northing, u[2].toDouble(), 1.0);

            // Lettered: "18T XF 17190 39591" against "18TXR1718939590".
            const QString ours = LatLonToGridText(p.lon, p.lat).remove(' ');
            const QString theirs = mgrs[int(i)];
            ASSERT_EQ(ours.size(), theirs.size());
            EXPECT_EQ(ours.left(4), theirs.left(4)) << "zone, band and column";
            const int theirRow = QByteArray(kGridLetters).indexOf(theirs[4].toLatin1());
            const int ourRow = QByteArray(kGridLetters).indexOf(ours[4].toLatin1());
            // For the worked example GeoConvert gives R, index 15 among the letters; (15 + 10) %
            // 20 is 5, which is F, the letter in our text.
            EXPECT_EQ(ourRow, offsetFile ? theirRow : (theirRow + 10) % 20);
            const int n = int(ours.size());
            // With the spaces gone, "18TXF1719039591" holds the easting from index 5 and the
            // northing in its last five places. One metre is allowed because the two programs may
            // bring a position to whole metres differently.
            EXPECT_NEAR(ours.mid(5, 5).toInt(), theirs.mid(5, 5).toInt(), 1.0) << ours.toStdString();
            EXPECT_NEAR(ours.mid(n - 5).toInt(), theirs.mid(n - 5).toInt(), 1.0) << ours.toStdString();
        }
    }
}

TEST_F(GridRefTest, InverseAgreesWithGeoConvert)
{
    if (!testsupport::haveTool("GeoConvert"))
        GTEST_SKIP() << "GeoConvert not installed";
    SelectCoordinateGrid("UTM");
    const std::vector<Position> table = OracleTable();
    QStringList in, texts;
    for (const Position& p : table) {
        const QString t = LatLonToGridText(p.lon, p.lat);
        texts << t;
        // The text "18 E617190 N5039591" is turned into GeoConvert's form "18n 617190 5039591" by
        // dropping the letters. This too relies on the table being northern.
        const QStringList f = t.split(' ');
        in << f[0] + "n " + f[1].mid(1) + ' ' + f[2].mid(1);
    }
    const QStringList geo = GeoConvert({"-g", "-p", "6"}, in);
    ASSERT_EQ(geo.size(), int(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(texts[int(i)].toStdString());
        const QStringList g = geo[int(i)].split(' ');
        float lon = 0, lat = 0;
        ASSERT_TRUE(GridTextToLatLon(texts[int(i)], lon, lat));
        // GeoConvert answers latitude first. Our reading is expected 0.00001 degree north and west
        // of it, as in the ReadingBack test.
        EXPECT_NEAR(lat, g[0].toDouble() + 0.00001, 0.00002);
        EXPECT_NEAR(lon, g[1].toDouble() - 0.00001, 0.00002);
    }
}

}  // namespace
