/*
 * Connects the main window and the shell's functions to the hook tables through which other
 * subsystems call them. BindShell fills the tables in one pass, the main window's port first. The
 * port's lambdas hold no window: they look MainForm up at each call and, without one, do nothing
 * or give a neutral answer, so binding can come before the window is made. MainWindowMetrics
 * measures the live window whenever the network side asks for sizes.
 */
#include "shell/binding.h"
#include "live/livehooks.h"

#include "commands/jobrunner.h"
#include "network/netdraw.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "radio/ui/commands.h"
#include "runtime/mainwindowport.h"
#include "runtime/operation.h"
#include "runtime/versioncheck.h"
#include "shell/closing.h"
#include "shell/mainwindow.h"
#include "shell/mainwindow_pictures.h"
#include "shell/mainwindow_widgets.h"
#include "shell/picture_mouse_wiring.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/timer.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "terrain/ui/mapcommands_ui.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The main window's sizes in twips for the default map size: the window itself,
// and its two docked panels (the toolbar strip Picture1 and the status bar
// Picture2) with their tops in the window's inner area, below the menu.
ScreenMetricsRecord MainWindowMetrics()
{
    // The screen's values are the base: without a main window they go back unchanged, and a
    // missing panel leaves its own fields as they were.
    ScreenMetricsRecord m = PrimaryScreenMetrics();
    if (!MainForm)
        return m;
    const double tx = m.twipsPerPixelX, ty = m.twipsPerPixelY;
    // The frame includes title bar and borders. At 15 twips a pixel, a frame 1000 pixels wide
    // gives mainWidth 15000.
    const QRect frame = MainForm->frameGeometry();
    m.mainWidth = frame.width() * tx;
    m.mainHeight = frame.height() * ty;
    QWidget* inner = MainForm->centralWidget();
    auto panel = [&](QWidget* p, bool& visible, double& width, double& height, double& top) {
        if (!p || !inner)
            return;
        // isVisibleTo tells whether the panel would show along with the main window, so a main
        // window not yet shown does not make its panels count as hidden.
        visible = p->isVisibleTo(MainForm);
        width = p->width() * tx;
        height = p->height() * ty;
        // mapTo needs inner to be an ancestor of the panel; both panels sit in the central
        // widget's layout, which makes it so.
        top = p->mapTo(inner, QPoint(0, 0)).y() * ty;
    };
    panel(MainForm->Picture1, m.panel1Visible, m.panel1Width, m.panel1Height, m.panel1Top);
    panel(MainForm->Picture2, m.panel2Visible, m.panel2Width, m.panel2Height, m.panel2Top);
    return m;
}

void BindMainWindowPort()
{
    MainWindowPort.widget = []() -> QWidget* { return MainForm.data(); };
    MainWindowPort.readout = [] { return MainForm && MainForm->Label1 ? MainForm->Label1->text() : QString(); };
    MainWindowPort.setReadout = [](const QString& t) {
        if (MainForm && MainForm->Label1)
            MainForm->Label1->setText(t);
    };
    MainWindowPort.setStatus = [](const QString& t) {
        if (MainForm && MainForm->Label2)
            MainForm->Label2->setText(t);
    };
    MainWindowPort.setCaption = [](const QString& t) {
        if (MainForm)
            MainForm->setWindowTitle(t);
    };
    MainWindowPort.icons = []() -> const std::vector<QPixmap>& {
        // The hook answers a reference, so the empty list is static to outlive the call. Otherwise
        // the reference is to the window's own list, which BuildUnitIcons clears and refills.
        static const std::vector<QPixmap> none;
        return MainForm ? MainForm->ImgIcons : none;
    };
    MainWindowPort.setEnabled = [](bool on) {
        if (MainForm)
            MainForm->setEnabled(on);
    };
    MainWindowPort.autoRedrawTicked = [] {
        return MainForm && MainForm->mnuViewAutoRedraw && MainForm->mnuViewAutoRedraw->isChecked();
    };
    MainWindowPort.setAutoRedraw = [](bool on) {
        if (MainForm && MainForm->mnuViewAutoRedraw)
            MainForm->mnuViewAutoRedraw->setChecked(on);
    };
    MainWindowPort.setGridTicked = [](bool on) {
        if (MainForm && MainForm->mnuViewGrid)
            MainForm->mnuViewGrid->setChecked(on);
    };
    // True tells the caller to stop, so without a window the answer is false and the caller goes
    // on.
    MainWindowPort.cleanNet = [] { return MainForm ? MainForm->CleanNet() : false; };
    MainWindowPort.close = [] {
        if (!MainForm)
            return true;
        MainForm->close();
        // MainQueryUnload has set the flag by the time close() returns. During an operation the
        // request only asks for a stop, and the answer is false.
        return !CloseCancelled;
    };
    MainWindowPort.showMinimized = [] {
        if (MainForm)
            MainForm->showMinimized();
    };
    MainWindowPort.restore = [] { RestoreMainWindow(); };
    MainWindowPort.addChildWindow = [](QWidget* w) -> QWidget* {
        return MainForm ? MainForm->mdiArea()->addSubWindow(w) : nullptr;
    };
    MainWindowPort.childState = [] { return MainForm ? MainForm->ChildState : qint16(0); };
    MainWindowPort.setChildState = [](qint16 s) {
        if (MainForm)
            MainForm->ChildState = s;
    };
}

}  // namespace

void BindShell()
{
    BindMainWindowPort();
    NetServices.ScreenMetrics = [] { return MainWindowMetrics(); };

    InstallJobRunner();

    // The position feeds drain every waiting datagram in one tick, serving events between them.
    TimerHooks.processEvents = [] { LetEventsRun(); };
    NetDrawHooks.MarkUnitsMoved = [] { UnitsMoved = true; };
    // The sender is looked up at each call; with none bound, nothing is sent.
    NetDrawHooks.SendUnitUdp = [](int unit) {
        if (LiveHooks.sendUnitUdp)
            LiveHooks.sendUnitUdp(unit);
    };

    // The main window's land-cover switch and cursor read-out, and the map tools'
    // labels and toolbar pictures.
    RefreshLandCoverHook = [](int mode) { RefreshLandCover(mode != 0); };
    ShowCursorInfoHook = [] { RefreshCursorInfo(); };
    // Start-up shows the read-out of the map centre; the elevation grid view waits
    // until the user moves the cursor.
    StartupHooks.showMapCentre = [] { ShowStartReadout(MapRecord.lon, MapRecord.lat); };
    // Passed as a function, so the widgets are looked up when it is called; without a main window
    // the record goes back as constructed.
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
    BindPictureMouseTools();

    VersionCheckHooks.ownVersion = [] { return ProgramVersion(); };
    // Closes through the port, so true means the window closed or there was none.
    VersionCheckHooks.closeMainWindow = [] { return MainWindowPort.close(); };
    VersionCheckHooks.endProgram = [](int status) { EndProgram(status); };
}
