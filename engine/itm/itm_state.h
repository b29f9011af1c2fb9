// Per-call state of the model: the primary system and path parameters, the secondary
// parameters fixed when the ranges are initialised, and the variability parameters.
// One object per computation; nothing of it is shared between calls.
#pragma once

#include <complex>

#include "engine/itm/itm.h"

namespace itm {

struct PathState {
    // Primary parameters (Alg. "system and path parameters").
    double dist = 0;           // path length d, m
    double hg[2] = {0, 0};     // structural antenna heights, m
    double wn = 0;             // wave number k, 1/m
    double freq = 0;           // frequency, MHz
    double ae = 0;             // effective earth radius 1 / gamma_e, m
    double dh = 0;             // terrain irregularity delta h, m
    double ens = 0;            // surface refractivity N_s
    double gme = 0;            // effective earth curvature gamma_e, 1/m
    std::complex<double> zgnd; // surface transfer impedance Z_g
    double he[2] = {0, 0};     // effective antenna heights, m
    double dl[2] = {0, 0};     // horizon distances, m
    double the[2] = {0, 0};    // horizon elevation angles, rad
    double aref = 0;           // reference attenuation, dB
    int kwx = kWarnNone;       // warning level
    bool profileLineOfSight = false;

    // Secondary parameters of the ranges.
    double dls[2] = {0, 0};    // smooth-earth horizon distances d_Ls
    double dlsa = 0;           // d_Ls = d_Ls1 + d_Ls2
    double dla = 0;            // d_L = d_L1 + d_L2
    double tha = 0;            // theta_e = max(theta_1 + theta_2, -d_L gamma_e)
    double tla = 0;            // angular distance of the line-of-sight range, -max(theta_1 + theta_2, -d_L / a_e)
    double dx = 0;             // distance where the scatter range starts
    double aed = 0, emd = 0;   // diffraction line A_ed + m_d d
    double ael = 0, ak1 = 0, ak2 = 0;  // line-of-sight A_el + k_1 d + k_2 ln d
    double aes = 0, ems = 0;   // scatter line A_es + m_s d
    double dmin = 0;           // shortest sensible distance |h_e1 - h_e2| / 0.2
    double xae = 0;            // (a_e^2 / f)^(1/3), m (f in MHz)
    Range range = Range::LineOfSight;

    // Constants of the diffraction function, fixed at its initialisation: the
    // weighting factor's square-root term, the clutter factor A_fo, 1 / |Z_g|, and
    // each terminal's normalised horizon distance x_j and height gain F(x_j, K_j).
    double wd1 = 0, afo = 0, qk = 0;
    double xh[2] = {0, 0}, fh[2] = {0, 0};
    // Constant of the line-of-sight function.
    double wls = 0;
    // Constants of the scatter function, and its remembered frequency-gain term.
    double ad = 0, rr = 0, etq = 0, h0s = 0;

    // Variability.
    int klim = 5;
    int mdvar = 12;
};

class ProfileSweep;

// Step functions of the algorithm, each in the order the model runs them.

// Preparatory calculations: wave number, N_s, gamma_e and Z_g.
void PrepareSystemParameters(PathState& s, double frequencyMHz, double meanElevation,
                             double n0, int polarization, double permittivity, double conductivity);

// Point-to-point profile analysis: horizons, terrain irregularity and effective heights.
void FindHorizons(PathState& s, const Profile& p);
void FitLeastSquaresLine(const double* z, int n, double spacing, double x1, double x2,
                         double& z0, double& zn);
double InterdecileRange(const Profile& p, double x1, double x2);
// The ka-th largest (upper) and the ka-th smallest (lower) of v[0..n), 1 <= ka <=
// n; v is reordered.
void SelectDeciles(double* v, int n, int ka, double& upper, double& lower);
void AnalyzeProfile(PathState& s, const Profile& p);
// The same with the horizons and the least-squares fits taken from the running
// statistics of a sweep (null: computed from the profile).
void AnalyzeProfileWith(PathState& s, const Profile& p, const ProfileSweep* sweep);

// The three ranges of the reference attenuation. Each Init* fixes the function's
// constants; the attenuation functions then give A at a distance d.
void InitDiffraction(PathState& s);
double DiffractionAttenuation(const PathState& s, double d);
void InitLineOfSight(PathState& s);
double LineOfSightAttenuation(const PathState& s, double d);
void InitScatter(PathState& s);
double ScatterAttenuation(PathState& s, double d);

// Reference attenuation at s.dist: fixes the ranges' lines and chooses the range.
void ReferenceAttenuation(PathState& s);

// Variability: the loss quantile for the standard normal deviates of time, location
// and situation (A = A_ref - V_med - Y_R - sigma_S z_c, softened below 0).
double Variability(PathState& s, double zt, double zl, double zc);

// Helper functions of the algorithm.
double KnifeEdgeAttenuation(double v2);          // Alg. A(v, 0), Fresnel-Kirchhoff knife edge
double HeightGainFunction(double x, double pk);  // Alg. F(x, K), smooth-earth height gain
double FrequencyGainFunction(double r, double et);  // Alg. H_01(r, eta_s)
double ScatterFunction(double td);               // Alg. F(theta d)
double ClimateCurve(double c1, double c2, double x1, double x2, double x3, double de);

inline double PositiveDifference(double x, double y) { return x > y ? x - y : 0.0; }

}  // namespace itm
