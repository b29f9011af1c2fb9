// The program's start: Main brings the main program from nothing to an idle main
// window. Calls into subsystems above the shell go through StartupHooks, which the
// program's main() fills with the real functions and tests replace; an empty hook is
// a stand-in that does nothing (or answers False).
#pragma once
#include "platform/hookslot.h"

#include "imagery/settings_vars.h"
#include "radio/settings_vars.h"
#include "render/settings_vars.h"
#include <QRgb>
#include <QString>
#include <array>
#include <functional>

// Values start-up sets for the whole run.
extern QString HelpFileName;        // "ovxukr.hlp"; the main window makes it absolute

// The interface version of the engine this program is built for.
inline constexpr int RequiredEngineVersion = 37;

struct StartupHookSet {
    // Waits with events served (the 1 s and 2 s waits); unset: PauseSeconds.
    Hook<void(double seconds)> pauseSeconds{"StartupHooks.pauseSeconds", HookNeed::TestSeam};
    // The engine's answer to callback(0); unset: the engine binding.
    Hook<int()> engineVersion{"StartupHooks.engineVersion", HookNeed::TestSeam};
    // The project named on the command line or in the recent list; unset: LoadNetFile.
    Hook<bool(const QString&)> loadNetFile{"StartupHooks.loadNetFile", HookNeed::TestSeam};
    // The picture named on the command line; unset: OpenPicture.
    Hook<void(const QString&)> openPicture{"StartupHooks.openPicture", HookNeed::TestSeam};
    // Cursor read-out of the map centre.
    Hook<void()> showMapCentre{"StartupHooks.showMapCentre"};
    // New-version check (silent); unset: CheckNewVersion.
    Hook<void(bool)> checkNewVersion{"StartupHooks.checkNewVersion", HookNeed::TestSeam};
    // (The position feeds start through LiveHooks, live/livehooks.h.)
    // The batch job; unset: ends the program with a non-zero status and a logged line.
    Hook<void(const QString&)> runJobFile{"StartupHooks.runJobFile"};
};
extern StartupHookSet StartupHooks;

// Ends the program with status. Tests set EndProgramHook to intercept; unset, the
// request is recorded and the event loop (when running) is asked to exit.
inline Hook<void(int status)> EndProgramHook{"EndProgramHook", HookNeed::TestSeam};
void EndProgram(int status);
// Whether EndProgram has been called in this run, and with which status.
bool ProgramEnding();
int ProgramExitStatus();
// Tests: forget an earlier end request.
void ResetProgramEnding();

// The start. programFolder holds the program, its engine and "ovx.ini"; commandLine
// is the argument text (the arguments joined by one blank). Answers the exit status
// when the program ended during start-up (engine check, update, batch job), else 0
// and the program lives on window events.
int Main(const QString& programFolder, const QString& commandLine);

