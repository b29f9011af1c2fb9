// The engine's exports called directly: version, progress protocol, map statistics.
#include "engine/engine_api.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <random>
#include <vector>

namespace {

struct Stats {
    float hmin = 9999, hmax = -999, hmoy = -1;
};

Stats MapStat(const std::vector<std::int16_t>& g, int nx, int ny, std::int16_t nodata)
{
    Stats s;
    getmapstat(g.data(), nx, ny, nodata, &s.hmin, &s.hmax, &s.hmoy);
    return s;
}

std::vector<std::int32_t> g_calls;
std::int32_t g_stopAt = -1;
std::int32_t Recorder(std::int32_t n)
{
    g_calls.push_back(n);
    return n == g_stopAt ? 0 : 1;
}

struct ProgressGuard {
    ~ProgressGuard() { setcallback(nullptr); }
};

} // namespace

TEST(EngineExports, CallbackAnswersTheInterfaceVersion)
{
    EXPECT_EQ(callback(0), 37);
    EXPECT_EQ(setcallback(nullptr), 1);
}

TEST(EngineExports, MapStatSkipsNoDataCells)
{
    setcallback(nullptr);
    const std::int16_t nd = -32768;
    // 5 by 1: -5, no data, 10, 25, no data
    Stats s = MapStat({-5, nd, 10, 25, nd}, 5, 1, nd);
    EXPECT_EQ(s.hmin, -5);
    EXPECT_EQ(s.hmax, 25);
    EXPECT_EQ(s.hmoy, 10);

    // Only no-data cells: the presets stay, and so does the mean.
    Stats e = MapStat({0, 0, 0, 0}, 2, 2, 0);
    EXPECT_EQ(e.hmin, 9999);
    EXPECT_EQ(e.hmax, -999);
    EXPECT_EQ(e.hmoy, -1);

    // A cell above the preset minimum still counts as the minimum.
    Stats high = MapStat({12000, 12001}, 2, 1, 0);
    EXPECT_EQ(high.hmin, 12000);
    EXPECT_EQ(high.hmax, 12001);
}

TEST(EngineExports, MapStatMeanOfAHugeGridIsExact)
{
    setcallback(nullptr);
    const int nx = 12000, ny = 9000;
    std::vector<std::int16_t> g(static_cast<size_t>(nx) * ny, 32767);
    Stats s = MapStat(g, nx, ny, -32768);
    EXPECT_EQ(s.hmoy, 32767.0f);
    EXPECT_EQ(s.hmin, 32767.0f);
    EXPECT_EQ(s.hmax, 32767.0f);
}

TEST(EngineExports, MapStatReportsEachColumnAndStopsWhenAsked)
{
    ProgressGuard guard;
    setcallback(&Recorder);
    std::vector<std::int16_t> g(100 * 50, 7);
    g_calls.clear();
    g_stopAt = -1;
    Stats s = MapStat(g, 100, 50, 0);
    ASSERT_EQ(g_calls.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(g_calls[i], i);
    EXPECT_EQ(s.hmoy, 7);

    g_calls.clear();
    g_stopAt = 40;
    Stats stopped = MapStat(g, 100, 50, 0);
    EXPECT_EQ(g_calls.size(), 41u);
    EXPECT_EQ(stopped.hmin, 9999);
    EXPECT_EQ(stopped.hmax, -999);
    EXPECT_EQ(stopped.hmoy, -1);
}

// Oracle: Python's statistics module reads the same little-endian cells.
TEST(EngineExports, MapStatAgreesWithPythonStatistics)
{
    if (!testsupport::haveTool("python3"))
        GTEST_SKIP() << "python3 not available";
    setcallback(nullptr);
    const int nx = 300, ny = 200;
    const std::int16_t nd = -9999;
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> elev(-400, 8800);
    std::uniform_int_distribution<int> hole(0, 9);
    std::vector<std::int16_t> g(nx * ny);
    for (auto& v : g)
        v = hole(rng) == 0 ? nd : static_cast<std::int16_t>(elev(rng));
    const QString path = QDir(testsupport::scratchDir()).filePath("grid.bin");
    ASSERT_TRUE(testsupport::writeBytes(
        path, QByteArray(reinterpret_cast<const char*>(g.data()), int(g.size() * 2))));

    const char* script =
        "import sys, struct, statistics\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "v = [c for c in struct.unpack('<%dh' % (len(d) // 2), d) if c != -9999]\n"
        "print(min(v), max(v), repr(statistics.fmean(v)))\n";
    int code = -1;
    const QByteArray out = testsupport::runProgram("python3", {"-c", script, path}, &code);
    ASSERT_EQ(code, 0);
    const QStringList parts = QString::fromLatin1(out).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 3);

    Stats s = MapStat(g, nx, ny, nd);
    EXPECT_EQ(s.hmin, parts[0].toFloat());
    EXPECT_EQ(s.hmax, parts[1].toFloat());
    EXPECT_FLOAT_EQ(s.hmoy, static_cast<float>(parts[2].trimmed().toDouble()));
}
