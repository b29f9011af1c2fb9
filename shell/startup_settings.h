// The program's settings table, assembled from the rows each folder declares in
// its settings.cpp (runtime/settingstable.h has the row type and the machinery).
// Start-up reads the rows of each of its steps with ReadStartupSettings(step); the
// closing sequence writes the rows that have a write order (ClosingSettings in
// shell/closing.h); keys match without case ("DrawFontBold" finds the row read as
// "DrawFontbold").
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "runtime/programfolder.h"   // ProgramFolder, named by the defaults
#include "runtime/settingstable.h"
#include "runtime/settings_vars.h"
#include "terrain/settings_vars.h"
#include "geo/settings_vars.h"
#include "picture/settings_vars.h"
#include "render/settings_vars.h"
#include "network/settings_vars.h"
#include "radio/settings_vars.h"
#include "imagery/settings_vars.h"
#include "live/settings_vars.h"

using StartupSetting = SettingRow;

// The whole table: every folder's rows, read-only, write-only and both.
const SettingRows& ProgramSettings();
// The rows start-up reads, in reading order. The program folder is taken from ProgramFolder().
std::vector<StartupSetting> StartupSettings();
// Reads every row of step through GetIniSetting, then runs the rows' follow-ups
// (the 0x38 bits of CoordinateFormat, ProfileExportPoints, the user-agent default,
// the GPS replay bit). The recent list (step 25) goes through AddRecentFile.
void ReadStartupSettings(int step);
// Reads every step in order (tests and tools).
void ReadAllStartupSettings();
// The current value of key's variable in its write form; empty when unknown.
QString StartupSettingText(const QString& key);
// Writes key's current value in its write form through SaveIniSetting. False for an
// unknown key or a failed write.
bool SaveStartupSetting(const QString& key);
