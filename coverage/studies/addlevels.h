// Sum of two signal cell values (tenths of a dB, inverted scale) as amplitudes.
#pragma once

#include <cstdint>

// -R(200 log10(10^(-a/200) + 10^(-b/200))), halves to even; a result outside the
// 16-bit range gives 0. A no-value operand (20000) drops out: AddLevels(20000, b) = b.
int16_t AddLevels(int16_t a, int16_t b);
