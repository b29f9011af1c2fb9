#include "commands/ui/commands.h"
#include "commands/ui/toolhandlers.h"

#include "commands/commandstate.h"
#include "network/coveragesettings.h"
#include "commands/filecommands.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/projectedit.h"
#include "network/netservices.h"
#include "network/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "picture/savepicture.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "radio/ui/animate_window.h"
#include "render/drawmap.h"
#include "render/settings_vars.h"
#include "render/sourcepicture.h"
#include "render/view3d.h"
#include "render/worldmap.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "runtime/versioncheck.h"
#include "terrain/maphooks.h"
#include "terrain/mapmodel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

void Add(const char* name, std::function<void(int)> handler)
{
    MainCommandHooks.Replace(QString::fromLatin1(name), std::move(handler));
}

bool Show(const char* window, WindowShow how)
{
    return ShowRegisteredWindow(QString::fromLatin1(window), how);
}

// "Takes the active window": the active picture window becomes SourcePicture.
void TakeActiveWindow()
{
    if (frmPic* pic = ActivePictureWindow())
        SourcePicture = pic;
}

bool IsWorldMap(const frmPic* pic)
{
    return pic && pic->Caption() == PictureWorldMapCaption;
}

// ---- File: projects and maps

void OpenNet()
{
    const QString path = AskOpenFile(OpenProjectAsk());
    if (path.isEmpty())
        return;
    // The file is read first; the offer to save the open work comes only for a
    // project read whole.
    if (CommandDelegate.openNetFile)
        CommandDelegate.openNetFile(path);
}

void SaveNetAs()
{
    const QString path = AskSaveFile(SaveProjectAsAsk(NetFileName));
    if (!path.isEmpty() && CommandDelegate.saveNetFile)
        CommandDelegate.saveNetFile(path);
}

void NetProperties()
{
    // The nets drawn stay when the window changed nothing they are drawn from: the
    // project, and the slave setting (a program setting, kept outside the project,
    // that decides which pairs of a star net are linked).
    const ProjectFingerprint before = WeighProject();
    const bool slaveBefore = SetSlaveFlag;
    if (!Show("frmNet", WindowShow::Modal))
        return;
    const bool changed = !(WeighProject() == before) || SetSlaveFlag != slaveBefore;
    if (MenuChecked(QStringLiteral("mnuViewAutoRedraw"))) {
        if (CommandDelegate.drawNetworks)
            CommandDelegate.drawNetworks(0);
    } else if (changed && CommandDelegate.clearPictureOverlays) {
        CommandDelegate.clearPictureOverlays();
    }
}

void OpenMap()
{
    if (!MapNameKept(MapFileName))
        MapFileName.clear();
    const QString path = AskOpenFile(OpenMapAsk());
    if (path.isEmpty())
        return;
    if (CommandDelegate.openMapFile && CommandDelegate.openMapFile(path))
        MsgBoxU(MapOpenedMessage(path, ElevationGrid.nx(), ElevationGrid.ny()), MsgStyle::Information);
    else
        MsgBoxU(MapOpenFailedMessage(path), MsgStyle::Exclamation);
}

void SaveMapAs()
{
    const QString path = AskSaveFile(SaveMapAsk(MapFileName));
    if (!path.isEmpty() && CommandDelegate.saveMapFile)
        CommandDelegate.saveMapFile(path);
}

void MapHistory(const char* item, int which)
{
    if (!MenuEnabled(QString::fromLatin1(item)))
        return;   // a toolbar button reaches here in any state
    if (CommandDelegate.updateMapHistoryMenus)
        CommandDelegate.updateMapHistoryMenus(which);
}

// ---- File: pictures

void NewPicture()
{
    NewPictureFlag = -1;
    const bool shown = Show("frmPicPro", WindowShow::Modal);
    NewPictureFlag = 0;
    const bool draw = shown && RunLevel > 0;   // its draw button
    if (!draw || !CommandDelegate.openPicture)
        return;
    frmPic* pic = CommandDelegate.openPicture(QString(), -1);
    if (!pic)
        return;
    SourcePicture = pic;
    if (CommandDelegate.drawMap)
        CommandDelegate.drawMap(pic);
    if (SourcePicture)
        SourcePicture->PicCentre();
    KeepChoice = 0;
}

void OpenPictureFile()
{
    const QString path = AskOpenFile(OpenPictureAsk());
    if (!path.isEmpty() && CommandDelegate.openPicture)
        CommandDelegate.openPicture(path, 2);
}

