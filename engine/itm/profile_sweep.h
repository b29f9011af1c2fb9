// Running terrain statistics of one profile, for the losses at every point of it
// (the per-point mode of the engine): the profile is cut at point i = 1, 2, ...
// in turn, and the model runs on each cut with its horizons, mean elevation and
// least-squares fits taken from these statistics instead of from a pass over the
// cut. The terrain irregularity keeps its own bounded sampling, and the rest of
// the model is the same code as for a whole profile.
//
// - The transmitter's horizon: the upper convex hull of the points (distance,
//   elevation angle from A without the earth's bulge), the distances accumulated
//   interval by interval as the model does; the horizon for a given curvature is
//   the hull vertex that its slope touches (O(log n) per cut), its neighbours
//   compared with the model's own expression.
// - The receiver's horizon: scanned from the receiver outward with bounds (the
//   distance as m spacings, the angle within a margin of the model's), ended as
//   soon as the highest point at or beyond the scan (the prefix maximum) can no
//   longer reach the angle found; only the points that may reach it are computed
//   with the model's own distances, accumulated from the path length down
//   (SubtractionChain gives them without the serial loop). The last cut's horizon
//   point gives the first bound, and blocks of points that cannot reach it are
//   passed over.
// - The mean elevation and the fits: prefix sums (extended precision) of the
//   heights and of the heights times their index.
//
// The indexes of the fits are computed exactly as the model computes them; the
// sums differ from the model's sequential ones only in rounding.
#pragma once

#include <vector>

#include "engine/itm/itm_state.h"

namespace itm {

// The values x - xi, x - xi - xi, ... (k subtractions in this order, each rounded)
// exactly as the serial loop gives them, built at a cost that grows with the
// binades crossed rather than with the steps: within one binade [2^e, 2^(e+1))
// every difference that stays in it is x minus xi rounded to the binade's ulp, the
// same amount at each step, unless xi lies exactly half-way between two multiples
// of that ulp (then, and across the binade's lower edge, the steps are taken one
// by one). At(k) is then a lookup.
class SubtractionChain {
public:
    void Build(double x, double xi, int steps);
    double At(int k) const;   // 0 <= k <= steps; At(0) is x

private:
    struct Segment {
        int k0;      // the first step of the segment
        double x0;   // the value after step k0
        double r;    // subtracted at each further step of the segment (exactly)
    };
    double x_ = 0;
    std::vector<Segment> segments_;
};


class ProfileSweep {
public:
    // z: the profile of n intervals (heights as the model sees them; z[0] at A);
    // ground: the bare heights (the end point of a cut is bare ground); heightA:
    // A's structural antenna height.
    void Reset(const double* z, const double* ground, int n, double spacing, double heightA);
    // Moves the cut's end to point i (1 <= i <= n, never back). While the model
    // runs on the cut, the caller's array z holds ground[i] at index i.
    void SetEnd(int i);

    double MeanElevation() const;
    // s.dist, s.hg[1] and s.gme of the cut must be set.
    void FindHorizons(PathState& s) const;
    void Fit(double x1, double x2, double& z0, double& zn) const;

private:
    double Angle(int k) const;   // elevation angle of point k from A, without the bulge
    double AngleA(int k, double ae) const;   // the model's angle of point k from A

    const double* z_ = nullptr;
    const double* ground_ = nullptr;
    int n_ = 0;
    double spacing_ = 0;
    double za_ = 0;       // z[0] + heightA
    double zref_ = 0;     // offset of the prefix sums
    int end_ = 0;         // the cut's end i
    int added_ = 0;       // points 1..added_ are in the hull
    std::vector<long double> sum0_, sum1_;   // sum over j < k of (z[j] - zref) and j (z[j] - zref)
    std::vector<int> hull_;                  // indexes of the upper hull, by distance
    std::vector<double> da_;                 // distance of point k from A, accumulated
    std::vector<double> angle_;              // Angle(k), (z[k] - za) / da
    std::vector<double> prefixMax_;          // the highest of z[1..k]
    static constexpr int kBlock = 8;
    std::vector<double> blockMax_;           // the highest of z[b kBlock .. b kBlock + kBlock - 1]
    std::vector<double> span_, spanInverse_; // m spacings and its inverse, for the bounds of B's scan
    mutable SubtractionChain chain_;         // distances from B of cut chainCut_
    mutable int chainCut_ = 0;
    std::vector<int> brokenLinks_;           // cuts 2..j that do not link to the cut before
    struct Candidate {
        int k;
        double angle, error;   // the angle from B within error
    };
    mutable std::vector<Candidate> candidates_;   // points of B's scan that may be its horizon
    mutable int lastHorizonB_ = -1;               // B's horizon point in the last cut
};

}  // namespace itm
