// Preparatory calculations of the model (Alg. section "Preparatory calculations").
#include <cmath>

#include "engine/itm/itm_state.h"

namespace itm {

namespace {
constexpr double kWaveNumberFrequency = 47.7;  // f_0, MHz: wave number k = f / f_0 in 1/m (Alg. 1.1)
constexpr double kScaleHeight = 9460.0;        // z_1, m (Alg. 1.2)
constexpr double kCurvatureActual = 157e-9;    // gamma_a, 1/m (Alg. 1.3)
constexpr double kCurvatureRefractivity = 179.3;  // N_1, N-units (Alg. 1.3)
constexpr double kCurvatureFactor = 0.04665;
// Imaginary part of the relative permittivity: 18000 sigma / f(MHz), the current
// reference's form of Z_0 sigma / k (the older text's 376.62 / 47.7 = 7.8956 ... gives
// 17964.8).
constexpr double kConductivityFactor = 18000.0;
}  // namespace

void PrepareSystemParameters(PathState& s, double frequencyMHz, double meanElevation,
                             double n0, int polarization, double permittivity, double conductivity) {
    s.wn = frequencyMHz / kWaveNumberFrequency;
    s.freq = frequencyMHz;
    // Surface refractivity over the path's general elevation (Alg. 1.2).
    s.ens = n0;
    if (meanElevation != 0.0) s.ens *= std::exp(-meanElevation / kScaleHeight);
    // Effective earth curvature (Alg. 1.3).
    s.gme = kCurvatureActual * (1.0 - kCurvatureFactor * std::exp(s.ens / kCurvatureRefractivity));
    s.zgnd = s.constants != nullptr ? s.constants->zgnd
                                    : SurfaceImpedance(frequencyMHz, polarization, permittivity, conductivity);
}

std::complex<double> SurfaceImpedance(double frequencyMHz, int polarization, double permittivity,
                                      double conductivity) {
    // Surface transfer impedance (Alg. Z_g): eps_r = eps + j 18000 sigma / f,
    // Z_g = sqrt(eps_r - 1) for horizontal, divided by eps_r for vertical polarization.
    const std::complex<double> epsr(permittivity, kConductivityFactor * conductivity / frequencyMHz);
    std::complex<double> zgnd = std::sqrt(epsr - 1.0);
    if (polarization != 0) zgnd /= epsr;
    return zgnd;
}

double MeanSystemElevation(const Profile& p) {
    // Mean over the points from the first tenth to the last tenth of the profile.
    const int k = static_cast<int>(0.1 * p.n);
    const int first = k;
    const int last = p.n - k;
    double sum = 0;
    for (int i = first; i <= last; ++i) sum += p.z[i];
    return sum / static_cast<double>(last - first + 1);
}

double InverseNormalTail(double q) {
    // Rational approximation of Abramowitz and Stegun 26.2.23 (|error| < 4.5e-4).
    // c0 as the reference's code has it (the handbook prints 2.515517).
    constexpr double c0 = 2.515516, c1 = 0.802853, c2 = 0.010328;
    constexpr double d1 = 1.432788, d2 = 0.189269, d3 = 0.001308;
    constexpr double kTailFloor = 1e-6;
    const bool upper = q > 0.5;
    double t = std::fmax(upper ? 1.0 - q : q, kTailFloor);
    t = std::sqrt(-2.0 * std::log(t));
    double v = t - ((c2 * t + c1) * t + c0) / (((d3 * t + d2) * t + d1) * t + 1.0);
    if (upper) v = -v;
    return v;
}

}  // namespace itm
