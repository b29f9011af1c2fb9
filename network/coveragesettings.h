// The settings of the coverage plot windows, one record kept with every project,
// and the coverage values that a new project and the project loader set. The
// coverage subsystems read and write these directly.
#pragma once

#include "network/settings_vars.h"   // CombSize

#include <QString>

#include <array>
#include <cstdint>

// On disk 74 bytes, field after field, no gaps.
struct CoverageSettingsRecord {
    float MaxDistance = 0;      // outer distance of the polar plots, km
    float AzimuthMin = 0;       // first azimuth of the plotted sector, degrees
    float AzimuthMax = 0;       // last azimuth of the sector, degrees
    float AzimuthStep = 0;      // azimuth step, degrees
    float AntennaAzimuth = 0;   // antenna azimuth used by the plots, degrees
    QString AntennaFile;        // antenna pattern file of a batch job's plot, 20 characters
    int16_t ThresholdMode = 0;  // unit in which thresholds are shown
    float ThresholdLevel = 0;   // a level in dBm, only stored and restored
    int16_t AreaStyle = 0;      // style bits of the plotted area, 4 = gradient
    int32_t AreaColor = 0;      // single colour of the covered area (RGB); 0 = by signal level
    int16_t ContourStyle = 0;   // contour option of the plots
    int32_t ContourColor = 0;   // contour colour
    float SensorHeight = 0;     // observer height above ground, m
    float TargetHeight = 0;     // target height above ground, m
    float MinDistance = 0;      // inner distance of the plots, km
    int32_t VisualColor = 0;    // colour of the visual coverage (RGB)
};

inline constexpr int kCoverageSettingsBytes = 74;
inline constexpr int kCoverageAntennaFileLength = 20;

extern CoverageSettingsRecord CoverageSettings;

// Coverage values set by a new project and the loader; the coverage subsystems
// own their meaning.
extern float VisualAngleMin;            // elevation angle range of the visual coverage, degrees
extern float VisualAngleMax;
extern bool VisualTargetGround;         // the visual coverage target lies on the ground
extern int32_t CombineColor;            // RGB colour of the combined coverage drawing
// Four rows of (from, to), one per display unit of signal levels.
extern std::array<std::array<float, 2>, 4> CombineLevelRange;
// The single area colour that the coverage windows remember between plots.
extern int32_t RememberedAreaColor;
// What the antenna pattern viewer is asked to show; every opener writes it just
// before it shows the viewer (with the antenna azimuth in
// CoverageSettings.AntennaAzimuth and the gain in LinkResults.PathGainA).
struct PatternViewRecord {
    QString File;              // pattern file to preselect (case ignored)
    float ViewAzimuth = -1;    // -1 free browsing; other negatives: no view direction; else degrees
    float ViewElevation = 0;   // degrees, with a view azimuth of 0 or more
    float Tilt = 0;            // the given antenna's tilt, degrees
};
extern PatternViewRecord PatternView;
