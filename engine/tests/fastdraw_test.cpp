// The map drawing export, read back with python's struct module as the oracle
// for the BMP header and pixels.
#include "engine/fastdraw.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Prints "magic width height bits" and then "r g b" of each (x, y from the top).
const char* kBmpReader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
w, h = struct.unpack_from('<ii', data, 18)
bits, = struct.unpack_from('<H', data, 28)
off, = struct.unpack_from('<I', data, 10)
print(data[:2].decode(), w, h, bits)
stride = (w * 3 + 3) // 4 * 4
for xy in sys.argv[2:]:
    x, y = map(int, xy.split(','))
    row = h - 1 - y if h > 0 else y
    b, g, r = struct.unpack_from('<BBB', data, off + row * stride + 3 * x)
    print(r, g, b)
)PY";

QStringList ReadBmp(const QString& path, const QStringList& points)
{
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(kBmpReader), path};
    args += points;
    int code = -1;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"), args, &code);
    EXPECT_EQ(code, 0);
    return QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
}

struct Palette {
    std::array<std::int16_t, 11> t{};
    std::array<std::int16_t, 12> r{}, g{}, b{};
    Palette()
    {
        for (int i = 0; i < 11; ++i)
            t[i] = std::int16_t(100 * i);
        for (int i = 0; i < 12; ++i) {   // distinct colours: r = 10 i, g = 200 - 10 i, b = 7 i
            r[i] = std::int16_t(10 * i);
            g[i] = std::int16_t(200 - 10 * i);
            b[i] = std::int16_t(7 * i);
        }
    }
    QString Colour(int i) const { return QStringLiteral("%1 %2 %3").arg(r[i]).arg(g[i]).arg(b[i]); }
};

EngineMapRecord ExactRecord()
{
    EngineMapRecord rec;
    rec.Mapmode = 5;
    rec.bri = 60;   // brightness factor 1
    rec.con = 50;
    rec.size = 10;
    return rec;
}

std::int32_t g_stopAfter = -1;
std::int32_t g_lastProgress = 0;
std::int32_t StopAfter(std::int32_t n)
{
    g_lastProgress = n;
    return g_stopAfter >= 0 && n > g_stopAfter ? 0 : 1;
}

class FastDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_stopAfter = -1;
        setcallback(&StopAfter);
        dir = testsupport::scratchDir();
    }
    void TearDown() override { setcallback(nullptr); }
    std::int32_t Draw(EngineMapRecord& rec, const std::vector<std::int16_t>& grid, int nx, int ny, const QString& path,
                      std::int16_t layered = 0, const Palette& p = Palette())
    {
        const QByteArray name = QFile::encodeName(path);
        return fastdraw(&rec, grid.data(), name.constData(), 0, 0, std::int16_t(nx), std::int16_t(ny), p.t.data(),
                        p.r.data(), p.g.data(), p.b.data(), layered, 0.0f);
    }
    QString dir;
};

TEST_F(FastDraw, NorthRampPutsTheHighestBandOnTopAndEastRampOnTheRight)
{
    const int nx = 201, ny = 101;
    std::vector<std::int16_t> north(nx * ny), east(nx * ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            north[y * nx + x] = std::int16_t(y * 10);      // 0 m south .. 1000 m north
            east[y * nx + x] = std::int16_t(x * 5);        // 0 m west .. 1000 m east
        }
    const Palette p;
    for (int mode : {1, 5}) {
        EngineMapRecord rec = ExactRecord();
        rec.Mapmode = std::int16_t(mode);
        rec.con = 0;   // no relief: the band colours alone
        const QString a = dir + QStringLiteral("/north%1.bmp").arg(mode);
        ASSERT_EQ(Draw(rec, north, nx, ny, a), 1);
        QStringList out = ReadBmp(a, {"100,0", "100,100"});
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[0], "BM 201 101 24");
        EXPECT_EQ(out[1], p.Colour(11)) << "top row: 1000 m";
        EXPECT_EQ(out[2], p.Colour(1)) << "bottom row: 0 m";
        const QString b = dir + QStringLiteral("/east%1.bmp").arg(mode);
        ASSERT_EQ(Draw(rec, east, nx, ny, b), 1);
        out = ReadBmp(b, {"0,50", "200,50"});
        EXPECT_EQ(out[1], p.Colour(1));
        EXPECT_EQ(out[2], p.Colour(11)) << "east edge on the right";
    }
    EXPECT_EQ(g_lastProgress, ny) << "one report per row";
}

TEST_F(FastDraw, FlatBlocksShowExactlyTheirBandColour)
{
    // 14 blocks of 9 x 9 cells in one row; the interior cell is read back.
    const std::vector<int> heights{-10, 0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1200};
    const std::vector<int> bands{0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11};
    const int block = 9, nx = block * int(heights.size()), ny = block;
    std::vector<std::int16_t> grid(nx * ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            grid[y * nx + x] = std::int16_t(heights[x / block]);
    EngineMapRecord rec = ExactRecord();
    const QString path = dir + "/flat.bmp";
    ASSERT_EQ(Draw(rec, grid, nx, ny, path), 1);
    QStringList points;
    for (std::size_t i = 0; i < heights.size(); ++i)
        points << QStringLiteral("%1,4").arg(int(i) * block + 4);
    const QStringList out = ReadBmp(path, points);
    ASSERT_EQ(out.size(), int(heights.size()) + 1);
    const Palette p;
    for (std::size_t i = 0; i < heights.size(); ++i)
        EXPECT_EQ(out[int(i) + 1], p.Colour(bands[i])) << heights[i] << " m";
}

TEST_F(FastDraw, StopLeavesNoFileAndTheRecordIsUnchanged)
{
    const int nx = 20, ny = 30;
    std::vector<std::int16_t> grid(nx * ny, 100);
    EngineMapRecord rec = ExactRecord();
    rec.hmin = 1, rec.hmax = 2, rec.hmoy = 3;
    const EngineMapRecord before = rec;
    g_stopAfter = 5;
    const QString path = dir + "/stopped.bmp";
    EXPECT_EQ(Draw(rec, grid, nx, ny, path), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(g_lastProgress, 6);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

TEST_F(FastDraw, ContoursAndBadArguments)
{
    // A slope crossing 100 m: with c1 bit 2 the cells at the crossing darken.
    const int nx = 40, ny = 5;
    std::vector<std::int16_t> grid(nx * ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            grid[y * nx + x] = std::int16_t(x * 5);   // 100 m between x = 19 and 20
    EngineMapRecord rec = ExactRecord();
    rec.con = 0;
    rec.c1 = 2;
    const QString path = dir + "/contour.bmp";
    ASSERT_EQ(Draw(rec, grid, nx, ny, path), 1);
    const QStringList out = ReadBmp(path, {"19,2", "10,2"});
    const Palette p;
    EXPECT_NE(out[1], p.Colour(1)) << "contour cell darkened";
    EXPECT_EQ(out[2], p.Colour(1));

    const Palette q;
    EXPECT_EQ(fastdraw(&rec, grid.data(), "", 0, 0, 4, 4, q.t.data(), q.r.data(), q.g.data(), q.b.data(), 0, 0), 0);
    const QByteArray bad = QFile::encodeName(dir + "/neg.bmp");
    EXPECT_EQ(fastdraw(&rec, grid.data(), bad.constData(), 0, 0, -1, 4, q.t.data(), q.r.data(), q.g.data(),
                       q.b.data(), 0, 0), 0);
    EXPECT_FALSE(QFile::exists(dir + "/neg.bmp"));
}

}  // namespace
