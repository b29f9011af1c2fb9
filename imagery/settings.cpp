// The map imagery and merge settings of the program's settings table.
#include "imagery/settings_vars.h"
#include "imagery/tilehosts.h"
#include "runtime/settingstable.h"

void AddImagerySettings(SettingRows& rows)
{
    using namespace StartupStep;
    rows.push_back(TextSetting("AdrgDrive", QStringLiteral("C"), AdrgFolder).Read(General, 12).Write(12));
    rows.push_back(LimitedSetting("ToporamaGrid", QStringLiteral("0"), 0, 1, SheetIndexGrid).Read(General, 20));
    rows.push_back(TextSetting("MergePath", QStringLiteral("\x01"), MergeFolder).Read(General, 57));
    rows.push_back(TextSetting("MergeFilter", QStringLiteral("*.png"), MergeFileFilter).Read(General, 58));
    // The built-in servers, overridable by hand; read only, never written.
    rows.push_back(TextSetting("WmsHost", QString::fromLatin1(BuiltInWmsHost), WmsHost).Read(General, 60));
    rows.push_back(TextSetting("NationalMapHost", QString::fromLatin1(BuiltInNationalMapHost), NationalMapHost)
                       .Read(General, 61));
    rows.push_back(TextSetting("ToporamaHost", QString::fromLatin1(BuiltInToporamaHost), ToporamaHost)
                       .Read(General, 62));
}
