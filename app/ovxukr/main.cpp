// The main program: binds the subsystems' services into the shell's hooks, joins the
// arguments into the command-line text, runs the start and then the window events.
#include "commands/jobrunner.h"
#include "terrain/mapproperties.h"
#include "terrain/maptools.h"
#include "terrain/ui/services.h"
#include "terrain/ui/citypicker.h"
#include "geo/coordentry.h"
#include "geo/ui/frmdms.h"
#include "geo/ui/commands.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/nets/ui/netwindows.h"
#include "editors/nets/ui/systemspage.h"
#include "network/netcommands.h"
#include "commands/ui/commands.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/settings_vars.h"
#include "network/ui/commands.h"
#include "picture/openpicture.h"
#include "picture/pngtojpeg.h"
#include "picture/savepicture.h"
#include "picture/ui/picwindow.h"
#include "picture/ui/png_dialog.h"
#include "terrain/palette.h"
#include "render/ui/keep_dialog.h"
#include "render/ui/commands.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/widgetprompt.h"
#include "runtime/dialogs.h"
#include "runtime/download.h"
#include "network/netmodel.h"
#include "picture/picturehost.h"
#include "shell/closing.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "runtime/versioncheck.h"
#include "runtime/commandindex.h"
#include "runtime/wiring.h"
#include "terrain/landcover.h"
#include "terrain/mapcommands.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/commands.h"
#include "terrain/ui/mapprowindow.h"
#include "picture/signalgrid.h"
#include "terrain/gridcell.h"
#include "terrain/ui/mapcommands_ui.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "shell/mainwindow_pictures.h"
#include "shell/mainwindow_widgets.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/studies/runservices.h"
#include "coverage/plots/ui/commands.h"
#include "coverage/studies/ui/commands.h"
#include "render/drawmap.h"
#include "radio/pathprofile_bind.h"
#include "radio/sunits.h"
#include "radio/netlinks.h"
#include "radio/ui/commands.h"
#include "network/netdraw.h"
#include "render/settings_vars.h"
#include "shell/picture_mouse_wiring.h"
#include "shell/timer.h"
#include "live/settings_vars.h"

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>

int CheckProgramWiring();   // wiring.cpp

