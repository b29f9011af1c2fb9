// The per-pixel picture operations on large grids: shading (under a low sun) on 1000² and 2000²
// grids with the light from the north and from the north-east (the longest
// rays), the flood of an open basin against a spiral corridor of the same cell
// count (scan turns reported beside a breadth-first search of the same cells),
// and bands, grey levels and contours over a 4000 x 4000 picture.
#include "render/picops.h"

#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

ElevationGridType Hills(int n)
{
    ElevationGridType g(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            g(x, y) = int16_t(500 + 400 * std::sin(x * 0.013) * std::cos(y * 0.017));
    return g;
}

PixelArray Pixels(int n)
{
    PixelArray p;
    AllocPixels(p, n, n);
    std::fill(p.data.begin(), p.data.end(), 0x808080);
    return p;
}

// The hills rise at most about 13 degrees towards the north and 9 towards the
// north-east (30 m cells): under a sun of 10 degrees the north-east light found
// almost nothing to shade (only specks smaller than a cell, from the whole-metre
// heights, which the rays a little under a cell apart may pass over). A sun of 5
// degrees casts real shadows in both directions, some tenths of the picture.
constexpr double kShadingSunElevation = 5;
constexpr double kShadingReduction = 60;

void Shading(benchmark::State& state)
{
    const int n = int(state.range(0));
    const ElevationGridType g = Hills(n);
    // 0x80 * (100 - 60) % = 51.2, to the nearest whole number.
    constexpr int32_t kGrey = 0x808080, kShadow = 0x333333;
    bool done = true, onlyShadow = true;
    long shadowed = 0;
    for (auto _ : state) {
        PixelArray p = Pixels(n);
        done = done && ShadePixels(p, g, double(state.range(1)), kShadingSunElevation, kShadingReduction, n * 0.03,
                                   nullptr) == PixelPass::Done;
        state.PauseTiming();
        shadowed = long(std::count(p.data.begin(), p.data.end(), kShadow));
        onlyShadow = onlyShadow && std::all_of(p.data.begin(), p.data.end(),
                                               [](int32_t v) { return v == kGrey || v == kShadow; });
        state.ResumeTiming();
    }
    const long all = long(n) * n;
    benchcheck::Check(state, done && onlyShadow && shadowed > all / 10 && shadowed < all * 9 / 10,
                      "the shading failed, shaded too little or too much, or gave a pixel another colour");
    state.counters["shadowed"] = double(shadowed) / double(all);
}
BENCHMARK(Shading)->Args({1000, 0})->Args({1000, 45})->Args({2000, 0})->Args({2000, 45})->Unit(benchmark::kMillisecond);

// An open basin (every cell floods) or a spiral corridor one cell wide.
ElevationGridType FloodGrid(int n, bool spiral)
{
    ElevationGridType g(n, n);
    if (!spiral)
        return g;
    g.Fill(100);
    int x = 0, y = 0, dx = 1, dy = 0, lo = 0, hi = n - 1, loY = 0;
    g(x, y) = 0;
    for (long steps = 0; steps < long(n) * n; ++steps) {
        const int nx = x + dx, ny = y + dy;
        if ((dx == 1 && nx > hi) || (dy == 1 && ny > hi) || (dx == -1 && nx < lo) || (dy == -1 && ny < loY)) {
            if (dx == 1) { dx = 0; dy = 1; }
            else if (dy == 1) { dy = 0; dx = -1; }
            else if (dx == -1) { dx = 0; dy = -1; lo += 2; }
            else { dy = 0; dx = 1; hi -= 2; loY += 2; }
            if (lo > hi)
                break;
            continue;
        }
        x = nx;
        y = ny;
        g(x, y) = 0;
    }
    return g;
}

void Flood(benchmark::State& state)
{
    const int n = int(state.range(0));
    const ElevationGridType g = FloodGrid(n, state.range(1) != 0);
    int passes = 0;
    bool done = true;
    long flooded = 0;
    for (auto _ : state) {
        PixelArray p = Pixels(n);
        done = done && FloodPixels(p, g, 0, 0, 0xFFFFFF, 0, 0, nullptr, &passes) == PixelPass::Done;
        state.PauseTiming();
        flooded = long(std::count(p.data.begin(), p.data.end(), 0xFFFFFF));
        state.ResumeTiming();
    }
    benchcheck::Check(state, done && flooded > 0, "the flood failed or filled nothing");
    state.counters["turns"] = passes;
}
BENCHMARK(Flood)->Args({200, 0})->Args({200, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

// The breadth-first search over the same cells, for comparison.
void FloodBreadthFirst(benchmark::State& state)
{
    const int n = int(state.range(0));
    const ElevationGridType g = FloodGrid(n, state.range(1) != 0);
    for (auto _ : state) {
        std::vector<uint8_t> seen(size_t(n) * n, 0);
        std::deque<std::pair<int, int>> queue{{0, 0}};
        seen[0] = 1;
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop_front();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (g.Contains(nx, ny) && g(nx, ny) <= 0 && !seen[size_t(ny) * n + nx]) {
                        seen[size_t(ny) * n + nx] = 1;
                        queue.push_back({nx, ny});
                    }
                }
        }
        benchmark::DoNotOptimize(seen.data());
        benchcheck::Check(state, std::count(seen.begin(), seen.end(), 1) > 1, "the search reached no cell");
    }
}
BENCHMARK(FloodBreadthFirst)->Args({200, 0})->Args({200, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

constexpr int kLarge = 4000;

void BandGreyContours(benchmark::State& state)
{
    const ElevationGridType g = Hills(kLarge);
    const PixelRange range = GridPixelRange(g, nullptr);
    bool done = true, changed = false;
    for (auto _ : state) {
        PixelArray p = Pixels(kLarge);
        PixelPass pass = PixelPass::Failed;
        switch (state.range(0)) {
        case 0: pass = BandPixels(p, g, range, 300, 600, 0xFF, false, nullptr); break;
        case 1:
            // Grey of a coloured picture (grey levels of a grey one are the same pixels).
            state.PauseTiming();
            std::fill(p.data.begin(), p.data.end(), 0x4080C0);
            state.ResumeTiming();
            pass = GreyPixels(p, nullptr);
            break;
        default: pass = ContourPixels(p, g, range, 50, 0, true, true, nullptr); break;
        }
        done = done && pass == PixelPass::Done;
        state.PauseTiming();
        const int32_t before = state.range(0) == 1 ? 0x4080C0 : 0x808080;
        changed = std::any_of(p.data.begin(), p.data.end(), [before](int32_t v) { return v != before; });
        state.ResumeTiming();
    }
    benchcheck::Check(state, done && changed, "the pass failed or left the picture as it was");
}
BENCHMARK(BandGreyContours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

OVX_BENCH_MAIN()
