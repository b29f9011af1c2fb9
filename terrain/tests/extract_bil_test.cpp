// BIL grids and TW tiles: header rules, the bits from NBITS or the length, scale and
// voids, short files, the file search, and grids of three types against gdalwarp.
#include "engine/tests/warp.h"
#include "extract_support.h"
#include "terrain/extract.h"
#include "terrain/filelist.h"
#include "tilefixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <functional>

namespace {

using extract_test::MakeMap;
using testsupport::scratchDir;

// Writes a file, making its folder.
bool writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    return testsupport::writeBytes(path, data);
}

constexpr int16_t kFill = -7;

// A 16-bit little-endian grid of cols x rows cells, rows from the north.
QByteArray Grid16(int cols, int rows, const std::function<int16_t(int, int)>& value)
{
    QByteArray raw(qsizetype(cols) * rows * 2, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            qToLittleEndian<int16_t>(value(x, y), raw.data() + 2 * (qsizetype(y) * cols + x));
    return raw;
}

class BilExtraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchDir();
        RunLevel = 0;
        OperationHooks.ProcessEvents = [] {};
    }
    void TearDown() override
    {
        OperationHooks.ProcessEvents = nullptr;
        RunLevel = 0;
    }
    // Runs the reader on one grid inside a long operation, on a fresh map.
    int16_t ReadCentre(const QString& bil)
    {
        MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
        BeginOperation(17);
        ReadBilFile(bil);
        EndOperation();
        return ElevationGrid(ElevationGrid.nx() / 2, 10);
    }
    QString dir;
};

TEST_F(BilExtraction, HeaderLinesDecideWhetherAndHowTheGridIsRead)
{
    // 3 x 3 cells of 100 over 45..46 N, 74..73 W (cell centres on the edges).
    const QByteArray cells = Grid16(3, 3, [](int, int) { return int16_t(100); });
    const QByteArray geo = "ULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\n";
    struct Case {
        const char* what;
        QByteArray header;
        int16_t centre;
    } cases[] = {
        {"little-endian", "NROWS 3\nNCOLS 3\nNBITS 16\nBYTEORDER I\n" + geo, 100},
        {"LSBFIRST", "NROWS 3\nNCOLS 3\nNBITS 16\nbyteorder lsbfirst\n" + geo, 100},
        {"no byte order, CR LF lines", "NROWS 3\r\nNCOLS 3\r\nNBITS 16\r\n" + QByteArray(geo).replace("\n", "\r\n"), 100},
        {"big-endian", "NROWS 3\nNCOLS 3\nNBITS 16\nBYTEORDER M\n" + geo, kFill},
        {"two bands", "NROWS 3\nNCOLS 3\nNBITS 16\nNBANDS 2\n" + geo, kFill},
        {"band-interleaved by pixel", "NROWS 3\nNCOLS 3\nNBITS 16\nLAYOUT BIP\n" + geo, kFill},
        {"TAB after the key", "NROWS\t3\nNCOLS 3\nNBITS 16\n" + geo, kFill},
        {"blanks after the key", "nrows   3\nNCOLS 3\nNBITS 16\n" + geo, 100},
        {"12 bits", "NROWS 3\nNCOLS 3\nNBITS 12\n" + geo, kFill},
        {"last line without LF", "NCOLS 3\nNBITS 16\n" + geo + "NROWS 3", kFill},
        {"VSCALE 10", "NROWS 3\nNCOLS 3\nNBITS 16\nVSCALE 10\n" + geo, 10},
        {"CELLSIZE without NBITS: bits from the length (3 x 3 x 16)", "NROWS 3\nNCOLS 3\nCELLSIZE 0.5\nXLLCENTER -74\nYLLCENTER 45\n", 100},
    };
    for (const Case& c : cases) {
        const QString folder = dir + "/" + QString::number(&c - cases);
        QDir().mkpath(folder);
        ASSERT_TRUE(writeBytes(folder + "/g.bil", cells));
        ASSERT_TRUE(writeBytes(folder + "/g.hdr", c.header));
        EXPECT_EQ(ReadCentre(folder + "/g.bil"), c.centre) << c.what;
    }
}