void SaveActivePicture()
{
    frmPic* pic = ActivePictureWindow();
    if (!pic)
        return;
    const QString path = SavePicMain(pic, pic->filename);
    if (path.isEmpty())
        return;
    SavePicGo(pic, path);
    LayoutPictureWindow(pic);
}

void PictureProperties()
{
    // No child window at all reads as a window that is no picture: the map is
    // drawn into a new picture.
    QObject* active = ActiveChildWindow();
    frmPic* pic = qobject_cast<frmPic*>(active);
    // 1., 2.
    const int kind = pic ? pic->Pictype : 1;
    NewPictureFlag = (!pic || IsWorldMap(pic)) ? -1 : 0;
    // 3.-7. The first failing step ends the command.
    switch (kind) {
    case 1: {
        if (!Show("frmPicPro", WindowShow::Modal) || RunLevel <= 0)
            return;
        QPointer<frmPic> target = pic;
        const int16_t mode = pic ? pic->Mapmode : 0;
        if (!CommandDelegate.drawMap || !CommandDelegate.drawMap(active))
            return;
        if (target && target->Mapmode == 6)
            target->Mapmode = mode;
        return;
    }
    case 3: {
        View3D.DrawIntoNewPicture = false;
        Show("frm3Dpic", WindowShow::Modal);
        return;
    }
    case 4:
        return;
    default:
        Show("frmCustom", WindowShow::Modeless);
        return;
    }
}

// ---- View

void FullScreen()
{
    frmPic* pic = ActivePictureWindow();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore()
        {
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        }
    } restore;
    if (!pic)
        return;
    if (CommandSurface.closeTransient)
        CommandSurface.closeTransient();
    QObject* full = LoadRegisteredWindow(QStringLiteral("frmFull"));
    if (!full)
        return;
    if (auto* box = full->findChild<PictureBox*>(QStringLiteral("Picture1"))) {
        const int w = pic->Picture1->Width(), h = pic->Picture1->Height();
        if (!box->Resize(w, h))
            return;   // said so; the full-screen view is not shown
        StretchBltPictures(*pic->Picture1, *box, 0, 0, w, h, 0, 0, w, h, 0x00CC0020);
    }
    full->setProperty("Source", QVariant::fromValue<QObject*>(pic));
    QPointer<frmPic> source = pic;
    Show("frmFull", WindowShow::Modeless);
    if (source)
        source->inFocus = false;   // the press that reached the picture is not a drag there
}

// ---- Tools

void Coverage(int index)
{
    switch (index) {
    case 0:
        if (SourcePictureReady())
            Show("frmCoverage", WindowShow::Modal);
        return;
    case 1:
    case 2:
    case 5:
        TakeActiveWindow();
        if (MapPictureActive())
            Show(index == 1 ? "frmCombine" : index == 2 ? "frmInterference" : "frmBestSites", WindowShow::Modal);
        return;
    case 3: {
        // The active window becomes the source even when it is no map picture.
        TakeActiveWindow();
        if (SourcePictureReady())
            Show("frmFresnel", WindowShow::Modal);
        return;
    }
    case 6:
        RouteCoverageCommand();
        return;
    default:
        return;   // 4 is the separator
    }
}

void Monitor()
{
    if (MonitorOpen)
        return;
    MonitorOpen = true;
    if (!Show("frmDebug", WindowShow::Modeless))
        MonitorOpen = false;   // nothing opened: nothing to close it again
}

}  // namespace

// ---- guards

frmPic* ActivePictureWindow()
{
    return qobject_cast<frmPic*>(ActiveChildWindow());
}

int ActivePictype()
{
    const frmPic* pic = ActivePictureWindow();
    return pic ? pic->Pictype : -1;
}

bool MapPictureActive()
{
    const int t = ActivePictype();
    return t > 0 && t < 3;
}

bool SourcePictureReady()
{
    if (CommandDelegate.ensureSourcePicture)
        return CommandDelegate.ensureSourcePicture();
    if (MapPictureActive())
        SourcePicture = ActivePictureWindow();
    return SourcePicture && SourcePicture->Pictype > 0 && SourcePicture->Pictype < 3;
}

// ---- picture files

QString& OfferedPictureExtension()
{
    static QString offered;
    return offered;
}

QString& LastPictureFolder()
{
    static QString folder;
    return folder;
}

