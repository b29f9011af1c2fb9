// The start-up settings: one table of every program-wide key, in reading order,
// with its default, its read-as rule and the variable it sets. Start-up reads the
// rows of each of its steps with ReadStartupSettings(step); the closing sequence
// writes values back in the matching write form with StartupSettingText(key);
// keys match without case ("DrawFontBold" finds the row read as "DrawFontbold").
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "runtime/settings_vars.h"
#include "terrain/settings_vars.h"
#include "geo/settings_vars.h"
#include "picture/settings_vars.h"
#include "render/settings_vars.h"
#include "network/settings_vars.h"
#include "network/settings_vars.h"
#include "radio/settings_vars.h"
#include "network/settings_vars.h"
#include "imagery/settings_vars.h"
#include "live/settings_vars.h"
#include "network/settings_vars.h"

enum class ReadAs { Text, Number, Boolean, Leading, Limited };

// Steps of the start-up sequence that read settings.
namespace StartupStep {
enum : int {
    Coordinates = 7,    // "Coor"
    AppIdentity = 17,   // "AppId"
    Home = 18,          // home position and cursor read-out
    LandCover = 19,     // land-cover settings
    General = 21,       // the other program-wide settings
    Sources = 23,       // elevation source rows
    Ignore = 24,        // "IGNMIS"
    Recent = 25,        // "Previous7".."Previous0"
    Gps = 34,
    Aprs = 35,
    Plots = 37,
};
}

struct StartupSetting {
    int step;
    QString key;
    QString def;          // the default handed to GetIniSetting
    ReadAs readAs;
    double lo = 0, hi = 0;  // the range of ReadAs::Limited
    // Applies the stored text to the variable by the row's rule; false when the
    // text did not convert (the variable is then unchanged).
    std::function<bool(const QString&)> apply;
    // The variable's value in its write form (empty function: not written back).
    std::function<QString()> text;
};

// The table, in reading order. The program folder is taken from ProgramFolder().
const std::vector<StartupSetting>& StartupSettings();
// Reads every row of step through GetIniSetting, then runs the step's follow-up
// (the 0x38 bits of CoordinateFormat, ProfileExportPoints, the user-agent default,
// the GPS replay bit). The recent list (step 25) goes through AddRecentFile.
void ReadStartupSettings(int step);
// Reads every step in order (tests and tools).
void ReadAllStartupSettings();
// The current value of key's variable in its write form; empty when unknown.
QString StartupSettingText(const QString& key);
// Writes key's current value in its write form through SaveIniSetting (the closing
// sequence calls it in its own order). False for an unknown key or a failed write.
bool SaveStartupSetting(const QString& key);

#include "runtime/programfolder.h"   // ProgramFolder, named by the defaults
