// The coordinate settings of the program's settings table.
#include "geo/settings_vars.h"
#include "runtime/settingstable.h"

void AddGeoSettings(SettingRows& rows)
{
    using namespace StartupStep;
    rows.push_back(TextSetting("Coor", QStringLiteral("QRA"), CoordinateGridName).Read(Coordinates, 1).Then([] {
        if (SetCoordinateGridHook)
            SetCoordinateGridHook(CoordinateGridName);
    }));
    rows.push_back(NumberSetting("CursLabel", QStringLiteral("61"), CoordinateFormat).Read(Home, 6).Then([] {
        // A value stored before bit 0x20 existed gains the elevation and land-cover read-outs.
        if (!(CoordinateFormat & 0x20))
            CoordinateFormat = qint16(CoordinateFormat | 0x38);
    }));
}
