// The updater program's binding: what it sets up before its window, the window
// itself, and the lock that keeps a second instance from running.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class UpdaterInstanceLock;

// The exit status of a start while another instance runs, and of one whose lock
// file's place holds something that is no lock file (a FIFO, a link, a folder).
inline constexpr int kUpdaterAlreadyRunning = 3;
inline constexpr int kUpdaterLockRefused = 4;
class UpdaterForm;

// The updater's services: the prompt back end, the language set-up (AppTitle
// "OvxFresh") and "LangueIndex" read from the registry.
void BindUpdaterProgram();
// Takes the single-instance lock in the user's runtime folder (updater/instancelock.h)
// into *lock and answers 0; else says why on standard error (and, for a lock
// that is in the way, in a message box), leaves *lock empty and answers the exit
// status: kUpdaterAlreadyRunning or kUpdaterLockRefused. The caller then ends.
int TakeUpdaterLock(std::unique_ptr<UpdaterInstanceLock>* lock);
// The window for the program's arguments (without its own path), shown, at step 0.
// An update cut short in the program folder is finished or undone before it, and
// step 0 says what was done.
UpdaterForm* OpenUpdaterWindow(const QStringList& arguments);