TEST_F(BilExtraction, VoidsShortFilesAndTheWorldFile)
{
    // 16-bit: a -9999 cell leaves the cells around it; 8-bit values are never void.
    const QByteArray geo = "ULXMAP -74\nULYMAP 46\nXDIM 0.01\nYDIM 0.01\n";
    ASSERT_TRUE(writeBytes(dir + "/v.bil", Grid16(101, 101, [](int x, int y) { return x == 50 && y == 50 ? int16_t(-9999) : int16_t(200); })));
    ASSERT_TRUE(writeBytes(dir + "/v.hdr", "NROWS 101\nNCOLS 101\nNBITS 16\n" + geo));
    MakeMap(45.45, 45.55, -73.56, -73.44, 41, kFill);
    BeginOperation(17);
    ReadBilFile(dir + "/v.bil");
    EndOperation();
    int kept = 0, read = 0;
    for (int y = 0; y < ElevationGrid.ny(); ++y)
        for (int x = 0; x < ElevationGrid.nx(); ++x)
            (ElevationGrid(x, y) == kFill ? kept : read) += ElevationGrid(x, y) == kFill || ElevationGrid(x, y) == 200;
    EXPECT_GT(kept, 0);
    EXPECT_EQ(kept + read, ElevationGrid.nx() * ElevationGrid.ny());

    QByteArray bytes(101 * 101, char(0));
    ASSERT_TRUE(writeBytes(dir + "/b.bil", bytes));
    ASSERT_TRUE(writeBytes(dir + "/b.hdr", "NROWS 101\nNCOLS 101\nNBITS 8\n" + geo));
    MakeMap(45.45, 45.55, -73.56, -73.44, 41, kFill);
    BeginOperation(17);
    ReadBilFile(dir + "/b.bil");
    EndOperation();
    for (int y = 0; y < ElevationGrid.ny(); ++y)
        for (int x = 0; x < ElevationGrid.nx(); ++x)
            ASSERT_EQ(ElevationGrid(x, y), 0) << x << "," << y;

    // A file holding only the northern half of its rows is damaged: nothing is
    // taken from it and the answer names it.
    ASSERT_TRUE(writeBytes(dir + "/s.bil", Grid16(101, 101, [](int, int) { return int16_t(300); }).left(101 * 50 * 2)));
    ASSERT_TRUE(writeBytes(dir + "/s.hdr", "NROWS 101\nNCOLS 101\nNBITS 16\n" + geo));
    MakeMap(45.30, 45.70, -73.75, -73.25, 41, kFill);
    BeginOperation(17);
    const QString shortAnswer = ReadBilFile(dir + "/s.bil");
    EndOperation();
    EXPECT_TRUE(shortAnswer.startsWith(dir + "/s.bil")) << shortAnswer.toStdString();
    EXPECT_EQ(ElevationGrid(20, 0), kFill);
    EXPECT_EQ(ElevationGrid(20, 40), kFill);

    // The world file places the grid when CELLSIZE does not; its blanks are dropped.
    ASSERT_TRUE(writeBytes(dir + "/w.bil", Grid16(3, 3, [](int, int) { return int16_t(400); })));
    ASSERT_TRUE(writeBytes(dir + "/w.hdr", "NROWS 3\nNCOLS 3\nNBITS 16\nULXMAP 10\nULYMAP 10\nXDIM 1\nYDIM 1\n"));
    ASSERT_TRUE(writeBytes(dir + "/w.blw", " 0.5\n0\n0\n -0.5 \n-74\n46\n"));
    EXPECT_EQ(ReadCentre(dir + "/w.bil"), 400);
}

