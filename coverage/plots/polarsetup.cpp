/*
 * Turns the coverage plot globals and the network model into values a dialog or a polar run can
 * use, and hands results back through return values and reference arguments. Thresholds make a
 * round trip: PolarThresholdPair turns the stored pair into box values and StoredThreshold turns a
 * box value back, with dBm as the stored form for both the dBm and the microvolt unit. The net and
 * antenna lookups read the unit, net and system tables by index and check bounds on units and
 * systems first. The preview functions work from their arguments, except that rainbow colours come
 * from the shared palette.
 */
#include "coverage/plots/polarsetup.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/workpool.h"
#include "network/netmodel.h"
#include "platform/numbertext.h"   // LocaleSigned, RegionalGeneralNumber
#include "platform/numeric.h"
#include "radio/linkgeometry.h"
#include "network/netproject.h"      // CoverageTextName
#include "render/legend.h"
#include "render/settings_vars.h"   // LevelPalette

#include <QLocale>

#include <algorithm>
#include <cmath>

// Levels, profile points and threads come from calls, so they are fixed at the moment the record
// is built, like the copied globals.
PolarRun PolarRunOfState()
{
    PolarRun r;
    r.unitA = PlotUnits.unitA;
    r.unitB = PlotUnits.unitB;
    r.net = PlotUnits.net;
    r.aztMin = AztMin;
    r.aztMax = AztMax;
    r.aztInc = AztInc;
    r.dMax = DMax;
    r.dMin = DMin;
    r.direction = CovDir;
    r.thresholdMode = ThresholdMode;
    r.low = CovLow;
    r.high = CovHigh;
    r.areaStyle = AreaStyle;
    r.areaColour = ColorArea;
    r.contour = Contour;
    r.contourColour = ColorContour;
    r.flags = PlotFlags;
    r.netLineStyle = NetLineStyle;
    r.patternFile = PatternFile;
    r.antennaAzimuth = AntAzt;
    r.antennaTilt = AntElv;
    r.drawAntenna = CovAntDraw != 0;
    r.levels = RainbowLevels();
    r.palette = LevelPalette;
    r.legendPosition = CoverageLegendPosition;
    r.legendKind = LegendKind;
    r.maxProfilePoints = MaxProfilePoints();
    r.threads = CoverageThreads();
    r.dataFileName = CoverageTextName;
    return r;
}

double MicrovoltsOfDbm(double dbm)
{
    // -107 dBm gives 1 microvolt and -67 dBm gives 10^(40/20) = 100.
    return std::pow(10.0, (dbm + 107.0) / 20.0);
}

double DbmOfMicrovolts(double microvolts)
{
    // Clamping before the logarithm keeps it finite for zero or negative input: 0 becomes 1e-20,
    // which yields -507 and is then held to -200.
    const double v = std::clamp(microvolts, 1e-20, 1e20);
    return std::clamp(20.0 * std::log10(v) - 107.0, -200.0, -10.0);
}

// The same bounds are repeated as literals in PolarThresholdPair, StoredThreshold and
// DbmOfMicrovolts, so a changed range must be changed there too.
ThresholdLimits ThresholdLimitsOf(int unit)
{
    switch (unit) {
    case kUnitSUnits: return {1, 60, 0.1};
    case kUnitMicrovolts: return {1e-20, 1e20, 0.0001};
    case kUnitFieldStrength: return {-9, 200, 0.1};
    default: return {-200, -10, 0.1};
    }
}

ThresholdPair PolarThresholdPair(int unit, float covLow, float covHigh)
{
    ThresholdPair p;
    const double lowIn = covLow, highIn = covHigh;
    switch (unit) {
    case kUnitSUnits:
        // The stored pair carries no unit, so the value of the low one decides whether it fits. A
        // low of -107 left from dBm fails here and gives the default 1..40.
        if (lowIn > 0) {
            p.low = std::clamp(lowIn, 1.0, 60.0);
            p.high = std::max(p.low, std::min(60.0, highIn));
        } else {
            p.low = 1;
            p.high = 40;
        }
        p.pattern = QStringLiteral("0");
        break;
    case kUnitFieldStrength:
        // Anything from -10 down counts as a dBm leftover and selects 50..200, while -9.5 is
        // accepted and raised to -9.
        if (lowIn > -10) {
            p.low = std::clamp(lowIn, -9.0, 200.0);
            p.high = std::max(p.low, std::min(200.0, highIn));
        } else {
            p.low = 50;
            p.high = 200;
        }
        p.pattern = QStringLiteral("0");
        break;
    default: {
        double lo = -107, hi = -67;
        // These defaults stay when the stored low is zero or positive; in microvolts they show as
        // 1 and 100.
        if (lowIn < 0) {
            lo = std::clamp(lowIn, -200.0, -10.0);
            // The outer max keeps the pair ordered: a stored -80 and -90 gives -80 for both.
            hi = std::max(lo, std::min(-10.0, highIn));
        }
        if (unit == kUnitMicrovolts) {
            p.low = MicrovoltsOfDbm(lo);
            p.high = MicrovoltsOfDbm(hi);
            p.pattern = QStringLiteral("0.0000");
        } else {
            p.low = lo;
            p.high = hi;
            p.pattern = QStringLiteral("0.0");
        }
        break;
    }
    }
    return p;
}

QString BoxNumberText(double value, const QString& pattern)
{
    return LocaleSigned(value, pattern);
}

