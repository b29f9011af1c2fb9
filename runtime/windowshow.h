// The last look at a registered window before it is shown.
#pragma once
#include "platform/hookslot.h"

#include <QList>
#include <QPointer>
#include <QWindow>

class QObject;

// Makes a window ready to be seen, before ShowWindowObject shows it (also when a test
// plays the user): every caption and the title whole, the window on its screen. The
// programs bind it with their shared services; unset, windows show as built.
inline Hook<void(QObject* window)> PrepareWindowHook{"PrepareWindowHook"};

// The window in front across a modal dialog or message: while one lives a modal
// window is up; when it ends, the window that was active when it began (a tool
// window such as the radio link window) is in front and active again. A window
// manager gives the activation to the dialog's owner when the dialog closes (the
// main window, the owner of the program's dialogs), which would leave the tool
// window behind it. A window that the dialog's work showed meanwhile (a result,
// another window opened) keeps the front. Dialogs one after another (options, a
// file name, a message) keep the window of the first while its activation is
// still on its way.
class FrontWindowKept {
public:
    FrontWindowKept();
    ~FrontWindowKept();
    FrontWindowKept(const FrontWindowKept&) = delete;
    FrontWindowKept& operator=(const FrontWindowKept&) = delete;
    // The window brought back at the end, or null.
    QWindow* Kept() const { return before_; }

private:
    QPointer<QWindow> before_;
    QList<QPointer<QWindow>> shown_;   // the top-level windows visible at the start
};