TEST_F(BilExtraction, CellsizeGridOf1201CellsTakesItsBitsFromItsLengthElseFromNbits)
{
    // Placed by CELLSIZE, a file that is exactly a whole grid of 8, 16 or 32 bits
    // has that depth whatever NBITS says. Otherwise NBITS decides where the header
    // gives it; without it the bits are 8 x the whole bytes per cell the length
    // gives, bytes after the last cell counting for nothing. A file too short for
    // its grid at the header's bits is passed over, its reason in the extraction's
    // message: a 16-bit grid cut short is never read as 8-bit heights. A file that
    // holds a whole grid deeper than NBITS, where NBITS's grid would leave more
    // than a row over, is read at that depth, and that is told.
    const auto height = [](int x, int y) { return int16_t(1000 + y + (x % 2)); };
    const QByteArray grid = Grid16(1201, 1201, height);
    ASSERT_EQ(grid.size(), 2884802);
    QByteArray floats(qsizetype(1201) * 1201 * 4, Qt::Uninitialized);
    for (int y = 0; y < 1201; ++y)
        for (int x = 0; x < 1201; ++x)
            qToLittleEndian<float>(float(height(x, y)), floats.data() + 4 * (qsizetype(y) * 1201 + x));
    const QByteArray place = "NCOLS 1201\nNROWS 1201\nCELLSIZE 0.000833333\nXLLCENTER -74\nYLLCENTER 45\n";
    const struct {
        const char* what;
        QByteArray header, bil;
        bool read;
        bool told = false;
    } cases[] = {
        {"NBITS 16, exact length", place + "NBITS 16\n", grid, true},
        {"NBITS 8 over 16-bit cells", place + "NBITS 8\n", grid, true},
        {"NBITS 32 over 16-bit cells", place + "NBITS 32\n", grid, true},
        {"NBITS 16 over float cells", place + "NBITS 16\n", floats, true},
        {"no NBITS over float cells", place, floats, true},
        {"no NBITS, 7 trailing bytes", place, grid + QByteArray(7, '\x55'), true},
        {"NBITS 16 first, one trailing byte", "NBITS 16\n" + place, grid + QByteArray(1, '\0'), true},
        {"NBITS 16, cut to half", place + "NBITS 16\n", grid.left(grid.size() / 2 + 1), false},
        {"NBITS 32 over 16-bit cells and a trailing byte", place + "NBITS 32\n", grid + QByteArray(1, '\0'),
         false},
        {"NBITS 8 over 16-bit cells and 512 trailing bytes", place + "NBITS 8\n", grid + QByteArray(512, '\0'), true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir + "/" + QString::number(&c - cases);
        ASSERT_TRUE(writeBytes(folder + "/c.bil", c.bil));
        ASSERT_TRUE(writeBytes(folder + "/c.hdr", c.header));
        // The north centre is 45 + 1200 x 0.000833333 (about 46.0): row 0 lies there.
        MakeMap(45.99, 45.9996, -73.51, -73.49, 11, kFill);
        ClearPrompts();
        RunLevel = 0;
        EXPECT_TRUE(ExtractTW(folder, false));
        if (!c.read) {
            ASSERT_EQ(AskedPrompts().size(), 1);
            const QString text = AskedPrompts()[0].text;
            EXPECT_TRUE(text.contains(folder + "/c.bil")) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::number(c.bil.size()))) << "the file's length: " << text.toStdString();
            for (int x = 0; x <= ElevationGrid.UpperX(); ++x)
                ASSERT_EQ(ElevationGrid(x, 0), kFill) << "nothing taken";
            continue;
        }
        if (c.told) {
            ASSERT_EQ(AskedPrompts().size(), 1);
            const QString text = AskedPrompts()[0].text;
            EXPECT_TRUE(text.contains(folder + "/c.bil")) << text.toStdString();
            EXPECT_TRUE(text.contains("NBITS 8") && text.contains("16")) << text.toStdString();
        } else {
            EXPECT_TRUE(AskedPrompts().isEmpty());
        }
        const double north = 45 + 1200 * 0.000833333;
        for (int y : {0, ElevationGrid.UpperY() / 2, ElevationGrid.UpperY()}) {
            const double lat = MapCorners.lat3 + (MapCorners.lat1 - MapCorners.lat3) * y / ElevationGrid.UpperY();
            for (int x = 0; x <= ElevationGrid.UpperX(); ++x)
                ASSERT_NEAR(ElevationGrid(x, y), 1000.5 + (north - lat) / 0.000833333, 1.0) << x << "," << y;
        }
    }
}