QString SavePicMain(frmPic* window, const QString& fileName)
{
    const PictureSaveProposal p =
        PictureSaveAsk(fileName, window ? window->filename : fileName, LastPictureFolder());
    OfferedPictureExtension() = p.offeredExtension;
    // The dialog asks before an existing picture is replaced; the picture writer
    // asks about an existing companion.
    const QString path = AskSaveFile(p.ask, SaveDialogAsksForPicture);
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        LastPictureFolder() = path.left(slash);
    return path;
}

bool SavePicGo(frmPic* window, const QString& path)
{
    if (path.isEmpty() || !CommandDelegate.savePicture)
        return false;
    // A save that did not happen (a companion not to be overwritten, a failure
    // already told) asks nothing more.
    if (!CommandDelegate.savePicture(window, path))
        return false;
    const QString type = SavedPictureType(path);
    const QString picExt = GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    if (AsksDefaultPictureType(type, OfferedPictureExtension(), picExt) &&
        MsgBoxU(DefaultPictureTypeQuestion(type), MsgStyle::YesNo) == MsgAnswer::Yes)
        SaveIniSetting(QStringLiteral("PicExt"), type);
    return true;
}

// ---- binding

void BindCommandDelegates()
{
    CommandDelegate.newProject = [](bool keep) { NewProject(keep); };
    CommandDelegate.openNetFile = [](const QString& p) { OpenNetFile(p); };
    CommandDelegate.saveNetFile = [](const QString& p) { SaveNetFile(p); };
    CommandDelegate.openMapFile = [](const QString& p) { return OpenMapFile(p); };
    CommandDelegate.saveMapFile = [](const QString& p) { return SaveMapFile(p); };
    CommandDelegate.drawNetworks = [](int mode) { NetServices.DrawNetworks(mode); };
    CommandDelegate.clearPictureOverlays = [] {
        if (OperationHooks.ClearPictureOverlays)
            OperationHooks.ClearPictureOverlays();
    };
    CommandDelegate.updateMapHistoryMenus = [](int which) { UpdateMapHistoryMenusHook(int16_t(which)); };
    CommandDelegate.openPicture = [](const QString& path, int kind) { return WindowOf(OpenPicture(path, int16_t(kind), false)); };
    CommandDelegate.drawMap = [](QObject* w) { return DrawMap(qobject_cast<frmPic*>(w)); };
    CommandDelegate.savePicture = [](frmPic* w, const QString& p) { return SavePicture(w, p, false); };
    CommandDelegate.checkNewVersion = [] { CheckNewVersion(true); };
    CommandDelegate.ensureSourcePicture = [] { return EnsureSourcePicture(); };
    CommandDelegate.showWorldMap = [](bool swap) { ShowWorldMap(swap); };
    // Still to come with its subsystem: the flight replay.
    CommandDelegate.playFlightFrames = [](int framesPerSecond) { PlayFlightFrames(framesPerSecond); };
}

