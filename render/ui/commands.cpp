#include "render/ui/commands.h"
#include "render/drawmap.h"
#include "render/ui/keep_dialog.h"

#include "render/view3d.h"
#include "commands/commandops.h"
#include "commands/commandstate.h"   // View3DNewPicture
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/keys.h"
#include "network/netservices.h"
#include "picture/project3d.h"
#include "render/ui/picpro_dialog.h"
#include "render/ui/view3d_dialog.h"
#include "render/picops.h"
#include "render/stereo.h"
#include "render/worldmap.h"
#include "runtime/commandindex.h"
#include "terrain/maphooks.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/services.h"

#include <QWidget>

void BindPictureKeyServices()
{
    PictureKeyServices.clearUnitSelections = [] {
        // Bit 0 is the selection; the other flag bits stay.
        for (int16_t& flags : UnitSelected.raw())
            flags = int16_t(flags & 254);
    };
    PictureKeyServices.clearPictureOverlays = [] { ClearPictureOverlays(); };
    PictureKeyServices.addingPoints = [] { return ObjectEditorState.AddingPoints; };
    PictureKeyServices.showCursorInfo = [](float lon, float lat, bool scroll) { ShowCursorInfo(lon, lat, scroll); };
    PictureKeyServices.showStereoCursor = [](PicDoc* window, float x, float y, float step, bool relative) {
        ShowStereoCursor(window, x, y, step, relative);
    };
}

void RegisterRenderCommands()
{
    BindPictureKeyServices();
    // The world map: the map properties window's button, and the read-out that
    // follows the window's showing.
    TerrainWindowServices.showWorldMap = [] { ShowWorldMap(false); };
    // The map properties window's grey levels after drawing.
    TerrainWindowServices.greyscalePicture = [] { GreyscalePicture(); };
    // The picture tool dialogs' operations.
    CommandOps.floodPicture = FloodPicture;
    CommandOps.colorElevationBand = ColorElevationBand;
    CommandOps.shadePicture = ShadePicture;
    CommandOps.drawContours = DrawContours;
    WorldMapCursorInfoHook = [] { RefreshCursorInfo(); };
    RegisterWindowFactory(QStringLiteral("frmPicPro"), [](QObject* owner) -> QObject* {
        return new frmPicPro(qobject_cast<QWidget*>(owner));
    });
    // The 3-D view: its dialog, and the projection that places units, links and
    // the cursor on 3-D pictures.
    RegisterView3DDialog();
    ProjectTo3DPictureHook = ProjectTo3DPicture;
    // "Стерео" of the drawing properties dialog.
    DrawStereoViewHook = [] { DrawStereoView(); };
}

void MarkView3DNewPicture()
{
    View3D.DrawIntoNewPicture = true;
}

void BindRender()
{
    BindKeepDialog();
    RegisterRenderCommands();
    MapFirstSavedHook = NameFirstSavedMapInItsPictures;
    NetServices.Set3DView = [](bool clamp) { Set3DView(clamp); };
    NetServices.SetFlightValues = [](float fps, float speed, float eyeDistance) {
        View3D.FlightFramesPerSecond = fps;
        View3D.FlightSpeed = speed;
        View3D.EyeDistance = eyeDistance;
    };
}
