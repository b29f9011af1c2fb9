#include "engine/itm/link_extras.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace itm {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kConductivityTerm = 60.0;  // eta = eps - j 60 sigma lambda
constexpr double kNoClearance = 1e9;
// Clutter height-gain constants.
constexpr double kClutterLossScale = 10.25;
constexpr double kClutterLossOffset = 0.33;
constexpr double kClutterHeightRatio = 0.625;
// Urban correction.
constexpr double kUrbanMinMHz = 150.0;
constexpr double kUrbanMaxMHz = 2000.0;
// Forest depth limit of the model, m.
constexpr double kMaxFoliageDepth = 400.0;

double Percent(double p) { return std::clamp(p, 0.0, 100.0); }
}  // namespace

void GroundReflection(double psi, double permittivity, double conductivity, int polarization,
                      double frequencyMHz, double& re, double& im) {
    const double lambda = kLightMHz / frequencyMHz;
    const std::complex<double> eta(permittivity, -kConductivityTerm * conductivity * lambda);
    const double sinPsi = std::sin(psi);
    const double cosPsi = std::cos(psi);
    const std::complex<double> root = std::sqrt(eta - cosPsi * cosPsi);
    std::complex<double> r;
    if (polarization == 0) r = (sinPsi - root) / (sinPsi + root);
    else r = (eta * sinPsi - root) / (eta * sinPsi + root);
    re = r.real();
    im = r.imag();
}

double TwoRayInterference(double d, double h1, double h2, double frequencyMHz, double permittivity,
                          double conductivity, int polarization) {
    const double lambda = kLightMHz / frequencyMHz;
    const double delta = 2.0 * h1 * h2 / d;
    const double psi = std::atan((h1 + h2) / d);
    double re = 0, im = 0;
    GroundReflection(psi, permittivity, conductivity, polarization, frequencyMHz, re, im);
    const std::complex<double> sum = 1.0 + std::complex<double>(re, im) * std::polar(1.0, -2.0 * kPi * delta / lambda);
    const double floor = std::pow(10.0, -kTwoRayNullDepth / 20.0);
    return -20.0 * std::log10(std::max(std::abs(sum), floor));
}

double TwoRayEnvelope(double d, double h1, double h2, double freeSpaceLoss) {
    return std::max(0.0, 40.0 * std::log10(d) - 20.0 * std::log10(h1 * h2) - freeSpaceLoss);
}

double WorstFresnelClearance(const double* z, int n, double spacing, double antennaA, double antennaB,
                             double curvature, double frequencyMHz) {
    const double lambda = kLightMHz / frequencyMHz;
    const double d = n * spacing;
    const double topA = z[0] + antennaA;
    const double rise = (z[n] + antennaB - topA) / d;
    double worst = kNoClearance;
    for (int i = 1; i < n; ++i) {
        const double x = i * spacing;
        const double xd = x * (d - x);
        const double gap = topA + rise * x - (z[i] + 0.5 * curvature * xd);
        const double radius = std::sqrt(lambda * xd / d);
        worst = std::min(worst, gap / radius);
    }
    return worst;
}

double TerminalClutterLoss(double h, double clutterHeight, double density, double frequencyMHz) {
    if (!(clutterHeight > 0.0) || !(density > 0.0)) return 0.0;
    const double fGHz = frequencyMHz / 1000.0;
    const double ffc = 0.25 + 0.375 * (1.0 + std::tanh(7.5 * (fGHz - 0.5)));
    const double ah = kClutterLossScale * ffc * (1.0 - std::tanh(6.0 * (h / clutterHeight - kClutterHeightRatio))) -
                      kClutterLossOffset;
    return density * std::max(0.0, ah);
}

double UrbanExtraLoss(double percent, double frequencyMHz) {
    const double lf = std::log10(std::clamp(frequencyMHz, kUrbanMinMHz, kUrbanMaxMHz));
    return Percent(percent) / 100.0 * (4.78 * lf * lf - 18.33 * lf + 40.94);
}

double ForestExtraLoss(double percent, double frequencyMHz, double pathLength) {
    const double depth = std::min(Percent(percent) / 100.0 * std::max(pathLength, 0.0), kMaxFoliageDepth);
    if (!(depth > 0.0) || !(frequencyMHz > 0.0)) return 0.0;
    return std::min(0.45 * depth, 1.33 * std::pow(depth, 0.588)) * std::pow(frequencyMHz / 1000.0, 0.284);
}

}  // namespace itm
