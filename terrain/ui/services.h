// Windows of other subsystems that the map properties and data parameters windows
// open. Each entry is set by the subsystem that owns the window; until then the
// call is only recorded in TerrainServiceCalls, by name, in order.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TerrainWindowServicesRecord {
    std::function<void(QWidget* owner)> coordinateEntry;   // frmDMS, modal; edits DialogMapRecord's centre
    std::function<void(QWidget* owner)> cityPicker;        // the city picker, modal; same
    std::function<void()> showWorldMap;                    // the world map picture
    std::function<void()> mergeWindow;                     // frmMerge, modal, owned by the main window
    std::function<void()> greyscalePicture;                // grey levels of SourcePicture
    std::function<void(int page)> internetOptions;         // frmPreferences, modal, on that page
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
