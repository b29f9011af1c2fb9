// The link profile drawing at the largest profile the settings allow (2000
// intervals) into a 1600 x 600 picture: the plan and the painting, the way the
// radio link window redraws after every change.
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "radio/linkprofile.h"
#include "radio/linkstate.h"
#include "terrain/landcover.h"
#include "terrain/settings_vars.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <cmath>

namespace {

// Fills the shared link state directly, without running a propagation calculation, so the
// benchmark times only planning and painting. n is the interval count, so the profile has n + 1
// points.
void RuggedLink(int n)
{
    InitNetData(1, 2, 1);
    NetLineStyle = {175, 181, 129};
    LandCoverMode = true;
    GetClutterHeight(-1);
    PathProfile.Heights.fill(0);
    // Header layout: the interval count sits at index 1, the spacing at 2, and points start at 3,
    // so the last lands at n + 3.
    PathProfile.Heights[1] = n;
    PathProfile.Heights[2] = 50;
    for (int i = 0; i <= n; ++i) {
        PathProfile.Heights[size_t(i) + 3] = 200 + 150 * std::sin(i * 0.01) + 30 * std::sin(i * 0.37);
        // The class changes every 40 points and repeats after 600, cycling through 0 to 14.
        PathProfile.PointClass[size_t(i) + 3] = uint8_t(i / 40 % 15);
        PathProfile.PointLoss[size_t(i) + 3] = 90 + i * 0.02;
    }
    // Must agree with the spacing of 50: 2000 intervals give 100 here.
    LinkResults.Distance = n * 0.05;
    // These limits enclose the generated terrain, which stays within 200 ± 180, that is 20 to 380.
    LinkResults.MinHeight = 20;
    LinkResults.MaxHeight = 400;
    LinkResults.NominalSystemGain = {150, 150};
    PropParams = PropParamsBlock{};
    PropParams.Frequency = 446;
    PropParams.Refractivity = 301;
    PropParams.HeightA = 30;
    PropParams.HeightB = 10;
    PropParams.EarthCurvature = 1.0 / 8500000;
    PropParams.HorizonAngleA = 0.002;
    PropParams.HorizonAngleB = 0.001;
}

void BM_LinkProfilePlanAndPaint(benchmark::State& state)
{
    const int n = int(state.range(0));
    RuggedLink(n);
    PictureBox box;
    box.Resize(1600, 600);
    box.Cls();
    // A deep copy taken after clearing, so later differences come from the painting alone.
    const QImage blank = box.Image.copy();
    for (auto _ : state) {
        box.Cls();
        const LinkProfilePlan plan = PlanLinkProfile(1, 2, 1, n, box.Width(), box.Height());
        PaintLinkProfile(box.Image, plan);
        benchmark::DoNotOptimize(box.Image.constBits());
    }
    benchcheck::Check(state, benchcheck::ChangedPixels(blank, box.Image) > 0, "the link profile painted nothing");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinkProfilePlanAndPaint)->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
