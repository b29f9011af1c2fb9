// The command index of the main program: the handlers of the menu items and
// toolbar buttons ("mnuFileOpenNet_Click"), put into MainCommandHooks by
// RegisterCommandsCommands. Window-opening items test their guard, run their
// presets and show their window through the window registry
// (shell/mainwindow_commands.h); the windows' own subsystems register the
// factories. What the handlers hand on to other subsystems goes through
// CommandDelegate, which the program binds and tests replace.
#pragma once
#include "platform/hookslot.h"
#include <QString>
#include <functional>

class QObject;
class frmPic;

struct CommandDelegates {
    Hook<void(bool keepSizes)> newProject{"CommandDelegate.newProject"};
    // Opens a project over the open one: read whole first, then the offer to save
    // the open work (OpenNetFile).
    Hook<void(const QString&)> openNetFile{"CommandDelegate.openNetFile"};
    Hook<void(const QString&)> saveNetFile{"CommandDelegate.saveNetFile"};
    Hook<bool(const QString&)> openMapFile{"CommandDelegate.openMapFile"};
    Hook<bool(const QString&)> saveMapFile{"CommandDelegate.saveMapFile"};
    Hook<void(int mode)> drawNetworks{"CommandDelegate.drawNetworks"};
    Hook<void()> clearPictureOverlays{"CommandDelegate.clearPictureOverlays"};
    Hook<void(bool swap)> showWorldMap{"CommandDelegate.showWorldMap"};
    Hook<void(int seconds)> playFlightFrames{"CommandDelegate.playFlightFrames"};
    Hook<bool()> ensureSourcePicture{"CommandDelegate.ensureSourcePicture"};
    Hook<void(int which)> updateMapHistoryMenus{"CommandDelegate.updateMapHistoryMenus"};
    Hook<frmPic*(const QString& path, int kind)> openPicture{"CommandDelegate.openPicture"};
    Hook<bool(QObject* window)> drawMap{"CommandDelegate.drawMap"};
    // True when the picture was saved.
    Hook<bool(frmPic*, const QString&)> savePicture{"CommandDelegate.savePicture"};
    Hook<void()> checkNewVersion{"CommandDelegate.checkNewVersion"};
};
inline CommandDelegates CommandDelegate;

// Binds CommandDelegate to the program's own operations, then registers every
// handler: the command index's own replace what is there, the window-opening ones
// leave a handler already registered by the window's subsystem in place.
void RegisterCommandsCommands();
// The program's own delegates (RegisterCommandsCommands calls it).
void BindCommandDelegates();

// ---- guards ----
// The active child window as a picture window, or null.
frmPic* ActivePictureWindow();
// A picture window is active and its Pictype is 1 or 2.
bool MapPictureActive();
// The Pictype of the active child, or -1 when it is no picture window.
int ActivePictype();
// EnsureSourcePicture through the delegate; unset: a map picture is SourcePicture.
bool SourcePictureReady();

// ---- picture files (also used by the save-all dialog) ----
// The save dialog for a picture; answers the chosen path or "" on cancel.
QString SavePicMain(frmPic* window, const QString& fileName);
// Saves window to path (nothing for an empty path), then, when the picture was
// saved, offers the path's type as the default type of new pictures. True when
// it was saved.
bool SavePicGo(frmPic* window, const QString& path);
// The offered extension and the last picture folder, kept for the run (tests reset them).
QString& OfferedPictureExtension();
QString& LastPictureFolder();
// The command index's part of a program's binding: the menu and toolbar handlers.
void BindCommands();
