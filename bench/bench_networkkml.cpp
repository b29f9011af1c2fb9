// The network KML for 500 to 4000 placed units: 8 shown nets of 30 members each,
// spread over the whole unit range, with every link computed.
#include "editors/report/networkkml.h"
#include "network/netmodel.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <vector>

// Times the writing of the network KML from the global unit, net and link tables, which are filled
// before the loop. The output size is reported, and the placemarks are counted with the clock
// stopped, to prove that the members were written.
static void FillProject(int units)
{
    const int nets = 8, members = 30;
    InitNetData(nets, units, 2);
    LinkCache.Redim(nets, units);
    for (int u = 1; u <= units; ++u) {
        // The ampersand has to be escaped in XML, and the Cyrillic letters take two bytes each in
        // UTF-8.
        Units(u).name = FixedText(QStringLiteral("Станція %1 & Co").arg(u), kUnitNameLength);
        // 97 and 89 have no common factor, so a position would repeat only after 8633 units.
        Units(u).lon = 30.0f + float(u % 97) / 50;
        Units(u).lat = 50.0f + float(u % 89) / 50;
        Units(u).elevation = float(100 + u % 300);
    }
    // At least 240 units are needed, or the step is 0 and a net's members all fall on one unit.
    const int step = units / (nets * members);
    for (int n = 1; n <= nets; ++n) {
        Nets(n).Topology = 256 + (n % 3);
        std::vector<int> list;
        for (int k = 0; k < members; ++k) {
            // Nets are offset by one unit and so share no member. With 500 units the step is 2,
            // and the last member of net 8 is 8 + 29 * 16 = 472.
            const int u = 1 + (n - 1) + k * nets * step;
            NetMember(n, u) = uint8_t(0x80 | (k % 3));
            NetMemberHeight(n, u) = float(k % 5) * 5;
            list.push_back(u);
        }
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j) {
                const int a = list[i], b = list[j];
                LinkCache.Set(n, a, b, uint8_t((a + b) % 51));
                // The two directions differ: units 17 and 33 give 50 one way and 67 the other.
                // This one is never 0, while the first can be.
                LinkCache.Set(n, b, a, uint8_t(1 + (a * b) % 99));
            }
    }
    NetLineStyle = {uint8_t(0x80 | 44), uint8_t(0x80 | 56), uint8_t(0x80)};
}

static void BM_NetworkKml(benchmark::State& state)
{
    FillProject(int(state.range(0)));
    const int mode = int(state.range(1));
    size_t bytes = 0;
    qsizetype placemarks = 0;
    for (auto _ : state) {
        const QByteArray kml = NetworkKmlBytes(mode);
        bytes = size_t(kml.size());
        benchmark::DoNotOptimize(kml.constData());
        state.PauseTiming();
        placemarks = kml.count("<Placemark");
        state.ResumeTiming();
    }
    benchcheck::Check(state, placemarks >= 8 * 30, "the KML holds fewer placemarks than the nets' members");
    state.counters["bytes"] = double(bytes);
    // The cache takes nets x units x units bytes, 128 MB for 4000 units, so it is shrunk before
    // the next case.
    LinkCache.Redim(1, 1);
}
BENCHMARK(BM_NetworkKml)
    ->ArgsProduct({{500, 1000, 2000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

OVX_BENCH_MAIN()
