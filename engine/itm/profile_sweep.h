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
// - The receiver's horizon: scanned from the receiver outward, with the model's
//   distances (accumulated from the path length down), and ended as soon as the
//   highest point of the cut can no longer rise above the angle found (a bound
//   from the prefix maximum).
// - The mean elevation and the fits: prefix sums (extended precision) of the
//   heights and of the heights times their index.
//
// The indexes of the fits are computed exactly as the model computes them; the
// sums differ from the model's sequential ones only in rounding.
#pragma once

#include <vector>

#include "engine/itm/itm_state.h"

namespace itm {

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
    double maxInner_ = -1e300;   // the highest of z[1..i-1]
    std::vector<long double> sum0_, sum1_;   // sum over j < k of (z[j] - zref) and j (z[j] - zref)
    std::vector<int> hull_;                  // indexes of the upper hull, by distance
    std::vector<double> da_;                 // distance of point k from A, accumulated
    mutable std::vector<double> db_;         // distance of point k from B in the current cut
};

}  // namespace itm
