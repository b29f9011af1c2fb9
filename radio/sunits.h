// S-meter readings of a received level.
#pragma once

#include <cstdint>

// Frequency from which the second pair of S-unit settings applies, MHz.
inline constexpr float kSUnitVhfFrom = 30.0f;

// The S-meter reading of a level: 0..9 for S0..S9, or 10, 20, .., 60 for S9 plus
// that many dB. levelDbm is the received level, marginDb the same level over the
// receiver threshold. Below 30 MHz the S9 reference (microvolts over 50 ohm; 0 =
// count from the threshold, which is S1) and the dB per S-unit are the settings
// "SU1" and "SU2", from 30 MHz "SU3" and "SU4" (SUnitParams). A step of 0 is
// replaced by 6 (below 30 MHz) or 3 and the setting keeps the replacement.
int16_t SUnits(float levelDbm, float marginDb, float freqMHz);