TEST_F(BilExtraction, GridsPassedOverSayWhyOnce)
{
    // 3 x 3 cells of 100 over 45..46 N, 74..73 W; each folder holds one grid that
    // cannot be read, and the extraction names each once, with its reason.
    const QByteArray cells = Grid16(3, 3, [](int, int) { return int16_t(100); });
    const QByteArray geo = "NROWS 3\nNCOLS 3\nULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\n";
    const struct {
        const char* what;
        const char* header;   // none: no header file
        const char* reason;
    } cases[] = {
        {"no header", nullptr, ".hdr"},
        {"big-endian", "NROWS 3\nNCOLS 3\nNBITS 16\nBYTEORDER M\nXDIM 0.5\n", "BYTEORDER M"},
        {"two bands", "NROWS 3\nNCOLS 3\nNBITS 16\nNBANDS 2\n", "NBANDS 2"},
        {"12 bits", "NBITS 12\n", "NBITS 12"},
        {"no NBITS, not placed by CELLSIZE", "", "NBITS 0"},
        {"no cell size", "NROWS 3\nNCOLS 3\nNBITS 16\n", "XDIM"},
        {"one row", "NROWS 1\nNCOLS 9\nNBITS 16\nULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\n", "NROWS 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir + "/s" + QString::number(&c - cases);
        ASSERT_TRUE(writeBytes(folder + "/g.bil", cells));
        if (c.header)
            ASSERT_TRUE(writeBytes(folder + "/g.hdr",
                                   QByteArray(c.header).startsWith("NROWS") ? QByteArray(c.header) : geo + c.header));
        MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
        ClearPrompts();
        RunLevel = 0;
        EXPECT_TRUE(ExtractTW(folder, false));
        ASSERT_EQ(AskedPrompts().size(), 1);
        const QString text = AskedPrompts()[0].text;
        EXPECT_EQ(text.count(folder + "/g.bil"), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_EQ(ElevationGrid(ElevationGrid.nx() / 2, 10), kFill);
    }

    // A grid off the map is not passed over for a fault: nothing to say.
    ASSERT_TRUE(writeBytes(dir + "/off/g.bil", cells));
    ASSERT_TRUE(writeBytes(dir + "/off/g.hdr", "NROWS 3\nNCOLS 3\nNBITS 16\nULXMAP 10\nULYMAP 10\nXDIM 0.5\nYDIM 0.5\n"));
    ClearPrompts();
    RunLevel = 0;
    EXPECT_TRUE(ExtractTW(dir + "/off", false));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(BilExtraction, GridsOfThreeTypesAgreeWithGdal)
{
    if (!fixtures::HaveGdal() || !testsupport::haveTool("gdalwarp"))
        GTEST_SKIP() << "GDAL tools not installed";
    const auto bytePattern = [](int x, int y) { return int16_t((x * 7 + y * 13 + (x * y) % 37) % 256); };
    struct Case {
        const char* type;
        std::function<int16_t(int, int)> value;
    } cases[] = {{"Int16", fixtures::Pattern}, {"Float32", fixtures::Pattern}, {"Byte", bytePattern}};
    for (const Case& c : cases) {
        const QString folder = dir + "/" + c.type;
        QDir().mkpath(folder);
        ASSERT_TRUE(fixtures::WriteEhdrPosts(folder + "/src", 121, 121, -74, 46, c.value));
        int code = -1;
        testsupport::runProgram("gdal_translate", {"-q", "-of", "EHdr", "-ot", c.type, folder + "/src.bil", folder + "/grid.bil"}, &code);
        ASSERT_EQ(code, 0) << c.type;
        QFile::remove(folder + "/src.bil");
        QFile::remove(folder + "/src.hdr");
        MakeMap(45.40, 45.45, -73.66, -73.60, 41, kFill);
        ASSERT_TRUE(ExtractTW(folder, false)) << c.type;
        const MapCornersType& m = MapCorners;
        const int nx = ElevationGrid.nx(), ny = ElevationGrid.ny();
        const double dlon = (double(m.lon3) - m.lon1) / (nx - 1), dlat = (double(m.lat1) - m.lat3) / (ny - 1);
        const auto oracle = warp::Bilinear(folder + "/grid.bil", m.lon1, m.lat3 + (ny - 1) * dlat, dlon, dlat, nx, ny, folder);
        ASSERT_FALSE(oracle.empty());
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ASSERT_NEAR(ElevationGrid(x, y), oracle[size_t(ny - 1 - y) * nx + x], 1.0) << c.type << " " << x << "," << y;
    }
}

TEST_F(BilExtraction, FilesSoughtInTheTreeAndTwTilesByName)
{
    const QByteArray cells = Grid16(3, 3, [](int, int) { return int16_t(500); });
    const QByteArray header = "NROWS 3\nNCOLS 3\nNBITS 16\nULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\n";
    // Upper-case extension: not a ".bil" file; a folder whose name holds a dot: found.
    ASSERT_TRUE(writeBytes(dir + "/a/TILE.BIL", cells));
    ASSERT_TRUE(writeBytes(dir + "/a/TILE.hdr", header));
    MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
    ASSERT_TRUE(ExtractTW(dir + "/a", false));
    EXPECT_EQ(ElevationGrid(5, 10), kFill);
    QDir().mkpath(dir + "/b/v1.2");
    ASSERT_TRUE(writeBytes(dir + "/b/v1.2/grid.bil", cells));
    ASSERT_TRUE(writeBytes(dir + "/b/v1.2/grid.hdr", header));
    ASSERT_TRUE(ExtractTW(dir + "/b", false));
    EXPECT_EQ(ElevationGrid(5, 10), 500);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));

    // A grid outside the map: not read and not shown on the status line.
    QString shown;
    ASSERT_TRUE(writeBytes(dir + "/c/far.bil", cells));
    ASSERT_TRUE(writeBytes(dir + "/c/far.hdr", QByteArray(header).replace("ULYMAP 46", "ULYMAP 10")));
    MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
    int shownFar = 0;
    OperationHooks.ProcessEvents = [&] { shownFar += StatusText.contains("far.bil"); };
    ASSERT_TRUE(ExtractTW(dir + "/c", false));
    EXPECT_EQ(shownFar, 0);
    EXPECT_EQ(ElevationGrid(5, 10), kFill);
    OperationHooks.ProcessEvents = [] {};

    // TW tiles: four names tried in order under the degree folders.
    EXPECT_EQ(TwTileCandidates(901, -1473),
              (QStringList{"N45/W073/TWE19N45X05W073X65.bil", "N45/W073/TWC19N45X05W073X65.bil",
                           "N45/W073/TWE13N45X05W073X65.bil", "N45/W073/TWC13N45X05W073X65.bil"}));
    EXPECT_EQ(TwTileCandidates(909, -1471)[3], "N45/W073/TWC13N45X45W073X55.bil");
    EXPECT_EQ(TwTileCandidates(-1, 0)[0], "S00/E000/TWE19S00X05E000X00.bil");
    // Only the last kind of one tile exists, in other letter case: it is read.
    ASSERT_TRUE(writeBytes(dir + "/tw/n45/w073/twc13n45x45w073x55.bil", cells));
    ASSERT_TRUE(writeBytes(dir + "/tw/n45/w073/twc13n45x45w073x55.hdr", header));
    MakeMap(45.46, 45.48, -73.54, -73.51, 11, kFill);
    ASSERT_TRUE(ExtractTW(dir + "/tw", true));
    EXPECT_EQ(ElevationGrid(5, 5), 500);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
}

TEST_F(BilExtraction, HostileHeadersAreRefusedWithTheirMessage)
{
    // 3 x 3 cells of 16 bits (18 bytes) under headers that lie about the grid.
    const QByteArray cells = Grid16(3, 3, [](int, int) { return int16_t(100); });
    const QByteArray geo = "ULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\nNBITS 16\n";
    const QByteArray cellsize = "NBITS 16\nCELLSIZE 0.5\nXLLCENTER -74\nYLLCENTER 45\n";
    struct Case {
        const char* what;
        QByteArray header;
        const char* message;   // what the answer says after the file name
    } cases[] = {
        {"64-bit wrap of the product", "NROWS 3\nNCOLS 4611686018427387904\n" + cellsize, "обіцяє"},
        {"64-bit wrap, world grid", "NROWS 4\nNCOLS 4611686018427387904\n" + geo, "обіцяє"},
        {"beyond 64 bits", "NROWS 3\nNCOLS 1e300\n" + geo, "обіцяє"},
        {"at the 64-bit limit", "NROWS 9223372036854775807\nNCOLS 9223372036854775807\n" + geo, "обіцяє"},
        {"at the 32-bit limit", "NROWS 2147483647\nNCOLS 2147483647\n" + cellsize, "обіцяє"},
        {"32-bit wrap to a small product", "NROWS 65536\nNCOLS 65536\n" + geo, "обіцяє"},
        {"zero rows", "NROWS 0\nNCOLS 3\n" + geo, "неприпустимий"},
        {"no size at all", geo, "неприпустимий"},
        {"negative columns", "NROWS 3\nNCOLS -3\n" + geo, "неприпустимий"},
        {"negative wrap", "NROWS -4611686018427387904\nNCOLS -4\n" + cellsize, "неприпустимий"},
        {"one row more than the file holds", "NROWS 4\nNCOLS 3\n" + geo, "обіцяє"},
        {"32 bits in a 16-bit file", "NROWS 3\nNCOLS 3\nULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\nNBITS 32\n", "обіцяє"},
        {"NBITS beyond the integer range", "NROWS 3\nNCOLS 3\nNBITS 1e40\nULXMAP -74\nULYMAP 46\nXDIM 0.5\nYDIM 0.5\n", "NBITS 1e+40"},
        {"a cell of 1e-300 degrees", "NROWS 3\nNCOLS 3\nNBITS 16\nULXMAP -74\nULYMAP 46\nXDIM 1e-300\nYDIM 1e-300\n", nullptr},
        {"VSCALE near zero", "NROWS 3\nNCOLS 3\nVSCALE 1e-320\n" + geo, nullptr},
    };
    for (const Case& c : cases) {
        const QString folder = dir + "/h" + QString::number(&c - cases);
        QDir().mkpath(folder);
        ASSERT_TRUE(writeBytes(folder + "/g.bil", cells));
        ASSERT_TRUE(writeBytes(folder + "/g.hdr", c.header));
        MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
        BeginOperation(17);
        const QString answer = ReadBilFile(folder + "/g.bil");
        EndOperation();
        if (c.message) {
            EXPECT_TRUE(answer.startsWith(folder + "/g.bil") && answer.contains(QString::fromUtf8(c.message)))
                << c.what << ": " << answer.toStdString();
            EXPECT_EQ(ElevationGrid(ElevationGrid.nx() / 2, 10), kFill) << c.what;
        } else {
            EXPECT_TRUE(answer.isEmpty()) << c.what << ": " << answer.toStdString();
        }
    }

    // Through the folder search the refused grid is named once in a message.
    ClearPrompts();
    MakeMap(45.40, 45.60, -73.65, -73.35, 21, kFill);
    ASSERT_TRUE(writeBytes(dir + "/one/g.bil", cells));
    ASSERT_TRUE(writeBytes(dir + "/one/g.hdr", "NROWS 3\nNCOLS 4611686018427387904\n" + cellsize));
    RunLevel = 0;
    ExtractTW(dir + "/one", false);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.contains(dir + "/one/g.bil"));
}

TEST(FileList, FilesOfAFolderBeforeItsSubfoldersSorted)
{
    const QString d = scratchDir();
    for (const char* f : {"b.bil", "a.hdr", "sub/z.bil", "sub/deeper/c.bil", "x.tiff", "noext", "a2/m.bil"})
        ASSERT_TRUE(writeBytes(d + "/" + f, "1"));
    RunLevel = 17;
    QStringList list;
    ListFilesRecursive(d, list);
    RunLevel = 0;
    EXPECT_EQ(list, (QStringList{"", d + "/a.hdr", d + "/b.bil", d + "/a2/m.bil", d + "/sub/z.bil", d + "/sub/deeper/c.bil"}));
    ListFilesRecursive(d, list);   // RunLevel 0: stops at once
    EXPECT_EQ(list, QStringList{""});
}

}  // namespace
