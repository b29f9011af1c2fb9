// The network report of 20 nets of 50 members each: the whole text file, and one net
// drawn on a report surface.
#include "editors/report/networkreport.h"
#include "network/netmodel.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// Both benchmarks call FillProject before their timed loop to set up the same global project, then
// only read it. One turns all the nets into the bytes of a text file, the other passes net 1
// through a ReportWriter and its painter sink onto an image. What the last iteration leaves, a
// byte count or a painted surface, is checked after the loop, so an empty report does not pass for
// a fast one.
constexpr int kNets = 20;
constexpr int kMembers = 50;

// Units and nets count from 1, and net n takes units (n - 1) * 50 + 1 to n * 50: net 2 holds 51 to
// 100, so no unit sits in two nets.
void FillProject()
{
    const int units = kNets * kMembers;
    InitNetData(kNets, units, 3);
    DegreeSign = QStringLiteral("°");
    MapRecord.lon = 30.5f;
    MapRecord.lat = 50.5f;
    MapRecord.size = 120;
    ElevationGrid.Redim(1024, 768);
    ComputeMapCorners(MapRecord);
    for (int u = 1; u <= units; ++u) {
        Units(u).name = FixedText(QStringLiteral("Станція %1").arg(u), kUnitNameLength);
        // The two remainders repeat together only after 7200 units, so all 1000 units have
        // different positions.
        Units(u).lon = 30.0f + 0.001f * float(u % 900);
        Units(u).lat = 50.1f + 0.0008f * float(u % 800);
        Units(u).elevation = float(100 + u % 97);
        Units(u).flags = 1;
    }
    for (int s = 1; s <= 3; ++s) {
        RadioSystems(s).name = FixedText(QStringLiteral("System %1").arg(s), kSystemNameLength);
        RadioSystems(s).AntennaHeight = float(5 * s);
    }
    SystemAntenna(3) = QStringLiteral("yagi.ant");
    LinkCache.Redim(kNets, units);
    for (int n = 1; n <= kNets; ++n) {
        Nets(n).name = FixedText(QStringLiteral("Net %1").arg(n), kNetNameLength);
        Nets(n).Topology = int16_t(256 + n % 3);
        for (int k = 0; k < kMembers; ++k) {
            const int u = (n - 1) * kMembers + k + 1;
            NetMember(n, u) = uint8_t(0x80 | (k % 3));
            NetMemberSystem(n, u) = int16_t(1 + k % 3);
            NetMemberAzimuth(n, u) = int16_t(k * 70 % 3600);
            NetMemberTilt(n, u) = int16_t(k % 21 - 10);
            // Starting at k + 1 visits each pair once and writes both directions with different
            // values: units 1 and 2 get 4 one way and 2 the other.
            for (int j = k + 1; j < kMembers; ++j) {
                const int v = (n - 1) * kMembers + j + 1;
                LinkCache.Set(n, v, u, uint8_t(1 + (u + v) % 99));
                LinkCache.Set(n, u, v, uint8_t((u * v) % 51));
            }
        }
    }
}

void BM_ReportTextFile(benchmark::State& state)
{
    FillProject();
    qsizetype bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = NetworkReportFileBytes(1, kNets, 1).size());
    // The bound is 20,000 bytes, 20 for each member.
    benchcheck::Check(state, bytes > kNets * kMembers * 20, "the report file is nearly empty");
}
BENCHMARK(BM_ReportTextFile)->Unit(benchmark::kMillisecond);

void BM_ReportOneNetOnASurface(benchmark::State& state)
{
    FillProject();
    QImage surface(1600, 1200, QImage::Format_RGB32);
    QImage white(surface.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    for (auto _ : state) {
        // The surface is wiped each time, and the painter ends with the loop body, before the next
        // wipe or the final comparison.
        surface.fill(Qt::white);
        QPainter painter(&surface);
        PainterReportSink sink(painter, QFont(QStringLiteral("Courier New"), 9),
                               {.top = 70, .placeRows = true, .inks = true});
        ReportWriter writer(sink);
        WriteNetworkReport(writer, 1, 1, 1, true);
    }
    benchcheck::Check(state, benchcheck::ChangedPixels(white, surface) > 1000, "the report drew nothing on its surface");
}
BENCHMARK(BM_ReportOneNetOnASurface)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform while QGuiApplication is constructed, so the variable has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