namespace {

void BindProgram()
{
    // The window layer: message boxes and dialogs, picture windows, the keep and
    // PNG option dialogs.
    InstallWidgetPrompts();
    BindPictureWindows();
    BindPngDialog();
    BindKeepDialog();

    BindNetServices();
    InstallMapOperationHooks();
    InstallPathProfileBinding();
    SignalSUnits = &SUnits;   // S-meter readings of the signal layer with the S-unit settings
    DownloadPngToJpeg = [](const QString& png, const QString& jpeg) { return PngToJpeg(png, jpeg); };
    BindPictureOperationHooks();
    StartupHooks.readColorFile = [](const QString& path, int palette) {
        return ReadColorFile(path, std::int16_t(palette));
    };
    BindCoverageTarget();
    BindCoverageServices();
    InstallCompleteSoundPlayer();

    // The nets on the picture windows and the link computation behind them.
    BindNetDrawing();
    BindNetLinks();
    NetDrawHooks.NetHeight = [] { return NetHeight; };
    NetDrawHooks.IconCount = [] { return MainForm ? int(MainForm->ImgIcons.size()) : 0; };
    NetDrawHooks.Icon = [](int k) {
        return MainForm && k >= 0 && size_t(k) < MainForm->ImgIcons.size() ? MainForm->ImgIcons[size_t(k)].toImage()
                                                                         : QImage();
    };
    NetDrawHooks.UncheckAutoRedraw = [] {
        if (MainForm && MainForm->mnuViewAutoRedraw)
            MainForm->mnuViewAutoRedraw->setChecked(false);
    };
    NetDrawHooks.MarkUnitsMoved = [] { UnitsMoved = true; };
    NetDrawHooks.SendUnitUdp = [](int unit) {
        if (TimerHooks.sendUnitUdp)
            TimerHooks.sendUnitUdp(unit);
    };
    NetDrawHooks.WaitCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    TimerHooks.drawUnits = [](int unit, int mode) { DrawUnits(unit, mode); };
    TimerHooks.drawNetworks = [](int mode) { DrawNetworks(mode); };
    TimerHooks.linkWindowVisible = [] { return LinkWindowVisible(); };
    TimerHooks.refreshLinkWindow = [] { RefreshLinkWindow(); };
    CoverageClearOverlays = [] { ClearPictureOverlays(); };

    // Commands the toolbar reaches before the command index is in place.
    RegisterNetCommands();
    RegisterNetworkCommands();
    MainCleanNetHook = [] { return MainForm ? MainForm->CleanNet() : false; };
    RegisterRadioCommands();   // its closer goes before the map properties' one
    RegisterGeoCommands();
    RegisterTerrainCommands();
    RegisterCoveragePlotsCommands();
    RegisterCoverageStudiesCommands();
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
    // Map fitting and the map history open the map properties with their values.
    OpenMapPropertiesHook = [](const MapPropertiesFill& f) {
        frmMapPro* w = ShowMapProperties(MainWindowWidget());
        if (!w)
            return;
        if (!f.caption.isEmpty())
            w->setWindowTitle(f.caption);
        w->Text1->setText(f.Text1);
        w->Text2->setText(f.Text2);
        w->Text3->setText(f.Text3);
        w->Text4->setText(f.Text4);
        w->Text6->setText(f.Text6);
    };
    MapAutoRedrawTicked = [] {
        return MainForm && MainForm->mnuViewAutoRedraw && MainForm->mnuViewAutoRedraw->isChecked();
    };
    RegisterMapHistoryCommands();
    ShowCursorInfoHook = [] { RefreshCursorInfo(); };
    BindMapToolsToMainWindow([] {
        MapToolsMainWindow m;
        if (MainForm) {
            m.window = MainForm;
            m.DecLat = MainForm->DecLat, m.DecLon = MainForm->DecLon;
            m.mnuViewGrid = MainForm->mnuViewGrid;
            m.mdi = MainForm->mdiArea();
            m.button9 = MainForm->Image1[9], m.button10 = MainForm->Image1[10];
        }
        return m;
    }, MapHistoryPicture);
    RegisterUnitEditorCommands();
    RegisterNetEditorCommands();
    RegisterSystemsPage();
    UnitIconImagesHook = []() -> const std::vector<QPixmap>& {
        static const std::vector<QPixmap> none;
        return MainForm ? MainForm->ImgIcons : none;
    };
    // File > open map, save map and save picture: the command index (commands/ui).
    // Help > check for a new version, asked for by the user.
    MainCommandHooks.try_emplace(QStringLiteral("mnuHelpCheck_Click"), [](int) { CheckNewVersion(true); });
    RefreshLandCoverHook = [](int mode) { RefreshLandCover(mode != 0); };

    StartupHooks.openLandCoverGrid = [] { OpenLandCoverGrid(); };
    StartupHooks.initLandCoverClasses = [] { InitLandCoverClasses(); };
    StartupHooks.getClutterHeight = [](int c) { GetClutterHeight(int16_t(c)); };
    StartupHooks.newProject = [](bool fromMenu) { NewProject(fromMenu); };
    StartupHooks.loadNetFile = [](const QString& path) {
        LoadNetFile(path);
        return true;
    };
    StartupHooks.openPicture = [](const QString& path) { OpenPicture(path, 0, false); };
    StartupHooks.checkNewVersion = [](bool interactive) { CheckNewVersion(interactive); };
    InstallJobRunner();
    BindPictureMouseTools();

    VersionCheckHooks.ownVersion = [] { return ProgramVersion(); };
    VersionCheckHooks.closeMainWindow = [] {
        if (!MainForm)
            return true;
        MainForm->close();
        return !CloseCancelled;
    };
    VersionCheckHooks.endProgram = [](int status) { EndProgram(status); };

    PictureHost.addWindow = [](QWidget* w) -> QWidget* {
        if (!MainForm)
            return nullptr;
        return MainForm->mdiArea()->addSubWindow(w);
    };
    PictureHost.childState = [] { return MainForm ? MainForm->ChildState : qint16(0); };
    PictureHost.setChildState = [](qint16 s) {
        if (MainForm)
            MainForm->ChildState = s;
    };
    PictureHost.readout = [] { return MainForm ? MainForm->Label1->text() : QString(); };
    PictureHost.setReadout = [](const QString& t) {
        if (MainForm)
            MainForm->Label1->setText(t);
    };
    PictureHost.setMainCaption = [](const QString& t) {
        if (MainForm)
            MainForm->setWindowTitle(t);
    };
    PictureHost.restoreMainWindow = [] { RestoreMainWindow(); };
    PictureHost.setMainEnabled = [](bool on) {
        if (MainForm)
            MainForm->setEnabled(on);
    };
    PictureHost.projectFile = [] { return NetFileName; };
    PictureHost.unitUpperBound = [] { return Units.Upper(); };

    // The menu and toolbar handlers, last: a window's own handler registered above stays.
    RegisterCommandsCommands();
    RegisterRenderCommands();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    BindProgram();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int status = Main(QCoreApplication::applicationDirPath(), args.join(QLatin1Char(' ')));
    if (ProgramEnding())
        return status;
    if (WiringCheckWanted())
        CheckProgramWiring();
    return app.exec();
}
