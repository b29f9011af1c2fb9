// The picture settings of the program's settings table.
#include "picture/settings_vars.h"
#include "runtime/settingstable.h"

// Appends the PNG save options to the caller's table, tying each row to a field of the shared
// PicSaveOptions record.
void AddPictureSettings(SettingRows& rows)
{
    using namespace StartupStep;
    PicSaveOptionsRecord& o = PicSaveOptions;
    // Read and write numbers are separate sequences, 44 to 46 and 37 to 39, each rising by one per
    // row.
    rows.push_back(LimitedSetting("PngTransparency", QStringLiteral("255"), 1, 255, o.PngTransparency).Read(General, 44).Write(37));
    rows.push_back(BoolSetting("PngWhiteTrans", QStringLiteral("True"), o.PngWhiteTrans).Read(General, 45).Write(38));
    rows.push_back(BoolSetting("PngOptPallette", QStringLiteral("False"), o.PngOptPallette).Read(General, 46).Write(39));
}
