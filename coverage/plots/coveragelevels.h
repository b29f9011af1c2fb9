// Coverage thresholds as margins over the receiver threshold: the one place where
// thresholds in S-units, dBm, microvolts (stored as dBm) or field strength are
// converted into the quantity the link engine gives (loss against the budget).
#pragma once

#include <cstdint>

struct CoverageLevelsResult {
    float TxLevel = 0;      // dBm: transmit power - line loss + antenna gain of the transmitter
    float RxGain = 0;       // dBi: antenna gain of the receiving system
    float RxLoss = 0;       // dB: line loss of the receiving unit in the net
    float RxThreshold = 0;  // dBm: receiver threshold of the receiving system
    float LowMargin = 0;    // dB over RxThreshold of the low threshold
    float HighMargin = 0;   // dB over RxThreshold of the high threshold
};

// Field-strength constant: E (dBuV/m) = P (dBm) + 77.21 + 20 log10 f(MHz) - G (dBi)
// for a half-wave reference over 50 ohm (e.g. ITU-R P.525 / common link-budget form).
inline constexpr double kFieldStrengthConstant = 77.21;
// The smallest transmit power taken, W (a power of 0 W or less reads as -90 dBm).
inline constexpr double kMinTxPowerW = 1e-12;

// Fills result for unitA transmitting to unitB in net (reverse != 0: unitB
// transmits to unitA). thresholdMode 0 S-units (codes 1..9 = S1..S9, above 9 =
// S9 + that many dB), 3 dBuV/m, any other dBm. fillColor 0 (rainbow) makes the S-unit
// high margin half a step above the low one. False, with result untouched, when a
// unit, the net or a system number lies outside the tables or a value is not finite.
bool CoverageLevels(CoverageLevelsResult& result, int unitA, int unitB, int net, int thresholdMode,
                    int32_t fillColor, int reverse, float low, float high, float freqMHz);
