// The main program: binds the subsystems' services into the shell's hooks, joins the
// arguments into the command-line text, runs the start and then the window events.
#include "commands/jobrunner.h"
#include "commands/ui/commands.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/settings_vars.h"
#include "picture/openpicture.h"
#include "picture/pngtojpeg.h"
#include "picture/savepicture.h"
#include "picture/picwindow.h"
#include "shell/dialogs.h"
#include "shell/download.h"
#include "network/netmodel.h"
#include "picture/picturehost.h"
#include "shell/closing.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/versioncheck.h"
#include "shell/mainwindow_commands.h"
#include "terrain/landcover.h"
#include "terrain/mapcommands.h"
#include "terrain/mapmodel.h"
#include "picture/signalgrid.h"
#include "radio/gridelev.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/studies/runservices.h"
#include "render/drawmap.h"
#include "radio/pathprofile_bind.h"
#include "radio/sunits.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>

namespace {

// Runs once the QApplication exists and before Main, so the start finds its hooks set. The lambdas
// look MainForm up when they are called, not here, so they can be bound before there is a main
// window; those that test it then do nothing or give a neutral answer.
void BindProgram()
{
    BindNetServices();
    InstallMapOperationHooks();
    InstallGridElevationAt();
    InstallPathProfileBinding();
    SignalSUnits = &SUnits;   // S-meter readings of the signal layer with the S-unit settings
    DownloadPngToJpeg = [](const QString& png, const QString& jpeg) { return PngToJpeg(png, jpeg); };
    BindPictureOperationHooks();
    BindRenderServices();
    BindCoverageTarget();
    BindCoverageServices();
    InstallCompleteSoundPlayer();

    // Any mode but 0 becomes true; MainWindow::Label4_Click passes 0, so false.
    RefreshLandCoverHook = [](int mode) { RefreshLandCover(mode != 0); };

    StartupHooks.openLandCoverGrid = [] { OpenLandCoverGrid(); };
    StartupHooks.initLandCoverClasses = [] { InitLandCoverClasses(); };
    StartupHooks.getClutterHeight = [](int c) { GetClutterHeight(int16_t(c)); };
    StartupHooks.newProject = [](bool fromMenu) { NewProject(fromMenu); };
    // While this hook is set, MainWindow::loadprevious runs CleanNet itself and calls the hook
    // only when that was not cancelled.
    StartupHooks.loadNetFile = [](const QString& path) {
        LoadNetFile(path);
        return true;
    };
    StartupHooks.openPicture = [](const QString& path) { OpenPicture(path, 0, false); };
    StartupHooks.checkNewVersion = [](bool interactive) { CheckNewVersion(interactive); };
    InstallJobRunner();

    VersionCheckHooks.ownVersion = [] { return ProgramVersion(); };
    VersionCheckHooks.closeMainWindow = [] {
        if (!MainForm)
            return true;
        // close() delivers the close event before it returns, and MainQueryUnload sets
        // CloseCancelled on each of its paths, so the flag read next belongs to this request.
        MainForm->close();
        return !CloseCancelled;
    };
    VersionCheckHooks.endProgram = [](int status) { EndProgram(status); };

    PictureHost.addWindow = [](QWidget* w) -> QWidget* {
        if (!MainForm)
            return nullptr;
        // The caller gets the QMdiSubWindow wrapped round w, not w itself.
        return MainForm->mdiArea()->addSubWindow(w);
    };
    // A value of 2 stands for maximised: RestoreMainWindow reads it to choose the state to return
    // to.
    PictureHost.childState = [] { return MainForm ? MainForm->ChildState : qint16(0); };
    PictureHost.setChildState = [](qint16 s) {
        if (MainForm)
            MainForm->ChildState = s;
    };
    // Label1 also carries the progress percentage (SetPercentLabel), so during an operation this
    // text may be that.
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
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    BindProgram();
    QStringList args = QCoreApplication::arguments();
    // Drops the program's own path: started with the arguments a and b, Main gets the text "a b".
    args.removeFirst();
    const int status = Main(QCoreApplication::applicationDirPath(), args.join(QLatin1Char(' ')));
    // The start can already have ended the program, as a batch job does. A quit asked for before
    // exec() has no effect, so entering the event loop here would leave the process running.
    if (ProgramEnding())
        return status;
    return app.exec();
}