namespace {

// The answer to closing a picture with unsaved drawing: it is saved over its own file
// (the one it was read from or last written to) when that is there, else under the name
// asked for in the save dialog, which asks before a file there is replaced. A new
// picture's generated name is no file of its own: a file that only shares it (in the
// folder the last dialog went to) is never written over unasked. (The offer to save
// everything before the project is replaced is the save-all dialog of the network windows.)
void BindSaveOffers()
{
    SavePictureOnCloseHook = [](frmPic* w) {
        if (!w)
            return false;
        QString path = w->OwnFile;
        if (path.isEmpty() || !QFileInfo::exists(path))
            path = SavePicMain(w, path.isEmpty() ? w->filename : path);
        // A save that did not happen keeps the window and its drawing.
        return !path.isEmpty() && SavePicGo(w, path);
    };
}

// File.
void RegisterFileCommands()
{
    Add("mnuFileOpenNet_Click", [](int) { OpenNet(); });
    Add("mnuFileSaveNet_Click", [](int) { SaveNetAs(); });
    Add("mnuFileNet_Click", [](int) { NetProperties(); });
    Add("mnuFileOpenMap_Click", [](int) { OpenMap(); });
    Add("mnuFileSaveMap_Click", [](int) { SaveMapAs(); });
    Add("mnuFileMapPrev_Click", [](int) { MapHistory("mnuFileMapPrev", 1); });
    Add("mnuFileMapNext_Click", [](int) { MapHistory("mnuFileMapNext", 2); });
    Add("mnuFileNewPic_Click", [](int) { NewPicture(); });
    Add("mnuFileOpenPic_Click", [](int) { OpenPictureFile(); });
    Add("mnuFileSavePic_Click", [](int) { SaveActivePicture(); });
    Add("mnuFilePic_Click", [](int) { PictureProperties(); });
}

// Edit: the windows of the picture tools.
void RegisterEditCommands()
{
    Add("mnuEditMerge_Click", [](int) {
        const int t = ActivePictype();
        if (t > 0 && t < 3)
            Show("frmMerge", WindowShow::Modal);
    });
    Add("mnuGRll_Click", [](int) { Show("frmDrawGrid", WindowShow::Modal); });
    Add("mnuCircle_Click", [](int) { Show("frmCircle", WindowShow::Modal); });
    Add("mnuRot_Click", [](int) {
        if (ActivePictureWindow())
            Show("frmRotate", WindowShow::Modal);
    });
    Add("mnuFlood_Click", [](int) { Show("frmFlood", WindowShow::Modal); });
    Add("mnuStrat_Click", [](int) {
        if (SourcePictureReady())
            Show("frmStrat", WindowShow::Modal);
    });
    Add("mnuContour_Click", [](int) {
        if (SourcePictureReady())
            Show("frmContour", WindowShow::Modal);
    });
    Add("mnuShadow_Click", [](int) { Show("frmShadow", WindowShow::Modal); });
    Add("mnuPicScale_Click", [](int) {
        TakeActiveWindow();
        if (MapPictureActive())
            Show("frmScale", WindowShow::Modal);
    });
}

// View.
void RegisterViewCommands()
{
    Add("mnuViewWorld_Click", [](int) {
        if (CommandDelegate.showWorldMap)
            CommandDelegate.showWorldMap(false);
    });
    Add("mnuSwapWmap_Click", [](int) {
        if (CommandDelegate.showWorldMap)
            CommandDelegate.showWorldMap(true);
    });
    Add("mnuShowNet_Click", [](int index) {
        if (CommandDelegate.drawNetworks)
            CommandDelegate.drawNetworks(index);
    });
    Add("mnuViewHideNet_Click", [](int) {
        if (CommandDelegate.clearPictureOverlays)
            CommandDelegate.clearPictureOverlays();
    });
    Add("mnuViewFlight_Click", [](int) {
        if (CommandDelegate.playFlightFrames)
            CommandDelegate.playFlightFrames(3);
    });
    Add("mnuViewFull_Click", [](int) { FullScreen(); });
}

// Tools.
void RegisterToolsMenuCommands()
{
    Add("mnuCov_Click", [](int index) { Coverage(index); });
    Add("mnuVisualCoverage_Click", [](int) {
        if (SourcePictureReady())
            Show("frmVisual", WindowShow::Modal);
    });
    Add("mnuHorizon_Click", [](int) { Show("frmHorizon", WindowShow::Modal); });
    Add("mnuHaat_Click", [](int) { Show("frmHaat", WindowShow::Modal); });
    Add("mnuObject_Click", [](int) { Show("frmObject", WindowShow::Modeless); });
    Add("mnuAntenna_Click", [](int) {
        PatternView.ViewAzimuth = -1;
        LinkResults.PathGainA = 0;
        Show("frmAntenna", WindowShow::ModalWithoutOwner);
    });
    Add("mnuMonitor_Click", [](int) { Monitor(); });
}

// Options and help.
void RegisterOptionsAndHelpCommands()
{
    Add("mnuGPS_Click", [](int) { Show("frmGPS", WindowShow::Modal); });
    Add("mnuAPRS_Click", [](int) { Show("frmAPRS", WindowShow::Modal); });
    Add("mnuPreferences_Click", [](int) { Show("frmPreferences", WindowShow::Modal); });
    Add("mnuSunit_Click", [](int) { Show("frmSunit", WindowShow::Modal); });

    // Help.
    Add("mnuHelpCheck_Click", [](int) {
        if (CommandDelegate.checkNewVersion)
            CommandDelegate.checkNewVersion();
    });
}

}  // namespace

void RegisterCommandsCommands()
{
    BindCommandDelegates();
    BindSaveOffers();
    RegisterFileCommands();
    RegisterEditCommands();
    RegisterViewCommands();
    RegisterToolsMenuCommands();
    RegisterOptionsAndHelpCommands();
    // The items that do more than open a window.
    RegisterToolHandlers();
}

void BindCommands()
{
    RegisterCommandsCommands();
}
