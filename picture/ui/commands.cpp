/*
 * Joins the picture code to the rest of the program by running the picture side's registrations
 * and then filling the function members of shared objects. A call on PictureHost is passed on to
 * MainWindowPort, SetMainCaption or the network variables. The lambdas capture nothing and look up
 * their source when called, so callers get the state of that moment, not that of the binding.
 */
#include "picture/ui/commands.h"

#include "runtime/settings_vars.h"
#include "network/netmodel.h"
#include "picture/keys.h"
#include "picture/picturehost.h"
#include "picture/picturefile.h"
#include "picture/ui/picwindow.h"
#include "picture/ui/png_dialog.h"
#include "picture/ui/customdialog.h"
#include "picture/ui/fullwindow.h"
#include "runtime/download.h"
#include "runtime/mainwindowport.h"

void BindPicture()
{
    BindPictureWindows();
    BindPngDialog();
    RegisterFullWindow();
    RegisterCustomDialog();
    BindPictureOperationHooks();
    // A window switched to takes the state the last one had.
    PictureKeyServices.lastWindowState = [] { return int(LastPictureWindowState); };
    DownloadPngToJpeg = [](const QString& png, const QString& jpeg) { return PngToJpeg(png, jpeg); };

    // The main window's side of the picture windows.
    PictureHost.addWindow = [](QWidget* w) -> QWidget* {
        // The port's function is tested at each call, not at binding, so the port may be filled
        // after BindPicture has run. Until then the caller gets null here; the other port calls
        // below give 0 or empty text, or do nothing.
        return MainWindowPort.addChildWindow ? MainWindowPort.addChildWindow(w) : nullptr;
    };
    PictureHost.childState = [] { return MainWindowPort.childState ? MainWindowPort.childState() : qint16(0); };
    PictureHost.setChildState = [](qint16 s) {
        if (MainWindowPort.setChildState)
            MainWindowPort.setChildState(s);
    };
    PictureHost.readout = [] { return MainWindowPort.readout ? MainWindowPort.readout() : QString(); };
    PictureHost.setReadout = [](const QString& t) {
        if (MainWindowPort.setReadout)
            MainWindowPort.setReadout(t);
    };
    PictureHost.setMainCaption = [](const QString& t) { SetMainCaption(t); };
    PictureHost.restoreMainWindow = [] {
        if (MainWindowPort.restore)
            MainWindowPort.restore();
    };
    PictureHost.setMainEnabled = [](bool on) {
        if (MainWindowPort.setEnabled)
            MainWindowPort.setEnabled(on);
    };
    PictureHost.projectFile = [] { return NetFileName; };
    PictureHost.unitUpperBound = [] { return Units.Upper(); };
}
