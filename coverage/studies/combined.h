// Combined (multi-station) cartesian coverage: every cell of the picture gets the
// level of each selected station of a net, the best station and the strongest
// level (or the sum of all levels), drawn per station and combined at the end.
#pragma once
#include "platform/hookslot.h"

#include "coverage/plots/coveragelevels.h"
#include "coverage/plots/linkcontext.h"
#include "coverage/plots/coveragetarget.h"
#include "picture/signalgrid.h"
#include "radio/antenna.h"

#include <QRgb>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class OperationFeedback;

// The grids of the last run, columns 0..nx and rows 0..ny.
extern SignalGrid CombinedGrid;      // lowest station value, or the sum (0x800); NoProfile where no profile
extern SignalGrid BestStationGrid;   // unit number of the best station, 0 = none
// The levels of the last station computed, with LowMargin and HighMargin replaced
// by LossLimitLow and LossLimitHigh (tenths of a dB of loss against the budget).
extern CoverageLevelsResult CombinedLevels;

// One station's value at a cell merged into the cell's lowest value, best station
// and combined value. A station is the best while its value is at least dH below
// every other station's; sum combines the values with AddLevels.
void MergeStationValue(int16_t value, int16_t station, int32_t dH, bool sum, int16_t& lowest, int16_t& best,
                       int16_t& combined);

// A station's value of a link: R(R((pathLoss - gain) * 10) - lossLimitLow), held to
// the range of real values (below 19000).
int16_t StationCellValue(double pathLoss, double gain, int32_t lossLimitLow);

// One station's value at the cell (lon, lat): the mobile unit moved there, the
// profile built, the engine run and the station's pattern gain applied. NoProfile
// when no profile can be built. The link budget of the station must have run.
// Uses the shared profile arrays of the link engine; the mobile unit stays moved.
int16_t CombinedCellValue(int station, int mobile, int net, float lon, float lat, int slot, int32_t lossLimitLow);

// What every worker of a station's pass reads: the station's position and ground
// elevation, its pattern (a copy, so that no later load can change it under a
// worker; null = isotropic), the rotation of its pointing, LossLimitLow and the
// profile's interval limit (below 0: the setting's).
struct CombinedStationInput {
    float lon = 0, lat = 0, elevation = 0;
    const AntennaPattern* pattern = nullptr;
    AntennaRotation rotation;
    int32_t lossLimitLow = 0;
    int32_t intervalLimit = -1;
};
CombinedStationInput CombinedStation(int station, int slot, int32_t lossLimitLow, AntennaPattern& patternCopy);

struct CellOutcome {
    int16_t value = 0;          // as CombinedCellValue
    bool engineFailed = false;  // the engine failed: the value has the 1000 dB loss
};
// CombinedCellValue's computation over a context of the caller's own (the mobile
// position given as values): the kernel of one thread and of many.
CellOutcome CombinedCellKernel(LinkKernelContext& c, const CombinedStationInput& s, float lon, float lat);

// The frame picture name of a station: "cov" + number (4 digits) + "_" + the
// trimmed name, characters below "0" turned into "_" and no "_" doubled.
QString FrameName(int frame, const QString& unitName);

// Everything one combined run reads besides the project model (units, nets,
// systems, the map and its grid): the dialog's setup fills it from the coverage
// plot state (CombinedRunOfState, combinedsetup.h), the batch job from its line.
// The run reads this record, never the plot state.
struct CombinedRun {
    int16_t mobile = 0, net = 0;
    // By unit number (element 0 unused), as UnitSelected: bit 1 a station of the
    // study, bit 2 its antenna outline drawn.
    std::vector<int16_t> selected;
    // The stations' antennas by unit number (element 0 unused).
    struct Antenna {
        QString file;
        float azimuth = 0, tilt = 0;
    };
    std::vector<Antenna> antennas;
    int16_t cellSize = 1;                      // pixels per cell side
    bool useSelection = false;                 // only inside the picture's selection
    int flags = 0;                             // PlotFlag bits
    float lead = 0;                            // dB a best station leads by (IntfSI)
    int16_t thresholdMode = 1;                 // as CombThresholdMode
    std::array<float, 8> thresholds{};         // as CombThresholds(0..7)
    int16_t fixedRole = 0;                     // 0 the fixed stations receive, 1 they transmit
    std::array<uint8_t, 3> netLineStyle{};     // as NetLineStyle
    int16_t legendKind = 0;                    // as LegendKind
    int16_t legendPosition = 0;                // as CoverageLegendPosition; 0 = no legend
    int32_t fillColour = 0;                    // single fill colour, 0x00BBGGRR
    float dMax = 0;                            // km, with PlotFlag::MaxRange
    int levels = 12;                           // rainbow levels in use, 3..12
    std::array<QRgb, 12> palette{};            // the signal-level palette
    QString framesRoot;                        // the frames### folders go below it
    QString pictureExtension = QStringLiteral("bmp");   // frame pictures without PNG frames
    int maxProfilePoints = 2000;               // profile intervals at most (MaxProfilePoints)
    int threads = 1;                           // worker threads of a pass
    QString dataFileName;                      // proposed name of the data file
    // A per-run engine context (the system constants and a profile buffer that do
    // not change across cells) belongs here when the engine offers one.

    float Threshold(int i) const { return thresholds[size_t(std::clamp(i, 0, 7))]; }
    bool Selected(int unit, int bits) const
    {
        return unit >= 0 && size_t(unit) < selected.size() && (selected[size_t(unit)] & bits) == bits;
    }
};

// The fixed stations of a run: the units selected as stations (bit 1) that are
// members of its net, other than the mobile unit, and stand on the map.
std::vector<int> CombinedStations(const CombinedRun& run);
// The status line's text when a run has no station on the map (then nothing is
// computed, drawn or offered for keeping).
inline constexpr const char* kCombinedNoStationStatus = "Немає вибраних станцій на карті: покриття не обчислено.";

// Runs the combined coverage on the target. True when the run went to its end
// (also after No to the frames overwrite question); false when it did not start,
// was stopped (also by a Stop served while the operation frame ended) or failed.
// Stop requests, progress, the question and the data file's name go through feedback.
bool CombinedCoverage(const CombinedRun& run, const CoverageTarget& target, OperationFeedback& feedback);
// The same from the coverage plot state, on the current map picture or on target.
bool CombinedCoverage();
bool CombinedCoverage(const CoverageTarget& target);

// Opens the new PNG overlay picture of the main window's active window, which then
// becomes the current map picture (bound by the program; unset: none). The run
// without arguments calls it when PlotFlags has both 0x2 and 0x4000.
inline Hook<void()> CombinedPngOverlayHook{"CombinedPngOverlayHook"};
