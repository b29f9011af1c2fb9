// Additions the engine puts on top of the terrain model for a radio link: the two-ray
// line-of-sight loss, the first-Fresnel-zone clearance, the terminal clutter loss and
// the urban and forest extra losses. No Qt; pure functions.
#pragma once

namespace itm {

// Speed of light / 1e6: wavelength (m) = kLightMHz / f (MHz).
inline constexpr double kLightMHz = 299.792458;

// Deepest two-ray null of the interference form, dB: |1 + R e^(-j phi)| is kept at
// or above 10^(-kTwoRayNullDepth / 20).
inline constexpr double kTwoRayNullDepth = 30.0;

// Fresnel reflection coefficient of the ground at grazing angle psi (rad) for the
// relative permittivity, the conductivity (S/m) and the polarization (0 horizontal,
// otherwise vertical): eta = eps - j 60 sigma lambda,
//   horizontal R = (sin psi - sqrt(eta - cos^2 psi)) / (sin psi + sqrt(eta - cos^2 psi)),
//   vertical   R = (eta sin psi - sqrt(eta - cos^2 psi)) / (eta sin psi + sqrt(eta - cos^2 psi)).
// Written as its real and imaginary parts.
void GroundReflection(double psi, double permittivity, double conductivity, int polarization,
                      double frequencyMHz, double& re, double& im);

// Two-ray attenuation relative to free space, dB, for terminals of heights h1, h2 (m)
// over a reflecting plane at distance d (m). Path difference Delta = 2 h1 h2 / d,
// grazing angle atan((h1 + h2) / d).
//   interference form: A = -20 log10 |1 + R e^(-j 2 pi Delta / lambda)| (below 0 dB at
//     the lobes, nulls limited to kTwoRayNullDepth);
//   envelope form:     A = max(0, 40 log10 d - 20 log10(h1 h2) - freeSpaceLoss).
double TwoRayInterference(double d, double h1, double h2, double frequencyMHz, double permittivity,
                          double conductivity, int polarization);
double TwoRayEnvelope(double d, double h1, double h2, double freeSpaceLoss);

// Worst first-Fresnel-zone clearance of the direct ray between the antenna tops over
// the profile z[0..n] (m, spacing in m) under the effective earth curvature (1/m), in
// Fresnel radii: min over inner points of (ray - (z + x (d - x) curvature / 2)) / r1,
// r1 = sqrt(lambda x (d - x) / d). A profile without inner points answers a large value.
double WorstFresnelClearance(const double* z, int n, double spacing, double antennaA, double antennaB,
                             double curvature, double frequencyMHz);

// Clutter loss of a terminal standing in clutter of height clutterHeight (m) with an
// antenna height h (m) above ground: the height-gain correction of ITU-R P.452
// (section 4.5.4, nominal distance 0),
//   A_h = 10.25 F_fc (1 - tanh(6 (h / h_a - 0.625))) - 0.33,
//   F_fc = 0.25 + 0.375 (1 + tanh(7.5 (f - 0.5))), f in GHz,
// scaled by the class density and never negative. Zero without clutter.
double TerminalClutterLoss(double h, double clutterHeight, double density, double frequencyMHz);

// Urban extra loss, dB: the Okumura-Hata difference between the urban and the
// open-area median loss, 4.78 (log10 f)^2 - 18.33 log10 f + 40.94 with f limited to
// 150..2000 MHz (the formula rises over that range), times percent / 100.
double UrbanExtraLoss(double percent, double frequencyMHz);

// Forest extra loss, dB: Weissberger's model for a depth of foliage
// d = percent / 100 x path length (m), limited to 400 m:
//   L = min(0.45 d, 1.33 d^0.588) f^0.284, f in GHz
// (the two published branches meet near 14 m; the minimum keeps the loss rising).
double ForestExtraLoss(double percent, double frequencyMHz, double pathLength);

}  // namespace itm
