// The Irregular Terrain Model (version 1.2.2 algorithm), point-to-point mode.
//
// Written from the published description of the algorithm (G. A. Hufford, "The ITS
// Irregular Terrain Model, version 1.2.2: the Algorithm"). Comments cite that document
// as "Alg." with the quantity or equation they implement. Where the reference
// implementation's current code differs from that text (constants such as 151.0 a k
// folded differently, 0.49 (1.38 - ln eta) written as 6 (0.6 - log10 eta), 10 / ln 10
// written out, horizon distances accumulated interval by interval), the code is
// followed, in its order of operations, so that results agree to the last digits.
//
// The model runs in three stages: preparation of the system and path parameters
// (including the analysis of the terrain profile), the reference attenuation of the
// line-of-sight, diffraction and scatter ranges, and the variability. Every value the
// algorithm carries between its stages lives in one per-call state object, so calls
// on several threads are independent and bit-identical to one thread.
#pragma once

namespace itm {

// The propagation range that produced the reference attenuation.
enum class Range { LineOfSight = 1, Diffraction = 2, Troposcatter = 3 };

// Warning levels of the model (the algorithm's kwx).
inline constexpr int kWarnNone = 0;
inline constexpr int kWarnCaution = 1;        // parameters close to the limits
inline constexpr int kWarnDefaulted = 2;      // impossible parameters, defaults substituted
inline constexpr int kWarnInternalRange = 3;  // internal values out of range
inline constexpr int kWarnOutOfRange = 4;     // parameters out of range

// A terrain profile of n intervals of equal spacing; z[0] lies under terminal A,
// z[n] under terminal B (n + 1 heights, metres).
struct Profile {
    const double* z = nullptr;
    int n = 0;
    double spacing = 0;  // metres
};

struct Inputs {
    double heightA = 0, heightB = 0;  // structural antenna heights above ground, m
    double frequencyMHz = 0;
    double refractivityN0 = 301;      // surface refractivity reduced to sea level, N-units
    double permittivity = 15;         // relative
    double conductivity = 0.005;      // S/m
    int polarization = 0;             // 0 horizontal, otherwise vertical
    int climate = 5;                  // 1..7
    int mdvar = 12;                   // variability mode 0..3, +10 location variability off, +20 situation variability off
    double pctTime = 50, pctLocation = 50, pctSituation = 50;  // percent, limited to [kMinPercent, kMaxPercent]
};

// The percentages are limited to this open range, so that the standard normal
// deviates stay finite.
inline constexpr double kMinPercent = 0.01;
inline constexpr double kMaxPercent = 99.99;

struct Result {
    double loss = 0;            // basic transmission loss, dB = freeSpaceLoss + referenceAttenuation + variability
    double freeSpaceLoss = 0;   // dB over the path length
    double referenceAttenuation = 0;  // A_ref, dB (never negative)
    double variability = 0;     // loss - freeSpaceLoss - referenceAttenuation, dB
    double distance = 0;        // path length, m
    double horizonDistance[2] = {0, 0};  // m, the values the model ends with
    double horizonAngle[2] = {0, 0};     // rad
    double effectiveHeight[2] = {0, 0};  // m
    double surfaceRefractivity = 0;      // N_s, N-units
    double terrainIrregularity = 0;      // delta h, m
    double curvature = 0;                // effective earth curvature, 1/m
    double wavenumber = 0;               // k = 2 pi / lambda, 1/m
    bool profileLineOfSight = false;     // the horizon analysis found no obstruction
    Range range = Range::LineOfSight;
    int warning = kWarnNone;
};

// Runs the model on one profile. Answers false (and leaves result as it was) when the
// profile has no interval or a spacing that is not positive; any computable input
// gives a result, with a warning level above 0 when it lies outside the model's range.
bool PointToPoint(const Profile& profile, const Inputs& in, Result& result);

// The same with the terrain statistics of the profile taken from a sweep whose cut
// end is at point profile.n (the losses at every point of a profile, see
// profile_sweep.h); null: computed from the profile.
class ProfileSweep;
bool PointToPointWith(const Profile& profile, const Inputs& in, const ProfileSweep* sweep, Result& result);
// The same with the inputs' constants computed beforehand by PrepareSystemConstants
// (itm_state.h) from the same inputs; null: computed here.
struct SystemConstants;
bool PointToPointWith(const Profile& profile, const Inputs& in, const ProfileSweep* sweep,
                      const SystemConstants* constants, Result& result);

// Mean height of the profile without its first and last tenth: the height over which
// the surface refractivity is reduced (Alg.: N_s = N_0 exp(-z_s / z_1)).
double MeanSystemElevation(const Profile& profile);

// Inverse of the standard normal tail probability: the deviate z with Q(z) = q
// (Abramowitz and Stegun 26.2.23), q in (0, 1).
double InverseNormalTail(double q);

}  // namespace itm
