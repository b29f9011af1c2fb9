// The engine's tile readers against grids that gdalwarp resamples from the same
// GDAL-written tiles.
#include "engine/tests/warp.h"
#include "engine/tiles.h"
#include "terrain/tests/tilefixtures.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

constexpr int16_t kUntouched = -12345;

bool HaveTools() { return fixtures::HaveGdal() && testsupport::haveTool("gdalwarp"); }

int g_calls = 0;
int g_stopAfter = -1;
int32_t CountingProgress(int32_t)
{
    ++g_calls;
    return g_stopAfter >= 0 && g_calls >= g_stopAfter ? 0 : 1;
}
struct ProgressGuard {
    ProgressGuard(int stopAfter)
    {
        g_calls = 0;
        g_stopAfter = stopAfter;
        setcallback(&CountingProgress);
    }
    ~ProgressGuard() { setcallback(nullptr); }
};

// Compares every grid cell (x, y from the south) with the oracle (rows from the
// north): covered cells (covered 1) agree within 1 m, the others (0) keep
// kUntouched; cells on a tile edge (-1) are not checked. Answers the number of
// covered cells compared.
int ExpectAgrees(const std::vector<int16_t>& grid, const std::vector<float>& oracle, int nx, int ny,
                 const std::function<int(int, int)>& covered, const QString& what)
{
    int count = 0, faults = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const int16_t got = grid[size_t(y) * nx + x];
            const int cov = covered(x, y);
            if (cov < 0)
                continue;
            if (cov == 0) {
                if (got != kUntouched && ++faults < 5)
                    ADD_FAILURE() << what.toStdString() << ": cell outside the file changed at " << x << "," << y;
                continue;
            }
            const float want = oracle[size_t(ny - 1 - y) * nx + x];
            if (want == warp::kNoData)
                continue;
            ++count;
            if (std::abs(got - want) > 1.0 && ++faults < 5)
                ADD_FAILURE() << what.toStdString() << ": cell " << x << "," << y << " is " << got << ", GDAL " << want;
        }
    return count;
}

// 1 inside [0, 1], 0 outside, -1 within rounding of an edge.
int Inside(double v)
{
    if (std::abs(v) < 1e-6 || std::abs(v - 1) < 1e-6)
        return -1;
    return v > 0 && v < 1 ? 1 : 0;
}

struct DtedCase {
    const char* what;
    int lat0;
    int columns;   // longitude lines GDAL writes for the zone
    int rows;      // posts per line (121, 1201, 3601)
};

class EngineTiles : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::scratchDir(); }
    QString dir;
};

TEST_F(EngineTiles, DtedCellsOfEveryLevelAndZoneAgreeWithGdal)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    const DtedCase cases[] = {
        {"level 0", 45, 121, 121},
        {"level 1", 45, 1201, 1201},
        {"level 2", 45, 3601, 3601},
        {"S50 level 1, 1201 columns", -50, 1201, 1201},
        {"N80 level 1, 201 columns", 80, 201, 1201},
    };
    for (const DtedCase& c : cases) {
        const QString folder = dir + "/" + QString::number(c.lat0) + "_" + QString::number(c.rows);
        QDir().mkpath(folder);
        ASSERT_TRUE(fixtures::WriteEhdrPosts(folder + "/src", c.columns, c.rows, -74, c.lat0 + 1)) << c.what;
        const QString tile = folder + "/cell.dt1";
        ASSERT_TRUE(fixtures::Translate(folder + "/src.bil", tile, "DTED")) << c.what;

        // Grid steps of half the file's post spacing; one window on the cell's
        // south-west corner (at grid column 3, row 2), one on its north-east corner.
        const int nx = 30, ny = 24;
        const double f = DtedLevel1Rate(c.lat0);
        const int perDegX = 2 * (c.columns - 1), perDegY = 2 * (c.rows - 1);
        const float cs = float(f / perDegX), rs = float(1200.0 / perDegY);
        const double dlon = double(cs) / f, dlat = double(rs) / 1200;
        const QByteArray path = QFile::encodeName(tile);
        std::vector<int16_t> grid;
        int x0 = 0, y0 = 0;
        for (const auto& [wx, wy] : {std::pair{3, 2}, std::pair{nx - 4 - perDegX, ny - 3 - perDegY}}) {
            x0 = wx;
            y0 = wy;
            grid.assign(size_t(nx) * ny, kUntouched);
            ProgressGuard progress(-1);
            EXPECT_GT(getdted(grid.data(), nx, ny, path.constData(), 0, x0, y0, cs, rs), 0) << c.what;
            EXPECT_GT(g_calls, 20) << c.what << ": one progress call per covered column";
            const auto oracle =
                warp::Bilinear(tile, -74 + (0 - x0) * dlon, c.lat0 + (ny - 1 - y0) * dlat, dlon, dlat, nx, ny, folder);
            ASSERT_FALSE(oracle.empty()) << c.what;
            const auto covered = [&](int x, int y) {
                const int a = Inside((x - x0) * dlon), b = Inside((y - y0) * dlat);
                return a == 0 || b == 0 ? 0 : (a < 0 || b < 0 ? -1 : 1);
            };
            EXPECT_GT(ExpectAgrees(grid, oracle, nx, ny, covered, c.what), 300) << c.what;
        }

        // The variant of eight-character names reads alike.
        std::vector<int16_t> again(size_t(nx) * ny, kUntouched);
        getdted(again.data(), nx, ny, path.constData(), -1, x0, y0, cs, rs);
        EXPECT_EQ(again, grid) << c.what;
    }
}

