#include "radio/sunits.h"

#include "radio/settings_vars.h"

#include <algorithm>
#include <cmath>

namespace {
// dBm to dB over 1 microvolt across 50 ohm.
constexpr double kDbmToDbMicrovolt = 107.0;
// The receiver threshold reads S1, so S9 lies 8 steps above it.
constexpr double kStepsThresholdToS9 = 8.0;
// Below x = 5 dB over S9 the reading counts S-units, from there tens of dB.
constexpr float kOverS9From = 5.0f;
}  // namespace

int16_t SUnits(float levelDbm, float marginDb, float freqMHz)
{
    float reference, step;
    if (freqMHz < kSUnitVhfFrom) {
        if (SUnitParams.SU2 == 0)
            SUnitParams.SU2 = 6;
        reference = SUnitParams.SU1;
        step = SUnitParams.SU2;
    } else {
        if (SUnitParams.SU4 == 0)
            SUnitParams.SU4 = 3;
        reference = SUnitParams.SU3;
        step = SUnitParams.SU4;
    }

    float x;
    if (reference == 0)
        x = static_cast<float>(double(marginDb) - kStepsThresholdToS9 * double(step));
    else
        x = static_cast<float>(double(levelDbm) + kDbmToDbMicrovolt - 20.0 * std::log10(double(reference)));
    // A negative reference or a level that is no number reads S0.
    if (!std::isfinite(x))
        return 0;

    if (x < kOverS9From) {
        const double s = std::nearbyint(double(x) / double(step) + 9.0);
        return static_cast<int16_t>(std::isfinite(s) ? std::clamp(s, 0.0, 9.0) : 0.0);
    }
    const double tens = std::nearbyint(double(x) / 10.0) * 10.0;
    return static_cast<int16_t>(std::clamp(tens, 10.0, 60.0));
}
