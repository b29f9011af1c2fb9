// The command index of the main program: the handlers of the menu items and
// toolbar buttons ("mnuFileOpenNet_Click"), put into MainCommandHooks by
// RegisterCommandsCommands. Window-opening items test their guard, run their
// presets and show their window through the window registry
// (shell/mainwindow_commands.h); the windows' own subsystems register the
// factories. What the handlers hand on to other subsystems goes through
// CommandDelegate, which the program binds and tests replace.
#pragma once
#include <QString>
#include <functional>

class QObject;
class frmPic;

struct CommandDelegates {
    std::function<void(bool keepSizes)> newProject;
    std::function<void(const QString&)> loadNetFile;
    std::function<void(const QString&)> saveNetFile;
    std::function<bool(const QString&)> openMapFile;
    std::function<bool(const QString&)> saveMapFile;
    std::function<void(int mode)> drawNetworks;
    std::function<void()> clearPictureOverlays;
    std::function<void(bool swap)> showWorldMap;
    std::function<void(int seconds)> playFlightFrames;
    std::function<bool()> ensureSourcePicture;
    std::function<void(int which)> updateMapHistoryMenus;
    std::function<frmPic*(const QString& path, int kind)> openPicture;
    std::function<bool(QObject* window)> drawMap;
    std::function<void(frmPic*, const QString&)> savePicture;
    std::function<void()> checkNewVersion;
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
// Saves window to path (nothing for an empty path), then offers the path's type
// as the default type of new pictures.
void SavePicGo(frmPic* window, const QString& path);
// The offered extension and the last picture folder, kept for the run (tests reset them).
QString& OfferedPictureExtension();
QString& LastPictureFolder();