TEST_F(EngineTiles, Gtopo30TileAgreesWithGdalAndChangesOnlyCoveredCells)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    // W100N40 as GDAL writes it from a band of varied rows (EHdr Int16, bytes swapped
    // into the big-endian ".dem" order), read back by GDAL through a "BYTEORDER M" header.
    const int cols = 4800, rows = 6000, r0 = 2990, band = 20;
    const QString src = dir + "/src";
    {
        QByteArray raw(qsizetype(cols) * rows * 2, '\0');
        for (int y = r0; y < r0 + band; ++y)
            for (int x = 0; x < cols; ++x) {
                const int16_t v = (x == 5 && y == r0 + 5) ? int16_t(-9999) : fixtures::Pattern(x, y);
                qToLittleEndian<int16_t>(v, raw.data() + 2 * (qsizetype(y) * cols + x));
            }
        ASSERT_TRUE(testsupport::writeBytes(src + ".bil", raw));
    }
    const QString hdr = QStringLiteral("NROWS %1\nNCOLS %2\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\nBYTEORDER %3\n"
                                       "LAYOUT BIL\nULXMAP %4\nULYMAP %5\nXDIM %6\nYDIM %6\n");
    const auto header = [&](const char* order) {
        return hdr.arg(rows).arg(cols).arg(order).arg(-100 + 0.5 / 120, 0, 'g', 17).arg(40 - 0.5 / 120, 0, 'g', 17)
            .arg(1.0 / 120, 0, 'g', 17).toLatin1();
    };
    ASSERT_TRUE(testsupport::writeBytes(src + ".hdr", header("I")));
    int code = -1;
    testsupport::runProgram("gdal_translate", {"-q", "-of", "EHdr", "-ot", "Int16", src + ".bil", dir + "/gdal.bil"}, &code);
    ASSERT_EQ(code, 0);
    testsupport::runProgram("dd", {"if=" + dir + "/gdal.bil", "of=" + dir + "/W100N40.dem", "conv=swab", "status=none"}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(testsupport::writeBytes(dir + "/W100N40.hdr", header("M")));
    const QString dem = dir + "/W100N40.dem";
    ASSERT_EQ(QFileInfo(dem).size(), 57600000);

    // Tile's west edge at grid column 3; the map's north edge 2992 posts south of the
    // tile's, so y is negative. Half a post per column and per row.
    const int nx = 24, ny = 20;
    const double x = 3, y = -5984, cs = 0.5, rs = 0.5;
    std::vector<int16_t> grid(size_t(nx) * ny, kUntouched);
    const QByteArray path = QFile::encodeName(dem);
    {
        ProgressGuard progress(-1);
        EXPECT_GT(gettopo30(grid.data(), nx, ny, path.constData(), x, y, cs, rs, 0), 0);
        EXPECT_EQ(g_calls, ny);
    }
    const double dlon = cs / 120, dlat = rs / 120;
    const auto oracle = warp::Bilinear(dir + "/W100N40.dem", -100 - x * dlon, 40 + y * dlat, dlon, dlat, nx, ny, dir,
                                       {"-srcnodata", "-9999"});
    ASSERT_FALSE(oracle.empty());
    // The sea post leaves the cells around it alone: GDAL answers no data there.
    // Cells that interpolate the sea post (column 5, row 2995) are left alone here,
    // while GDAL weighs the other posts up: they are checked apart below.
    const auto usesSea = [&](int cx, int cy) {
        const double c = (cx - x) * cs - 0.5, r = (ny - 1 - cy - y) * rs - 0.5;
        return std::floor(c) <= 5 && std::floor(c) >= 4 && std::floor(r) <= r0 + 5 && std::floor(r) >= r0 + 4;
    };
    const auto covered = [&](int cx, int cy) { return cx < x ? 0 : usesSea(cx, cy) ? -1 : 1; };
    EXPECT_GT(ExpectAgrees(grid, oracle, nx, ny, covered, "W100N40"), 150);
    bool seaCellUntouched = false;
    for (int cx = 0; cx < nx; ++cx)
        for (int cy = 0; cy < ny; ++cy)
            if (usesSea(cx, cy)) {
                EXPECT_EQ(grid[size_t(cy) * nx + cx], kUntouched) << cx << "," << cy;
                seaCellUntouched = true;
            }
    EXPECT_TRUE(seaCellUntouched);

    // A stop after three rows leaves the rest alone; a short file changes nothing.
    std::vector<int16_t> stopped(size_t(nx) * ny, kUntouched);
    {
        ProgressGuard progress(3);
        gettopo30(stopped.data(), nx, ny, path.constData(), x, y, cs, rs, 0);
    }
    for (int i = 0; i < ny; ++i) {
        const int16_t v = stopped[size_t(ny - 1 - i) * nx + 10];
        if (i < 2)  // rows 0 and 1 ran, the third call stopped
            EXPECT_NE(v, kUntouched) << "row " << i;
        else
            EXPECT_EQ(v, kUntouched) << "row " << i;
    }
    QFile::resize(dem, 57600000 - 2);
    std::vector<int16_t> none(size_t(nx) * ny, kUntouched);
    EXPECT_EQ(gettopo30(none.data(), nx, ny, path.constData(), x, y, cs, rs, 0), -1);
    EXPECT_EQ(none, std::vector<int16_t>(size_t(nx) * ny, kUntouched));
}

