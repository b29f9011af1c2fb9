// What the project operations (new project, load, save) need of the rest of the
// program, reached through hooks so that this folder stays below the windows.
// The program fills them at start-up (BindNetServices does it for the services of
// the lower folders); tests set stand-ins. A hook left unset is skipped, and a
// question hook left unset answers its neutral value.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <QStringList>

#include <functional>

// Sizes of the main window and the screen, in twips (1440 per inch).
struct ScreenMetricsRecord {
    double twipsPerPixelX = 15;     // 96 DPI
    double twipsPerPixelY = 15;
    double screenWidth = 1024 * 15;  // whole screen
    double screenHeight = 768 * 15;
    double mainWidth = 0;            // main window
    double mainHeight = 0;
    // The main window's two docked panels.
    bool panel1Visible = false;
    double panel1Width = 0, panel1Height = 0, panel1Top = 0;
    bool panel2Visible = false;
    double panel2Width = 0, panel2Height = 0, panel2Top = 0;
};

struct NetServicesRecord {
    // Settings store.
    Hook<QString(const QString& key, const QString& def)> GetSetting{"NetServices.GetSetting"};
    Hook<void(const QString& key, const QString& value)> SaveSetting{"NetServices.SaveSetting"};
    // Puts a path at the top of the recent projects list (the argument is a copy).
    Hook<void(const QString& path)> AddRecentFile{"NetServices.AddRecentFile"};
    // Message box; answers the button code.
    Hook<int(const QString& text, int style)> MsgBox{"NetServices.MsgBox"};
    // Status bar text and the text last shown.
    Hook<void(const QString& text)> SetStatus{"NetServices.SetStatus"};
    Hook<QString()> StatusText{"NetServices.StatusText"};
    // Long-operation frame.
    Hook<void(int code)> BeginOperation{"NetServices.BeginOperation"};
    Hook<void()> EndOperation{"NetServices.EndOperation"};
    // Lets pending window events run.
    Hook<void()> ProcessEvents{"NetServices.ProcessEvents"};
    // Wait cursor on (true) and the normal cursor back (false).
    Hook<void(bool wait)> WaitCursor{"NetServices.WaitCursor"};
    // Opens a map file into the map model (ends the long-operation frame when the
    // name ends in "map"); answers whether a map was read.
    Hook<bool(const QString& path)> OpenMapFile{"NetServices.OpenMapFile"};
    // Opens a picture file in a map picture window (kind 2).
    Hook<void(const QString& path)> OpenPicture{"NetServices.OpenPicture"};
    // File names of the open map picture windows except the world map, in the
    // order of the application's window list.
    Hook<QStringList()> PictureFiles{"NetServices.PictureFiles"};
    // Computes and draws the shown nets on every picture window; ends the
    // long-operation frame. Unset: only the frame is ended.
    Hook<void(int mode)> DrawNetworks{"NetServices.DrawNetworks"};
    // Gives the keyboard focus to the first open map picture window.
    Hook<void()> FocusFirstPicture{"NetServices.FocusFirstPicture"};
    // Rebuilds the clutter tables (with a negative class) or answers a class height.
    Hook<float(int landClass)> GetClutterHeight{"NetServices.GetClutterHeight"};
    // Resets (false) or clamps (true) the 3-D view values.
    Hook<void(bool clamp)> Set3DView{"NetServices.Set3DView"};
    // Flight values of the 3-D view: frames per second, speed m/s, stereo eye distance m.
    Hook<void(float fps, float speed, float eyeDistance)> SetFlightValues{"NetServices.SetFlightValues"};
    // Main window and screen sizes (unset: a 1024 by 768 screen at 96 DPI).
    Hook<ScreenMetricsRecord()> ScreenMetrics{"NetServices.ScreenMetrics", HookNeed::TestSeam};
    // The program folder, without a trailing "/" (unset: the executable's folder).
    Hook<QString()> ProgramFolder{"NetServices.ProgramFolder"};
    // The CSV separator window before a set is written: answers "," or ";", or ""
    // when cancelled. Unset: the separator last confirmed ("NetSaveType", ",").
    Hook<QString()> AskCsvSeparator{"NetServices.AskCsvSeparator"};
    // The main window's offer to save unsaved work before the project in memory is
    // replaced (CleanNet): answers true when the user cancelled. Unset: go on.
    Hook<bool()> CleanNet{"NetServices.CleanNet"};
};

extern NetServicesRecord NetServices;

// The primary screen's sizes and twips per pixel (15 at 96 DPI), the main window
// taken as the screen's available area; the defaults above without a screen.
ScreenMetricsRecord PrimaryScreenMetrics();

// Fills the hooks of the services that the lower folders provide (settings,
// recent list, message box, status bar, long operations, map file, clutter
// tables, picture opening), tells the map file where the project is, and puts
// the open and save-as project commands into the main window's command table.
// Called once by the program at start-up.
void BindNetServices();
