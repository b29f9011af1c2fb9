// Start-up settings of radio link analysis. Header-only.
#pragma once

// S-unit scale: S9 level and dB per S-unit below 30 MHz, then from 30 MHz.
struct SUnitParamsRecord {
    float SU1 = 0, SU2 = 0, SU3 = 0, SU4 = 0;
};
inline SUnitParamsRecord SUnitParams;

#include <QString>

inline float FixElevThreshold = 0;  // antenna height (m) treated specially; 0 = off
inline QString AntennaFolder;       // where antenna pattern files are looked for, ends in "/"

// This folder's rows of the program's settings table (radio/settings.cpp).
#include <vector>
struct SettingRow;
void AddRadioSettings(std::vector<SettingRow>& rows);
