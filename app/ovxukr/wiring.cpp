// The main program's wiring check: the hook slots its built features need, and the
// toolbar commands. Runs after start-up has built the main window (see main()).
#include "coverage/studies/combined.h"  // first: the project model's PropParams variable hides the engine type
#include "editors/nets/ui/frmnet.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unithooks.h"
#include "editors/nets/netedit.h"
#include "picture/keys.h"
#include "picture/picturehost.h"
#include "picture/waypoint.h"
#include "render/picpro.h"
#include "render/worldmap.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/versioncheck.h"
#include "runtime/wiring.h"
#include "shell/closing.h"
#include "shell/startup.h"

namespace {
template <class F>
HookSlot Slot(const char* name, const char* feature, const F& hook, bool built = true)
{
    return {QString::fromLatin1(name), QString::fromLatin1(feature), [&hook] { return bool(hook); }, built};
}
}  // namespace

int CheckProgramWiring()
{
    const std::vector<HookSlot> hookSlots = {
        Slot("StartupHooks.openLandCoverGrid", "land cover", StartupHooks.openLandCoverGrid),
        Slot("StartupHooks.initLandCoverClasses", "land cover", StartupHooks.initLandCoverClasses),
        Slot("StartupHooks.getClutterHeight", "land cover", StartupHooks.getClutterHeight),
        Slot("StartupHooks.newProject", "network projects", StartupHooks.newProject),
        Slot("StartupHooks.loadNetFile", "network projects", StartupHooks.loadNetFile),
        Slot("StartupHooks.openPicture", "pictures", StartupHooks.openPicture),
        Slot("StartupHooks.readColorFile", "signal palette", StartupHooks.readColorFile),
        Slot("StartupHooks.checkNewVersion", "version check", StartupHooks.checkNewVersion),
        Slot("StartupHooks.runJobFile", "batch jobs", StartupHooks.runJobFile),
        Slot("StartupHooks.showMapCentre", "cursor read-out", StartupHooks.showMapCentre, false),
        Slot("StartupHooks.startGps", "GPS positions", StartupHooks.startGps, false),
        Slot("StartupHooks.connectAprs", "APRS positions", StartupHooks.connectAprs, false),
        Slot("VersionCheckHooks.closeMainWindow", "version check", VersionCheckHooks.closeMainWindow),
        Slot("VersionCheckHooks.endProgram", "version check", VersionCheckHooks.endProgram),
        Slot("PictureHost.addWindow", "pictures", PictureHost.addWindow),
        Slot("PictureHost.setMainCaption", "pictures", PictureHost.setMainCaption),
        Slot("PictureHost.restoreMainWindow", "pictures", PictureHost.restoreMainWindow),
        Slot("OperationHooks.GridColumns", "long operations", OperationHooks.GridColumns),
        Slot("OperationHooks.GridRows", "long operations", OperationHooks.GridRows),
        Slot("OperationHooks.UnitCount", "long operations", OperationHooks.UnitCount),
        Slot("OperationHooks.ClearPictureOverlays", "long operations", OperationHooks.ClearPictureOverlays),
        Slot("CloseHooks.ask", "closing", CloseHooks.ask),
        Slot("CloseHooks.placement", "closing", CloseHooks.placement),
        Slot("CloseHooks.toolbarSelection", "closing", CloseHooks.toolbarSelection),
        Slot("CloseHooks.netAutoRedraw", "closing", CloseHooks.netAutoRedraw),
        Slot("CloseHooks.cleanNet", "closing", CloseHooks.cleanNet),
        Slot("CloseHooks.stopTimer", "closing", CloseHooks.stopTimer),
        Slot("CloseHooks.endProgram", "closing", CloseHooks.endProgram),
        Slot("UnitCopyHook", "station clipboard", UnitCopyHook),
        Slot("UnitPasteHook", "station clipboard", UnitPasteHook),
        Slot("UnitExportHook", "station export", UnitExportHook),
        Slot("UnitImportHook", "station import", UnitImportHook),
        Slot("UnitEditorHooks.SetUnitPosition", "unit window", UnitEditorHooks.SetUnitPosition),
        Slot("UnitEditorHooks.DrawUnits", "unit window", UnitEditorHooks.DrawUnits),
        Slot("NetSystemsPage.BuildPage", "systems page", NetSystemsPage.BuildPage),
        Slot("NetSystemsPage.RefreshSystemFields", "systems page", NetSystemsPage.RefreshSystemFields),
        Slot("CombinedPngOverlayHook", "combined coverage PNG frames", CombinedPngOverlayHook),
        Slot("NetEditorHooks.ShowPatternViewer", "antenna pattern viewer", NetEditorHooks.ShowPatternViewer, false),
        Slot("PictureKeyServices.showCursorInfo", "picture keys", PictureKeyServices.showCursorInfo),
        Slot("PictureKeyServices.clearUnitSelections", "picture keys", PictureKeyServices.clearUnitSelections),
        Slot("WaypointEditorHook", "object editor", WaypointEditorHook),
        Slot("ObjectEditorActiveHook", "object editor", ObjectEditorActiveHook),
        Slot("WorldMapCursorInfoHook", "world map", WorldMapCursorInfoHook),
        Slot("DrawStereoViewHook", "stereo view", DrawStereoViewHook, false),
    };
    QStringList problems = UnassignedHooks(hookSlots);
    QStringList commands = ToolbarCommandNames();
    commands << QStringLiteral("mnuHelpCheck_Click");
    for (const QString& c : UnhandledCommands(commands, NotBuiltYetCommands()))
        problems << QStringLiteral("command %1 has no handler").arg(c);
    return ReportWiring(problems);
}
