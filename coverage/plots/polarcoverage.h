// Polar coverage: the coverage of one central station drawn as a fan of cells
// around it, one terrain profile and one engine run per azimuth.
#pragma once
#include "platform/hookslot.h"

#include "coverage/plots/coveragelevels.h"
#include "coverage/plots/coveragetarget.h"

#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class OperationFeedback;

// Services of the coverage studies that the plots call; set by
// BindCoverageServices (coverage studies). Unset ones are skipped.
struct CoverageRunHooksRecord {
    Hook<void(const CoverageTarget&)> askRedrawGrey{"CoverageRunHooks.askRedrawGrey"};
    Hook<void(int plotFlags)> playSound{"CoverageRunHooks.playSound"};
    Hook<void(const QString&)> appendLog{"CoverageRunHooks.appendLog"};
    Hook<void(const CoverageTarget&, int16_t unit, const QString& file, float azimuth, bool disc,
                       bool large)>
        drawAntennaPattern{"CoverageRunHooks.drawAntennaPattern"};
};
inline CoverageRunHooksRecord CoverageRunHooks;

// Status text of a coverage run that ended on an error.
inline constexpr const char* kCoverageErrorStatus = "Помилка обчислення покриття.";

// One computed point of a radial.
struct RadialPoint {
    float elevation = 0;   // ground elevation, m
    double margin = 0;     // dB over the receiver threshold (after the pattern gain)
};

// One radial: up to limit points along az from (x0, y0), steps of step pixels.
struct RadialInput {
    double az = 0;          // degrees, not reduced
    float x0 = 0, y0 = 0;   // station pixel
    double step = 0;        // pixels per distance step
    int limit = 0;          // distance steps
    int ny = 0;             // upper row bound of the grid
    double stepMetres = 0;  // ground length of a step
    double baseGain = 0;    // dB
    int slot = 0;           // antenna pattern slot
    float antAzimuth = 0, antTilt = 0;
    int16_t unitA = 0, unitB = 0, net = 0;
    float elevationA = 0;   // ground elevation of unit A (the kernel reads no unit)
};

// Samples the radial's profile and has the engine fill the loss of every point;
// points[j - 1] is point j (1 <= j <= count). An engine failure gives every point
// a loss of 1000 dB. Uses the shared profile arrays of the link engine.
std::vector<RadialPoint> ComputeRadial(const RadialInput& in);

// ComputeRadial's computation over a context of the caller's own: the pattern read
// in place (null = isotropic) with the rotation of its pointing, the points written
// to points[0..count-1] (room for limit points). Answers count; engineFailed tells
// that the engine failed (every point then has the 1000 dB loss). The kernel of one
// thread and of many.
struct LinkKernelContext;
struct AntennaPattern;
struct AntennaRotation;
int ComputeRadialKernel(LinkKernelContext& c, const RadialInput& in, const AntennaPattern* pattern,
                        const AntennaRotation& rotation, RadialPoint* points, bool& engineFailed);

// Everything one polar run reads besides the project model (units, nets, systems,
// the map and its grid): the dialog's setup fills it from the coverage plot state
// (PolarRunOfState, polarsetup.h), the batch job from its line. The run reads
// this record, never the plot state.
struct PolarRun {
    int16_t unitA = 0, unitB = 0, net = 0;   // central unit, mobile unit, net
    float aztMin = 0, aztMax = 360, aztInc = 1;   // sector and step, degrees
    float dMax = 0, dMin = 0;                // km
    uint8_t direction = 0;                   // as CovDir
    int16_t thresholdMode = 1;               // as ThresholdMode
    float low = 0, high = 0;                 // as CovLow, CovHigh
    int16_t areaStyle = 1;                   // as AreaStyle
    int32_t areaColour = 0;                  // as ColorArea; 0 = rainbow
    int16_t contour = 0;                     // contour width 0..2
    int32_t contourColour = 0;               // 0x00BBGGRR
    int flags = 0;                           // PlotFlag bits
    std::array<uint8_t, 3> netLineStyle{};   // as NetLineStyle
    QString patternFile;                     // central antenna pattern
    float antennaAzimuth = 0, antennaTilt = 0;
    bool drawAntenna = false;                // as CovAntDraw
    int levels = 12;                         // rainbow levels in use, 3..12
    std::array<QRgb, 12> palette{};          // the signal-level palette
    int16_t legendPosition = 0;              // as CoverageLegendPosition; 0 = no legend
    int16_t legendKind = 0;                  // as LegendKind
    int maxProfilePoints = 2000;             // distance steps of a radial at most (MaxProfilePoints)
    int threads = 1;                         // worker threads of the sweep
    QString dataFileName;                    // proposed name of the data file
    // A per-run engine context (the system constants and a profile buffer that do
    // not change across radials) belongs here when the engine offers one.
};

// Draws the polar coverage of the run's unit A on the target. True when the run
// went to its end; false when it did not start, was stopped (also by a Stop served
// while the operation frame ended), or failed (a zero step, a grid without column
// or row, thresholds that cannot be converted). Stop requests, progress and the
// data file's name go through feedback.
bool PolarCoverage(const PolarRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The same from the coverage plot state on the current map picture.
bool PolarCoverage();

// The number of azimuth steps - 1 of a sector (the sector passes north when
// aztMax < aztMin); -1 for a zero or invalid step.
int32_t PolarAzimuthCount(float aztMin, float aztMax, float aztInc);
