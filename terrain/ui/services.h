// Windows of other subsystems that the map properties and data parameters windows
// open. Each entry is set by the subsystem that owns the window; until then the
// call is only recorded in TerrainServiceCalls, by name, in order.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TerrainWindowServicesRecord {
    Hook<void(QWidget* owner)> coordinateEntry{"TerrainWindowServices.coordinateEntry"};   // frmDMS, modal; edits DialogMapRecord's centre
    Hook<void(QWidget* owner)> cityPicker{"TerrainWindowServices.cityPicker"};        // the city picker, modal; same
    Hook<void()> showWorldMap{"TerrainWindowServices.showWorldMap"};                    // the world map picture
    Hook<void()> mergeWindow{"TerrainWindowServices.mergeWindow"};                     // frmMerge, modal, owned by the main window
    Hook<void()> greyscalePicture{"TerrainWindowServices.greyscalePicture"};                // grey levels of SourcePicture
    Hook<void(int page)> internetOptions{"TerrainWindowServices.internetOptions"};         // frmPreferences, modal, on that page
};
inline TerrainWindowServicesRecord TerrainWindowServices;

// "coordinateEntry", "cityPicker", "showWorldMap", "mergeWindow",
// "greyscalePicture", "internetOptions 2": the calls that found no service.
inline QStringList TerrainServiceCalls;

// Runs the service when set, else records name.
template <class F, class... Args>
void CallTerrainService(const F& service, const QString& name, Args&&... args)
{
    if (service)
        service(std::forward<Args>(args)...);
    else
        TerrainServiceCalls << name;
}
