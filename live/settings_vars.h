// Start-up settings of live positions (GPS and APRS). Header-only.
#pragma once
#include "network/settings_vars.h"   // GpsSettings, which unit moves share
#include <QString>
#include <QtGlobal>



// This folder's rows of the program's settings table (live/settings.cpp).
#include <vector>
struct SettingRow;
void AddLiveSettings(std::vector<SettingRow>& rows);
