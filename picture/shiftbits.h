#pragma once

// The shift state of a key or mouse event as the handlers see it.
inline constexpr int kShiftBit = 1, kCtrlBit = 2, kAltBit = 4;
