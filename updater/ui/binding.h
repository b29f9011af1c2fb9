// The updater program's binding: what it sets up before its window, the window
// itself, and the lock that keeps a second instance from running.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

// The exit status of a start while another instance runs.
inline constexpr int kUpdaterAlreadyRunning = 3;
class UpdaterForm;

// The updater's services: the prompt back end, the language set-up (AppTitle
// "OvxFresh") and "LangueIndex" read from the registry.
void BindUpdaterProgram();
// Takes the single-instance lock in the user's runtime folder; null when another
// instance holds it (the caller then ends at once).
std::unique_ptr<QLockFile> TakeUpdaterLock();
// The window for the program's arguments (without its own path), shown, at step 0.
// An update cut short in the program folder is finished or undone before it, and
// step 0 says what was done.
UpdaterForm* OpenUpdaterWindow(const QStringList& arguments);
