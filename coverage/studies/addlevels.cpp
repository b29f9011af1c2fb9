#include "coverage/studies/addlevels.h"

#include <cmath>

int16_t AddLevels(int16_t a, int16_t b)
{
    // Amplitude sum on the 20 log10 scale, in tenths of a dB. A term that cannot
    // be formed counts as nothing.
    auto term = [](int16_t v) {
        const double t = std::pow(10.0, -double(v) / 200.0);
        return std::isfinite(t) ? t : 0.0;
    };
    const double r = -std::nearbyint(200.0 * std::log10(term(a) + term(b)));
    // A sum beyond the cell range (or none at all) is no level of its own: 0.
    if (!(r >= -32768.0 && r <= 32767.0))
        return 0;
    return int16_t(r);
}
