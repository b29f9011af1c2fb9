// Redraws of the path viewer's picture per second: a 2000-point path (hills, land
// cover and clutter) painted offscreen at 600 × 400 and at 4000 × 3000, with the
// geometry of each redraw.
#include "viewer/geometry.h"
#include "viewer/painting.h"
#include "viewer/pathfile.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <cmath>

static ViewerPath LongPath()
{
    ViewerPath p;
    p.FrequencyGHz = 2.4;
    p.EndAntennaHeight[0] = 30;
    p.EndAntennaHeight[1] = 25;
    for (int i = 1; i <= kViewerPoints; ++i) {
        const double d = (i - 1) * 0.05;
        p.PointDistance[size_t(i)] = float(d);
        p.PointElevation[size_t(i)] = float(200 + 80 * std::sin(d / 7) + 30 * std::sin(d * 1.3));
        p.PointLandClass[size_t(i)] = uint8_t(i % 15);
        p.PointClutterHeight[size_t(i)] = float(i % 15 == 0 ? 0 : 5 + i % 20);
    }
    return p;
}

static void BM_ViewerRedraw(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const ViewerPath path = LongPath();
    const ViewOptions options;
    QImage image(w, h, QImage::Format_RGB32);
    bool drawn = true;
    for (auto _ : state) {
        const ProfileGeometry g = ComputeGeometry(path, options, w, h);
        drawn = PaintProfile(image, path, options, g).drawn && drawn;
    }
    benchcheck::Check(state, drawn, "the profile was not painted");
    state.counters["redraws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewerRedraw)->Args({600, 400})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Text needs the toolkit's fonts: an application on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
