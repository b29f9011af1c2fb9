// The network model's settings of the program's settings table.
#include "network/settings_vars.h"
#include "runtime/settingstable.h"

// Appends the network model's rows to the caller's settings table, leaving rows already there in
// place. Each row ties a setting name and a text value to a global variable, then chains its read
// step and number and, usually, a separate write number.
void AddNetworkSettings(SettingRows& rows)
{
    using namespace StartupStep;
    const QString zero = QStringLiteral("0");
    rows.push_back(NumberSetting("HomeLat", QStringLiteral("45.5"), HomePosition.lat).Read(Home, 3).Write(47));
    rows.push_back(NumberSetting("HomeLon", QStringLiteral("-73.5"), HomePosition.lon).Read(Home, 4).Write(48));
    rows.push_back(NumberSetting("HomeSize", QStringLiteral("50"), HomePosition.size).Read(Home, 5).Write(49));
    rows.push_back(TextSetting("ObjectDrive", QStringLiteral("C"), ObjectEditorState.ObjectDrive).Read(General, 13).Write(13));
    rows.push_back(NumberSetting("UnitFontSize", zero, UnitFontSize).Read(General, 25).Write(5));
    // The hex escape ends at the slash, which is no hex digit; a letter such as "c" straight after
    // it would be taken into the escape.
    rows.push_back(TextSetting("ColorFile", QStringLiteral("\x01/colors.dat"), ObjectEditorState.ColorFile).Read(General, 42).Write(35));
    rows.push_back(TextSetting("ColorFile2", QStringLiteral("\x01/colors.dat"), ObjectEditorState.ColorFile2).Read(General, 43).Write(36));
    rows.push_back(LeadingSetting("RadioSysIndex", zero, RadioSysFileIndex).Read(General, 55).Write(53));
    rows.push_back(BoolSetting("SetSlave", QStringLiteral("False"), SetSlaveFlag).Read(General, 56).Write(54));
    // Unlike the other rows here, this one is given no write number.
    rows.push_back(LeadingSetting("CombSize", QStringLiteral("5"), CombSize).Read(Plots, 92));
    rows.push_back(LeadingSetting("UnitShowIfMember", zero, UnitShowIfMember).Read(Plots, 94).Write(41));
    // 32 sets bit 5 alone in PlotFlags.
    rows.push_back(LeadingSetting("CombSav", QStringLiteral("32"), PlotFlags).Read(Plots, 100).Write(50));
}
