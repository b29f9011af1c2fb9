// Interface version, progress registration and map statistics of the engine.
#include "engine/engine_api.h"

#include <atomic>
#include <cstddef>

namespace {
// The registered progress procedure (the engine's one piece of global state).
std::atomic<EngineProgressProc> g_progress{nullptr};

// Answers whether the computation may go on after reporting n.
bool ReportProgress(std::int32_t n)
{
    EngineProgressProc proc = g_progress.load(std::memory_order_acquire);
    return proc == nullptr || proc(n) != 0;
}
}

OVXENG_EXPORT std::int32_t callback(std::int32_t /*value*/)
{
    return kEngineInterfaceVersion;
}

OVXENG_EXPORT std::int32_t setcallback(EngineProgressProc proc)
{
    g_progress.store(proc, std::memory_order_release);
    return 1;
}

OVXENG_EXPORT void getmapstat(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                              std::int16_t nodata, float* hmin, float* hmax, float* hmoy)
{
    if (grid == nullptr || nx <= 0 || ny <= 0)
        return;
    const std::size_t stride = static_cast<std::size_t>(nx);
    int low = 0, high = 0;
    std::int64_t sum = 0;     // 64 bits: 32767 x 2^31 cells still fits
    std::int64_t count = 0;
    for (std::int32_t x = 0; x < nx; ++x) {
        if (!ReportProgress(x))
            return;
        const std::int16_t* cell = grid + x;
        for (std::int32_t y = 0; y < ny; ++y, cell += stride) {
            const std::int16_t v = *cell;
            if (v == nodata)
                continue;
            if (count == 0 || v < low)
                low = v;
            if (count == 0 || v > high)
                high = v;
            sum += v;
            ++count;
        }
    }
    if (count == 0)
        return;
    if (hmin)
        *hmin = static_cast<float>(low);
    if (hmax)
        *hmax = static_cast<float>(high);
    if (hmoy)
        *hmoy = static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
}

// The progress report, for the other exports of the library (engine/tiles.h).
bool EngineReportProgress(std::int32_t n)
{
    return ReportProgress(n);
}
