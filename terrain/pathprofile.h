// Terrain profiles sampled along the great circle straight from the elevation
// tiles (or from the map in memory), for the link computations and the exports of a
// link: the link profile (mode 0), a list of points (mode -1) or tab-separated text
// rows (modes above 0).
#pragma once
#include "platform/hookslot.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

struct ProfilePoint {
    double lat = 0;        // degrees
    double lon = 0;        // degrees
    double ray = 0;        // height of the direct ray above sea level, m
    double fresnel = 0;    // first Fresnel radius, m (0 without a net)
    double elevation = 0;  // ground elevation, m
    uint8_t cover = 0;     // land-cover class
};

// Entries 0..n of the last mode -1 call (a single entry after the other modes).
extern std::vector<ProfilePoint> ProfilePoints;

// The link state that the profile fills and reads, owned by the radio library
// (its PathProfile, LinkResults, PropParams and the net of the plotted units) and
// bound there; tests bind stand-ins. Unbound pointers are skipped.
struct PathProfileBindingType {
    double* heights = nullptr;    // entries 0..entries-1: 1 = n, 2 = step (m), 3.. = elevations
    uint8_t* classes = nullptr;   // land-cover class per entry
    double* losses = nullptr;     // per-point loss per entry (cleared here)
    int entries = 0;
    double* distanceKm = nullptr;
    double* azimuthAB = nullptr;
    double* azimuthBA = nullptr;
    float* lowest = nullptr;
    float* highest = nullptr;
    Hook<bool()> netSet{"PathProfileBinding.netSet"};           // the link has a net (Fresnel fields, refractivity)
    Hook<double()> frequencyMHz{"PathProfileBinding.frequencyMHz"};   // of the link's net
    Hook<double()> refractivity{"PathProfileBinding.refractivity"};   // surface refractivity N of the link's net
};
extern PathProfileBindingType PathProfileBinding;

// Speed of light over 2 as the first Fresnel radius constant: r = sqrt(d1 d2 / (D F))
// / 0.001827906 m with km and MHz.
inline constexpr double kFresnelConstant = 0.001827906;

// Samples the great circle from A to B. Heights are antenna heights above sea
// level (export modes only). Mode 0: fills the bound profile (n chosen here: at
// most "MaxPflPts", about 30 m apart, at least 5, never more than the profile
// holds), its classes and the link results. Mode -1: ProfilePoints with intervals
// + 1 points. Mode above 0: writes intervals + 1 rows to out (code page 1251, CR
// LF). True when "SRTMuse" is below 2 or a point had an elevation; false on
// coincident ends, 0 intervals outside the invalid-end case, or a failed write.
bool BuildPathProfile(double latA, double lonA, double heightA, double latB, double lonB, double heightB,
                      int32_t intervals, int16_t mode, QIODevice* out = nullptr);

// One text row of a profile point (without the line end); elevation NaN means none.
// The numbers take the locale's decimal separator (the export writes the user's, as
// in the lines before the rows; the path viewer reads either) and "-" for the minus.
QString ProfileRow(double distanceKm, double elevation, int cover, double clutterHeight, double lat, double lon,
                   double gridX, double gridY, double ray, double fresnel, const QLocale& locale = QLocale::c());
