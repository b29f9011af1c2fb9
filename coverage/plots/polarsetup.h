// The state logic of the coverage dialogs, without windows: what the threshold
// boxes show for a threshold unit, how a box value is stored, the rainbow level
// values, the nets two units share, the central antenna taken from a net, the
// direction whose receiver threshold counts, and the geometry and colours of the
// polar dialog's style preview.
#pragma once

#include "coverage/plots/polarcoverage.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPoint;

// The polar run the coverage plot state describes: PlotUnits, the sector and
// distances, thresholds, style, central antenna, legend, rainbow palette and
// levels, the profile point limit, the thread count and the data file's name.
PolarRun PolarRunOfState();

// Threshold units (ThresholdMode, CombThresholdMode).
inline constexpr int kUnitSUnits = 0;
inline constexpr int kUnitDbm = 1;
inline constexpr int kUnitMicrovolts = 2;
inline constexpr int kUnitFieldStrength = 3;

// Microvolts at the receiver input of a level in dBm: 10^((dBm + 107) / 20).
double MicrovoltsOfDbm(double dbm);
// dBm of a microvolt value: 20 log10(v held to 1E-20..1E20) - 107, held to -200..-10.
double DbmOfMicrovolts(double microvolts);

// The range of a threshold box in a unit, and the least gap between the two boxes.
struct ThresholdLimits {
    double low = 0;
    double high = 0;
    double gap = 0;
};
ThresholdLimits ThresholdLimitsOf(int unit);

// What the polar dialog's two threshold boxes show for a unit, from CovLow and
// CovHigh (microvolts from the dBm pair), and the number pattern of the unit.
struct ThresholdPair {
    double low = 0;
    double high = 0;
    QString pattern;   // "0", "0.0", "0.0000"
};
ThresholdPair PolarThresholdPair(int unit, float covLow, float covHigh);

// A number as a box shows it: FormatSigned with the pattern, the decimal point
// being the locale's decimal separator.
QString BoxNumberText(double value, const QString& pattern);

// A Single as a box shows it: up to 7 significant digits, the locale's decimal
// separator.
QString SingleBoxText(double value);

// A threshold box value stored into CovLow / CovHigh: S-units held to 1..60, dBm
// to -200..-10, microvolts converted to dBm, dBuV/m held to -9..200.
float StoredThreshold(int unit, double value);

// The 11 rainbow level values between lo and hi: in microvolts equal steps in dB
// (lo x 10^(k log10(hi / lo) / 10)) rounded to 2 decimals, else equal steps,
// rounded to 1 decimal only when roundOthers. False (values unchanged) in
// microvolts when lo <= 0 or hi / lo is not positive.
bool FillLevelValues(int unit, double lo, double hi, bool roundOthers, std::array<float, 11>& values);

// The nets both units are members of, in net order; none when a unit is 0, the
// units are the same, or either is not placed.
std::vector<int> CommonNetsOf(int central, int mobile);

// The central unit receives in the plotted direction: CovDir 1, or CovDir 2 when
// the system gain mobile -> central is not larger than central -> mobile.
bool CentralReceivesFor(int covDir, double gainCentralToMobile, double gainMobileToCentral);

// A unit's antenna as the net sets it: the system's pattern file, the system's
// antenna gain, and the azimuth and tilt of the net (tenths of a degree), or,
// for an azimuth of 10000 + k, toward unit k (azimuth rounded to 0.1 degree when
// roundAzimuth, tilt the elevation angle between the antennas). False when the
// unit has no system in the net.
struct NetAntenna {
    QString file;
    double gain = 0;
    float azimuth = 0;
    float tilt = 0;
};
bool NetAntennaOf(int net, int unit, bool roundAzimuth, NetAntenna& antenna);

// ---- the polar dialog's style preview ----

// The preview's points: 13 rows (d = 0..12) of 73 points (b = 0..72, point 72 =
// point 0) around the centre (c, c); direction b at b x 5 degrees gets the radius
// R = c (1 + u) with u = random() in [0, 1), and row d lies at (13 - d) R / 24.
using PreviewPoints = std::array<std::array<std::array<int, 2>, 73>, 13>;
PreviewPoints PolarPreviewPoints(int c, const std::function<double()>& random);

// The fill colour (0x00BBGGRR) of preview ring o (0 outermost .. 11): net style
// red, 5 x yellow, then green; rainbow the palette entry min(o, levels - 1);
// otherwise the single fill colour.
int32_t PolarPreviewRingColour(int ring, bool netStyle, bool rainbow, int32_t fillColour);
