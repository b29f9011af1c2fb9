// What the project operations (new project, load, save) need of the folders
// above this one, reached through hooks so that this folder stays below the
// windows. The program fills them at start-up; a hook left unset is skipped, and
// a question hook left unset answers its neutral value.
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

// The settings store, the recent list, the message box, the status bar, the
// long-operation frame, the map file, the clutter tables and the picture windows
// lie below this folder and are called directly; these hooks reach what lies
// above it (or stand in for the screen in tests).
struct NetServicesRecord {
    // Computes and draws the shown nets on every picture window; ends the
    // long-operation frame. Unset: only the frame is ended.
    Hook<void(int mode)> DrawNetworks{"NetServices.DrawNetworks"};
    // Resets (false) or clamps (true) the 3-D view values.
    Hook<void(bool clamp)> Set3DView{"NetServices.Set3DView"};
    // Flight values of the 3-D view: frames per second, speed m/s, stereo eye distance m.
    Hook<void(float fps, float speed, float eyeDistance)> SetFlightValues{"NetServices.SetFlightValues"};
    // Main window and screen sizes: the program gives its main window's (the
    // default map size follows it). Unset: the primary screen, PrimaryScreenMetrics.
    Hook<ScreenMetricsRecord()> ScreenMetrics{"NetServices.ScreenMetrics"};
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

// Tells the map file where the project is. Called once by the program at
// start-up.
void BindNetServices();