float StoredThreshold(int unit, double value)
{
    switch (unit) {
    case kUnitSUnits: return float(std::clamp(value, 1.0, 60.0));
    case kUnitMicrovolts: return float(DbmOfMicrovolts(value));
    case kUnitFieldStrength: return float(std::clamp(value, -9.0, 200.0));
    default: return float(std::clamp(value, -200.0, -10.0));
    }
}

bool FillLevelValues(int unit, double lo, double hi, bool roundOthers, std::array<float, 11>& values)
{
    if (unit == kUnitMicrovolts) {
        // The low test comes first so the division never sees zero, and the negated comparisons
        // also reject NaN.
        if (!(lo > 0) || !(hi / lo > 0))
            return false;
        // For 1 to 100 microvolts the ratio is 2, so k = 5 gives 10^1 = 10, the middle in dB
        // rather than the arithmetic middle.
        const double ratio = std::log10(hi / lo);
        for (int k = 0; k <= 10; ++k)
            values[size_t(k)] = float(std::nearbyint(lo * std::pow(10.0, k * ratio / 10.0) * 100.0) / 100.0);
        return true;
    }
    for (int k = 0; k <= 10; ++k) {
        // From -107 to -67 the step is 4, so k = 3 gives -95.
        const double v = lo + k * (hi - lo) / 10.0;
        values[size_t(k)] = float(roundOthers ? std::nearbyint(v * 10.0) / 10.0 : v);
    }
    return true;
}

std::vector<int> CommonNetsOf(int central, int mobile)
{
    std::vector<int> nets;
    if (central < 1 || mobile < 1 || central == mobile || !Units.InBounds(central) || !Units.InBounds(mobile))
        return nets;
    // Bit 0 of the flags marks a placed unit; the bounds test above must precede this indexing.
    if ((Units(central).flags & 1) == 0 || (Units(mobile).flags & 1) == 0)
        return nets;
    for (int n = 1; n <= Nets.Upper(); ++n)
        if ((NetMember.Get(n, central) & 0x80) != 0 && (NetMember.Get(n, mobile) & 0x80) != 0)
            nets.push_back(n);
    return nets;
}

bool CentralReceivesFor(int covDir, double gainCentralToMobile, double gainMobileToCentral)
{
    // Equal gains count as the central unit receiving, and a covDir other than 1 or 2 gives false.
    return covDir == 1 || (covDir == 2 && !(gainMobileToCentral > gainCentralToMobile));
}

bool NetAntennaOf(int net, int unit, bool roundAzimuth, NetAntenna& antenna)
{
    const int s = NetMemberSystem.Get(net, unit);
    // Returning here leaves the caller's antenna untouched.
    if (!RadioSystems.InBounds(s))
        return false;
    antenna.file = SystemAntenna.Get(s);
    if (antenna.file.trimmed().isEmpty())
        antenna.file = QStringLiteral("omni.ant");
    antenna.gain = RadioSystems(s).AntennaGain;
    const int a = NetMemberAzimuth.Get(net, unit);
    // One field holds two meanings: 1234 is a fixed 123.4 degrees, while 10005 points at unit 5.
    // In the second case the net's stored tilt is ignored, and the computed tilt is not rounded
    // even when roundAzimuth is set.
    if (a > 9999) {
        const int target = a - 10000;
        double ab = -1, ba = -1;
        UnitAzimuths(unit, target, ab, ba);
        antenna.azimuth = float(roundAzimuth ? std::nearbyint(ab * 10.0) / 10.0 : ab);
        antenna.tilt = float(UnitElevationAngle(net, unit, target));
    } else {
        antenna.azimuth = float(a / 10.0);
        antenna.tilt = float(NetMemberTilt.Get(net, unit) / 10.0);
    }
    return true;
}

PreviewPoints PolarPreviewPoints(int c, const std::function<double()>& random)
{
    PreviewPoints p{};
    for (int b = 0; b < 72; ++b) {
        const double angle = b * 5.0 * num::kDegToRad;
        // Drawn once per direction, outside the ring loop, so all 13 points of a ray share one
        // radius and keep their order. Without a generator the rings are plain circles.
        const double u = random ? random() : 0.0;
        const double radius = c * (1.0 + u);
        for (int d = 0; d <= 12; ++d) {
            // With c = 120 and u = 0 the outermost point lies at 13 * 120 / 24 = 65 and the
            // innermost at 5.
            const double dist = (13 - d) * radius / 24.0;
            p[size_t(d)][size_t(b)] = {int(std::nearbyint(c + dist * std::cos(angle))),
                                       int(std::nearbyint(c + dist * std::sin(angle)))};
        }
    }
    // The closing point is copied because computing it would draw a new random radius and leave
    // the ring open.
    for (int d = 0; d <= 12; ++d)
        p[size_t(d)][72] = p[size_t(d)][0];
    return p;
}

int32_t PolarPreviewRingColour(int ring, bool netStyle, bool rainbow, int32_t fillColour)
{
    // Net style wins over rainbow when both are set. Red sits in the low byte, so 0x0000FF is red.
    if (netStyle)
        return ring == 0 ? 0x0000FF : ring <= 5 ? 0x00FFFF : 0x00FF00;
    // With 3 levels in use, ring 7 takes entry 2, so the inner rings repeat the last used colour.
    if (rainbow)
        return ColorRefFromRgb(LevelPaletteColour(LevelPalette[size_t(std::min(ring, RainbowLevels() - 1))]));
    return fillColour;
}

QString SingleBoxText(double v)
{
    // Narrowing to float first drops digits a Single cannot hold, so the text matches the value as
    // stored.
    return RegionalGeneralNumber(double(float(v)), 7);
}