TEST_F(EngineTiles, DtedHeadersThatDisagreeWithTheFileAreRejected)
{
    if (!HaveTools())
        GTEST_SKIP() << "GDAL tools not installed";
    ASSERT_TRUE(fixtures::WriteEhdrPosts(dir + "/src", 121, 121, -74, 46));
    ASSERT_TRUE(fixtures::Translate(dir + "/src.bil", dir + "/ok.dt0", "DTED"));
    const QByteArray good = testsupport::readBytes(dir + "/ok.dt0");
    const int nx = 12, ny = 12;
    struct Bad {
        const char* what;
        QByteArray bytes;
    };
    QByteArray manyLines = good, truncated = good.left(good.size() - 3), notUhl = good, zeroInterval = good;
    manyLines.replace(47, 4, "9999");
    notUhl[0] = 'X';
    zeroInterval.replace(20, 4, "0000");
    const Bad bad[] = {{"line count beyond the file", manyLines},
                       {"truncated", truncated},
                       {"no user header label", notUhl},
                       {"zero interval", zeroInterval}};
    for (const Bad& b : bad) {
        ASSERT_TRUE(testsupport::writeBytes(dir + "/bad.dt0", b.bytes));
        std::vector<int16_t> grid(size_t(nx) * ny, kUntouched);
        const QByteArray path = QFile::encodeName(dir + "/bad.dt0");
        EXPECT_EQ(getdted(grid.data(), nx, ny, path.constData(), 0, 0, 0, 100, 100), -1) << b.what;
        EXPECT_EQ(grid, std::vector<int16_t>(size_t(nx) * ny, kUntouched)) << b.what;
    }

    // A stop after three columns leaves the later columns alone.
    std::vector<int16_t> grid(size_t(nx) * ny, kUntouched);
    ProgressGuard progress(3);
    const QByteArray path = QFile::encodeName(dir + "/ok.dt0");
    getdted(grid.data(), nx, ny, path.constData(), 0, 0, 0, 100, 100);
    EXPECT_NE(grid[5 * nx + 1], kUntouched);
    EXPECT_EQ(grid[5 * nx + 2], kUntouched);
}

TEST(EngineTileExports, ListedByTheLibrary)
{
    if (!testsupport::haveTool("nm"))
        GTEST_SKIP() << "nm not installed";
    const QByteArray out = testsupport::runProgram("nm", {"-D", "--defined-only", OVX_PROGRAM_DIR "/libovxeng32.so"});
    EXPECT_TRUE(out.contains(" T gettopo30\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(" T getdted\n"));
    EXPECT_TRUE(out.contains(" T getdtedat\n"));
}

}  // namespace
