#include "coverage/studies/addlevels.h"

#include <algorithm>
#include <cmath>

int16_t AddLevels(int16_t a, int16_t b)
{
    // Amplitude sum on the 20 log10 scale, in tenths of a dB.
    auto term = [](int16_t v) {
        const double t = std::pow(10.0, -double(v) / 200.0);
        return std::isfinite(t) ? t : 0.0;
    };
    const double s = term(a) + term(b);
    if (!(s > 0))
        return 32767;
    const double r = -std::nearbyint(200.0 * std::log10(s));
    return int16_t(std::clamp(r, -32768.0, 32767.0));
}
