#include "tools/ui/commands.h"

#include "commands/commandops.h"
#include "network/settings_vars.h"   // ObjectEditorState
#include "picture/mousetools.h"
#include "picture/waypoint.h"
#include "render/coordgrid.h"
#include "render/rings.h"
#include "runtime/commandindex.h"
#include "tools/ui/colourscaledialog.h"
#include "tools/ui/objectwindow.h"
#include "tools/ui/overlaydialogs.h"
#include "tools/ui/picturetooldialogs.h"

#include <QWidget>

namespace {

frmObject* OpenEditor()
{
    return qobject_cast<frmObject*>(OpenWindowOf(QStringLiteral("frmObject")));
}

}  // namespace

void RegisterToolsCommands()
{
    RegisterWindowFactory(QStringLiteral("frmObject"), [](QObject* owner) -> QObject* {
        return new frmObject(qobject_cast<QWidget*>(owner));
    });
    RegisterPictureToolDialogs();
    RegisterColourScaleEditor();
    RegisterOverlayDialogs();
    // The drawings behind the rings and grid dialogs.
    CommandOps.drawRings = [](PicDoc* window, int16_t unit, float step, int16_t flags, uint32_t colour,
                              float maximum) { DrawRings(window, unit, step, flags, colour, maximum); };
    CommandOps.drawCoordinateGrid = [](PicDoc* window, float code, uint32_t colour, int16_t flags) {
        DrawCoordinateGrid(window, code, colour, flags);
    };
    // The editor adding points, loaded when needed; one without a started object
    // takes no point.
    WaypointEditorHook = []() -> WaypointEditor* {
        frmObject* editor = OpenEditor();
        if (!editor)
            editor = qobject_cast<frmObject*>(LoadRegisteredWindow(QStringLiteral("frmObject")));
        return editor && editor->HasObject() ? editor : nullptr;
    };
    PictureMouseHooks.putWaypoint = [](PicDoc*) { putWaypoint(); };
    PictureMouseHooks.objectEditorMinimized = [] {
        const frmObject* editor = OpenEditor();
        return editor && editor->isMinimized();
    };
    // Opening a main menu closes the editor only while it adds points.
    ObjectEditorActiveHook = [] { return ObjectEditorState.AddingPoints; };
}
