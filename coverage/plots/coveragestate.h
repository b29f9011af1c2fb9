// The coverage plot state: the one set of variables that the coverage dialogs
// fill and the coverage computations read (they take no arguments), and that the
// batch job runner fills itself before it starts a plot.
//
// The record kept with the project (CoverageSettings) and the combined-coverage
// values that a new project sets live with the project model; the names below
// reach them under the names the coverage code uses.
#pragma once

#include "network/settings_vars.h"   // CombSize, PlotFlags, LevelValues
#include "network/coveragesettings.h"
#include "render/settings_vars.h"           // RainbowNbCol, CoverageLegendPosition

#include <QString>

#include <cstdint>

// ---- the project record under its field names ----
inline float& DMax = CoverageSettings.MaxDistance;          // km
inline float& DMin = CoverageSettings.MinDistance;          // km
inline float& AztMin = CoverageSettings.AzimuthMin;         // degrees clockwise from north
inline float& AztMax = CoverageSettings.AzimuthMax;
inline float& AztInc = CoverageSettings.AzimuthStep;
inline float& AntAzt = CoverageSettings.AntennaAzimuth;
inline int16_t& ThresholdMode = CoverageSettings.ThresholdMode;   // 0 S-units, 1 dBm, 2 uV, 3 dBuV/m
inline int16_t& AreaStyle = CoverageSettings.AreaStyle;     // 1 fill, 2 solid, 4 blur
inline int32_t& ColorArea = CoverageSettings.AreaColor;     // 0x00BBGGRR; 0 = rainbow
inline int16_t& Contour = CoverageSettings.ContourStyle;    // contour width 0..2
inline int32_t& ColorContour = CoverageSettings.ContourColor;
inline int32_t& FillColor = RememberedAreaColor;            // last single fill colour
inline float& SensorH = CoverageSettings.SensorHeight;      // visual observer's eye above ground, m
inline float& TargetH = CoverageSettings.TargetHeight;      // visual target height, m
inline int32_t& VisualColor = CoverageSettings.VisualColor; // visual coverage fill, 0x00BBGGRR

// AreaStyle bits.
inline constexpr int kAreaFill = 1;
inline constexpr int kAreaSolid = 2;
inline constexpr int kAreaBlur = 4;

// PlotFlags bits.
namespace PlotFlag {
inline constexpr int DataFile = 0x1;
inline constexpr int Frames = 0x2;
inline constexpr int UnselectedToo = 0x4;
inline constexpr int NoBackground = 0x8;
inline constexpr int Small = 0x10;
inline constexpr int NetAntenna = 0x20;
inline constexpr int MaxRange = 0x40;
inline constexpr int Opaque = 0x80;
inline constexpr int Sound = 0x100;
inline constexpr int BestStation = 0x200;
inline constexpr int BandOnly = 0x400;
inline constexpr int SumLevels = 0x800;
inline constexpr int SignalFile = 0x1000;
inline constexpr int NetStyle = 0x2000;
inline constexpr int PngFrames = 0x4000;
}  // namespace PlotFlag

// ---- scalars of the coverage plots ----
extern float CovLow;            // lower threshold in the unit of ThresholdMode
extern float CovHigh;           // upper threshold
extern uint8_t CovDir;          // 0 central transmits, 1 central receives, 2 the worse
extern uint8_t CovAntDraw;      // draw the central antenna's outline after the polar plot
extern int16_t CentralReceives; // 1 when the central unit receives in the plotted direction
extern int16_t CovIndex;
extern int16_t CovAutoset;
extern int16_t UseSelection;    // -1 = only inside the picture's selection
extern int16_t CombNet;
extern int16_t CombMobile;
extern int16_t CombThresholdMode;
extern int16_t CombFixedRole;   // 0 the fixed stations receive, 1 they transmit
extern int16_t CombRainbow;
extern float IntfSI;            // lead in dB of a best station; the interference ratio
extern int16_t IntfUnit;        // the interfering transmitter (transmitter 2)
extern int32_t IntfColor;       // interference cells where the ratio is missed, 0x00BBGGRR
extern float IntfAD;            // maximum delay, s; above 0 selects the delay mode
extern int32_t IntfADcol;       // cells where the ratio is missed but the delay acceptable
extern float IntfTO1;           // time offsets of transmitter 1 and 2, s (delay mode)
extern float IntfTO2;
extern float FresnelMin;        // clearance band of the Fresnel-zone plot, first-zone radii
extern float FresnelMax;
extern QString PatternFile;     // central antenna pattern; "omni.ant" = isotropic
extern float AntElv;            // central antenna tilt, degrees

// The combined-coverage thresholds 0..7: element m is the low threshold of
// threshold unit m, element m + 4 the high one. Indexes outside 0..7 are held
// to the nearest end.
float& CombThresholds(int i);

// The nominal system gains left by the last link budget, dB.
double NominalGainAB();
double NominalGainBA();

// The number of rainbow levels in use: "RainbowNbCol" held to 3..12.
int RainbowLevels();

// The largest number of profile points of the coverage plots: the setting
// "MaxPflPts" (default 2000), never more than the profile arrays hold.
int MaxProfilePoints();

// The message of a coverage data file that did not reach the disk (the old file
// stays): "Не вдається записати файл <path>", a line break and the system's reason.
QString CoverageDataFailedText(const QString& path, const QString& reason);
