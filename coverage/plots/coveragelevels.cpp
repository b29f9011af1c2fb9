#include "coverage/plots/coveragelevels.h"

#include "network/netmodel.h"
#include "radio/linkstate.h"     // UnitLineLoss
#include "radio/settings_vars.h" // SUnitParams

#include <cmath>

namespace {

// The S-unit step that stands for a step of 0, dB.
constexpr double kDefaultSUnitStep = 6.0;
// The frequency from which the second S-meter scale applies, MHz.
constexpr double kSecondScaleFromMHz = 30.0;
// S9 level reference: 1 uV over 50 ohm is -107 dBm.
constexpr double kMicrovoltDbm = -107.0;

const SystemRecord* SystemOf(int net, int unit)
{
    if (!NetMemberSystem.InBounds(net, unit))
        return nullptr;
    const int s = NetMemberSystem(net, unit);
    return RadioSystems.InBounds(s) ? &RadioSystems(s) : nullptr;
}

}  // namespace

bool CoverageLevels(CoverageLevelsResult& result, int unitA, int unitB, int net, int thresholdMode,
                    int32_t fillColor, int reverse, float low, float high, float freqMHz)
{
    const int tx = reverse == 0 ? unitA : unitB;
    const int rx = reverse == 0 ? unitB : unitA;
    const SystemRecord* ts = SystemOf(net, tx);
    const SystemRecord* rs = SystemOf(net, rx);
    if (ts == nullptr || rs == nullptr || !Nets.InBounds(net))
        return false;

    CoverageLevelsResult r;
    const double txLevel = 10.0 * std::log10(std::max(kMinTxPowerW, double(ts->TxPower))) + 30.0
                           - UnitLineLoss(net, tx) + ts->AntennaGain;
    const double rxGain = rs->AntennaGain;
    const double rxLoss = UnitLineLoss(net, rx);
    const double rxThr = rs->RxThreshold;

    double lowM = 0, highM = 0;
    if (thresholdMode == 0) {
        const bool second = freqMHz >= kSecondScaleFromMHz;
        const double s9 = second ? SUnitParams.SU3 : SUnitParams.SU1;
        double step = second ? SUnitParams.SU4 : SUnitParams.SU2;
        if (step == 0)
            step = kDefaultSUnitStep;
        const double s1 = s9 != 0 ? 20.0 * std::log10(s9) + kMicrovoltDbm - 8.0 * step - rxThr : 0.0;
        lowM = low <= 9 ? s1 + (low - 1) * step - step / 2 : 8 * step + s1 + low - 5;
        if (fillColor == 0)
            highM = lowM + step / 2;
        else
            highM = high <= 9 ? s1 + (high - 1) * step + step / 2 : 8 * step + s1 + high + 5;
    } else if (thresholdMode == 3) {
        const double k = 20.0 * std::log10(double(freqMHz)) + kFieldStrengthConstant + rxThr - rxGain + rxLoss;
        lowM = low - k;
        highM = high - k;
    } else {
        lowM = low - rxThr;
        highM = high - rxThr;
    }
    for (double v : {txLevel, rxGain, rxLoss, rxThr, lowM, highM})
        if (!std::isfinite(v))
            return false;
    r.TxLevel = float(txLevel);
    r.RxGain = float(rxGain);
    r.RxLoss = float(rxLoss);
    r.RxThreshold = float(rxThr);
    r.LowMargin = float(lowM);
    r.HighMargin = float(highM);
    result = r;
    return true;
}
