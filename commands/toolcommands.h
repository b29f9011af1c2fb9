// The Tools, Options and Help commands that do more than open a window: route
// coverage and bearings with the keep question afterwards, the network report,
// the language switch, the donation page and the start of the path viewer.
// Windows are shown through the callers' functions (the window registry in the
// program, spies in tests); programs and addresses go through the launcher.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <functional>

class PicDoc;

// The maker's donation page (a reserved documentation domain until the project
// has a site, as the version check's).
inline constexpr const char* kDonationAddress = "https://www.example.com/paypal.html";

// mnuCov(6) and mnuFox: window must be a map picture (kind 1 or 2; else nothing);
// it becomes SourcePicture, showWindow shows the tool window modal, then the
// drawing it left (RunLevel above 0) is offered for keeping with what
// ("маршрут", "пеленги"); a kept drawing clears the overlays. RunLevel is 0 at
// the end, on every way the command ends (an exception from the window too).
// Without a map picture active the status line says why nothing opens
// (DrawingToolNeedsMapText).
void DrawingToolCommand(PicDoc* window, const std::function<void()>& showWindow, const QString& what);
// Why the tool drawing what cannot start: no picture window active, or the active
// one is no map (pictureActive).
QString DrawingToolNeedsMapText(const QString& what, bool pictureActive);

// mnuReport: computes every net's links as operation 20; when it ran to the end,
// ends the operation and shows the report (showReport); when stopped, only ends
// it. The operation is ended exactly once on each path, and LinkCache is shrunk
// to 1 x 1 x 1 either way.
void NetworkReportCommand(const std::function<void()>& showReport);

// ---- language ----
// "Switch to " + caption + " ?" CR LF CR LF "** Must close and re-open the program **".
QString LanguageSwitchQuestion(const QString& caption);
// The caption of the language item index (1 "eng"); set by the menu in a build
// with a language table.
inline Hook<QString(int index)> LanguageCaptionHook{"LanguageCaptionHook", HookNeed::TestSeam};
// mnuLanguage_Click(index): nothing for the current language; otherwise asks
// (style 36), closes the main window (VersionCheckHooks.closeMainWindow) and, when
// the close went through, writes "LangueIndex" into the registry store, starts
// the program again without arguments and ends this one.
void LanguageSwitchCommand(int index);

// ---- programs and pages ----
// mnuDonate: minimiseMainWindow, then the donation page through the launcher.
// When no launcher or browser takes the page, restoreMainWindow puts the main
// window back as it was and the user is told (WebPageNotOpenedText).
void DonateCommand(const std::function<void()>& minimiseMainWindow,
                   const std::function<void()>& restoreMainWindow = {});
// "Не вдалося відкрити сторінку <address>" and that no program here shows web pages.
QString WebPageNotOpenedText(const QString& address);
// mnuOvxProf: starts the path viewer from the program folder with no argument;
// a missing program is not reported.
void StartPathViewerCommand();
