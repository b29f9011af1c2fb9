/*
 * Times an engine passed in as a callable on ever finer flat profiles of one length, then lists
 * each step's time relative to the last. All steps are measured before any text is built, because
 * the divisor is known only when the loop ends.
 */
#include "terrain/enginetiming.h"
#include "platform/numbertext.h"

#include <algorithm>
#include <chrono>

namespace {
// The longest profile, 20 x 100 = 2000 intervals, needs 2001 heights besides entries 0 to 2, 2004
// in all, which fits.
constexpr int kArrayEntries = 2006;
constexpr int kIntervalsPerStep = 100;

double MonotonicSeconds() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set, so a difference is never negative.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

QString RunEngineTimingTest(double* heights, double* pointLoss, std::uint8_t* pointClass,
                            const double* clutterHeight, const double* clutterFactor, PropParams& p,
                            const EngineTimingCall& engine, const EngineTimingClock& clock,
                            std::vector<EngineTimingStep>* steps) {
    const EngineTimingClock now = clock ? clock : EngineTimingClock(MonotonicSeconds);

    // Flat ground at 0 m, class 0 everywhere.
    std::fill(heights, heights + kArrayEntries, 0.0);
    std::fill(pointClass, pointClass + kArrayEntries, std::uint8_t{0});

    p.Frequency = 300;
    p.Refractivity = 301;
    p.Permittivity = 15;
    p.Conductivity = 0.005;
    p.Climate = 5;
    p.VariabilityMode = 3;
    p.HeightA = 2;
    p.HeightB = 2;
    p.PctTime = 50;
    p.PctLocation = 50;
    p.PctSituation = 50;
    p.PropagationMode = 0;
    p.EndPointIndex = 0;
    p.UrbanLoss = 0;
    p.ForestLoss = 0;

    std::vector<EngineTimingStep> measured;
    const double t0 = now();
    for (int i = 1; i <= kTimingSteps; ++i) {
        const double t1 = now();
        // Count times spacing stays 200 km: step 1 has 100 intervals of 2000 m, step 20 has 2000
        // of 100 m.
        heights[1] = kIntervalsPerStep * i;
        heights[2] = kTimingPathMetres / (kIntervalsPerStep * i);
        for (int k = 0; k < kTimingCallsPerStep; ++k) {
            if (!engine) continue;
            try {
                engine(heights, pointLoss, clutterHeight, clutterFactor, pointClass, &p);
            } catch (...) {
                // A failing call is passed over; the step then measures less work.
            }
        }
        // The lower bound keeps the later division away from zero when the clock shows no
        // progress.
        measured.push_back({kIntervalsPerStep * i, std::max(kTimingMinStepSeconds, now() - t1)});
        // Tested after the step is stored, so measured has at least one entry for back() below.
        if (now() - t0 > kTimingBudgetSeconds) break;
    }

    // The last finished step reads 1.000; a step of 0.5 s against a last one of 2 s reads 0.250.
    const double reference = measured.back().seconds;
    QString text = QStringLiteral("Продуктивність комп’ютера\r\nКількість точок\tОрієнтовний час розрахунків\r\n");
    for (const auto& step : measured) {
        if (!(step.seconds > 0)) continue;
        text += QString::number(step.intervals) + QStringLiteral("\t\t") +
                LocalePattern(step.seconds / reference, QStringLiteral("0.000")) + QStringLiteral("\r\n");
    }
    if (steps) *steps = measured;
    return text;
}
