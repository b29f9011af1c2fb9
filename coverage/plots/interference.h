// Interference zone of two transmitters of one net: the picture, or its selection,
// cut into square cells; at each cell the received levels of both transmitters
// along the terrain decide between the "ratio reached", "ratio missed" and "delay
// acceptable" colours, or leave the cell as it is.
//
// Interference mode (maximum delay not above 0): transmitter 1 is the wanted
// station, transmitter 2 an interferer on the same channel. Delay mode: both send
// the same signal, and a cell whose ratio is missed is judged by the difference of
// the two arrival times (path length plus the transmitter's time offset).
#pragma once

#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/linkcontext.h"
#include "radio/antenna.h"

#include <QString>

#include <array>
#include <cstdint>

class OperationFeedback;

// The speed of light of the delay distances, m/s.
inline constexpr double kSpeedOfLight = 299792458.0;

// What a cell shows.
enum class InterferenceCell : uint8_t {
    None,           // left unchanged
    RatioReached,   // ColorArea
    RatioMissed,    // IntfColor
    DelayAccepted,  // IntfADcol
};

// One transmitter's values at a cell.
struct InterferenceLevel {
    bool computed = false;    // false: the profile had no interval (the cell is the transmitter's own)
    float level = 0;          // dB over the mobile's receiver threshold
    double pathLength = 0;    // m, antenna to antenna plus the offset distance (delay mode only)
    bool engineFailed = false;
};

// The colour rule of a cell. Level differences are compared in single precision.
// A cell where either transmitter has no computed value stays unchanged.
InterferenceCell InterferenceCellOf(bool delayMode, float threshold, float ratio, double maxDelayDistance,
                                    const InterferenceLevel& t1, const InterferenceLevel& t2);

// The earth radius at a latitude (degrees) on the ellipsoid with semi-axes a, b:
// the radius of the meridian ellipse there, 1 / sqrt((cos/a)^2 + (sin/b)^2), m.
double EllipseRadiusAt(double latitudeDeg, double a, double b);

// The straight distance between two antennas at distances ra and rb from the
// earth's centre, seen from it at the angle of np intervals of step metres on a
// sphere of radius earthRadius (law of cosines), m.
double AntennaChordLength(double ra, double rb, int np, double step, double earthRadius);

// What the kernel reads of a transmitter, taken once before the sweep.
struct InterferenceTransmitter {
    float lon = 0, lat = 0, elevation = 0;   // position and ground elevation (Units)
    float antennaHeight = 0;                 // UnitAntennaHeight in the net
    float nominalGain = 0;                   // NominalGainAB of its link budget, dB
    const AntennaPattern* pattern = nullptr; // a copy of its pattern; null = isotropic
    AntennaRotation rotation;
    double antennaRadius = 0;                // R + the antenna top above sea level, m
    double offsetDistance = 0;               // time offset x speed of light, m
    int32_t intervalLimit = -1;              // profile intervals at most; below 0: the setting's
};

// One transmitter's level (and, with delay, path length) at the cell (lon, lat),
// over a context of the caller's own (its parameter block holds the transmitter's
// link budget). Writes no global.
InterferenceLevel InterferenceCellKernel(LinkKernelContext& c, const InterferenceTransmitter& t, float lon,
                                         float lat, double earthRadius, bool delay);

// Everything one interference run reads besides the project model; the dialog
// fills it from the coverage plot state (InterferenceRunOfState).
struct InterferenceRun {
    int16_t wanted = 0, interferer = 0, mobile = 0, net = 0;
    int16_t thresholdMode = 1;
    float low = 0, high = 0;          // as CovLow, CovHigh
    float ratio = 10;                 // as IntfSI, dB
    float maxDelay = 0;               // as IntfAD, s
    std::array<float, 2> offsets{};   // as IntfTO1, IntfTO2, s
    int32_t colourReached = 0, colourMissed = 255, colourDelay = 65535;   // 0x00BBGGRR
    int16_t cellSize = 1;
    bool useSelection = false;
    int flags = 0;                    // PlotFlag bits 0x8, 0x10, 0x80
    struct Antenna {
        QString file;
        float azimuth = 0, tilt = 0;
        bool outline = false;         // UnitSelected bit 2
    };
    std::array<Antenna, 2> antennas;
    int maxProfilePoints = 2000;
    int threads = 1;
};
InterferenceRun InterferenceRunOfState();

// Paints the interference zone on the target. True when the run went to its end;
// false when it did not start (a transmitter off the grid, no valid units) or was
// stopped.
bool InterferenceCoverage(const InterferenceRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The same from the coverage plot state on the current map picture.
bool InterferenceCoverage();
