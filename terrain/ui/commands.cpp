#include "terrain/ui/commands.h"
#include "geo/coordentry.h"
#include "geo/ui/frmdms.h"
#include "runtime/mainwindowport.h"
#include "terrain/mapmodel.h"
#include "terrain/mapproperties.h"
#include "terrain/maptools.h"
#include "picture/ui/gridwindow.h"
#include "terrain/ui/citypicker.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapcommands_ui.h"
#include "terrain/ui/services.h"

#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "terrain/ui/datawindow.h"
#include "terrain/ui/mapprowindow.h"

#include <QAction>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// F8 anywhere in the main window opens the map properties, unless a menu item's
// shortcut took the key first.
class MapPropertiesKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F8 ||
            static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier || !MainWindowWidget())
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != MainWindowWidget())
            return false;
        RunMainCommand(QStringLiteral("mnuFileMap_Click"));
        return true;
    }
};

QPointer<MapPropertiesKey> F8Key;

}  // namespace

void RegisterTerrainCommands()
{
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileMap_Click"), [](int) { ShowMapProperties(MainWindowWidget()); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuData_Click"), [](int) {
        RunDataParametersCommand(MainWindowWidget(), [] {
            if (MainRelayoutHook)
                MainRelayoutHook();
            // The data sources window reads and stores the same source rows: an open
            // map properties window shows them as they are now.
            if (MapPropertiesWindow)
                MapPropertiesWindow->ShowSourceRows();
        });
    });

    // Opening a menu also unloads the map properties window.
    SetTransientCloser(TransientCloser::MapProperties, [] { UnloadMapProperties(); });

    if (QCoreApplication* app = QCoreApplication::instance(); app && !F8Key) {
        F8Key = new MapPropertiesKey(app);
        app->installEventFilter(F8Key);
    }
}


void BindTerrain()
{
    InstallMapOperationHooks();
    RegisterTerrainCommands();
    // The map properties window's helpers: the coordinate entry and the city picker
    // edit the centre of the map being defined.
    TerrainWindowServices.coordinateEntry = [](QWidget* owner) {
        DialogLatLon.lon = DialogMapRecord.lon;
        DialogLatLon.lat = DialogMapRecord.lat;
        if (ShowCoordinateEntry(owner)) {
            DialogMapRecord.lon = DialogLatLon.lon;
            DialogMapRecord.lat = DialogLatLon.lat;
        }
    };
    TerrainWindowServices.cityPicker = [](QWidget* owner) { ShowCityPicker(owner); };
    CityPickedHook = [](float lon, float lat) {
        DialogMapRecord.lon = lon;
        DialogMapRecord.lat = lat;
    };
    // Map fitting and the map history open the map properties with their values:
    // a fit modal (the fitted values stay until the user extracts or cancels), a
    // step through the history modeless; both owned by the main window.
    OpenMapPropertiesHook = [](const MapPropertiesFill& f) {
        frmMapPro* w = f.modal ? LoadMapProperties(MainWindowWidget()) : ShowMapProperties(MainWindowWidget());
        if (!w)
            return;
        if (!f.caption.isEmpty())
            w->setWindowTitle(f.caption);
        w->Text1->setText(f.Text1);
        w->Text2->setText(f.Text2);
        w->Text3->setText(f.Text3);
        w->Text4->setText(f.Text4);
        w->Text6->setText(f.Text6);
        if (f.modal)
            ShowMapPropertiesModal(w);
    };
    MapAutoRedrawTicked = [] { return MainAutoRedrawTicked(); };
    // The elevation grid view moves the cursor read-out.
    GridWindowHooks.showCursorInfo = ShowCursorInfo;
    RegisterMapHistoryCommands();
}
