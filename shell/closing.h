// Closing the main program: whether a close request is accepted, and the ordered
// steps of a close that goes through (stop the timer, close files, write every
// setting, offer to save, shut the connections, hide, wait, end). No widgets here:
// the main window's close event calls MainQueryUnload, and the calls into the window
// and other subsystems go through CloseHooks, which tests replace.
#pragma once
#include "platform/hookslot.h"
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <vector>

// True after a close request was refused or cancelled, false after one that went through.
extern bool CloseCancelled;
// True when a close request stopped a picture read (QuickStopWait): the window
// closes again, with the whole closing sequence, once the read is over.
extern bool CloseAfterStop;

// The window's placement as the closing sequence writes it.
struct MainPlacement {
    bool normal = true;  // false when maximised or minimised: the four keys are written "0"
    float left = 0, top = 0, width = 0, height = 0;  // twips
};

struct CloseHookSet {
    Hook<int(const QString& text, int style)> ask{"CloseHooks.ask"};  // the message box; answers 6 / 7
    Hook<void()> stopTimer{"CloseHooks.stopTimer"};
    Hook<void()> restartTimer{"CloseHooks.restartTimer"};                     // after a cancel in the save offer
    Hook<void()> closeAllFiles{"CloseHooks.closeAllFiles", HookNeed::TestSeam};
    Hook<void(const QString&)> setStatus{"CloseHooks.setStatus"};
    Hook<MainPlacement()> placement{"CloseHooks.placement"};
    Hook<QString()> toolbarSelection{"CloseHooks.toolbarSelection"};              // "ActBut"
    Hook<bool()> netAutoRedraw{"CloseHooks.netAutoRedraw"};                    // tick of the automatic-redraw item
    Hook<bool()> cleanNet{"CloseHooks.cleanNet"};                         // true: the user cancelled
    Hook<void()> closeInternet{"CloseHooks.closeInternet"};
    Hook<void()> closeGpsSerial{"CloseHooks.closeGpsSerial"};
    Hook<void()> closeGpsSockets{"CloseHooks.closeGpsSockets"};
    Hook<void()> stopSockets{"CloseHooks.stopSockets"};
    Hook<void()> hideWindow{"CloseHooks.hideWindow"};
    Hook<void(double seconds)> waitSeconds{"CloseHooks.waitSeconds"};        // elapsed time, events served
    Hook<void(int status)> endProgram{"CloseHooks.endProgram"};
};
extern CloseHookSet CloseHooks;

// The window's values the close writes; ClosingSettings sets them before it walks
// the settings table, whose main-window rows (shell/settings.cpp) read them.
struct ClosingWindowValues {
    MainPlacement placement;
    QString actBut;               // "ActBut"
    bool netAutoRedraw = false;   // "NetAutoRedraw"
};
extern ClosingWindowValues ClosingWindow;

// The settings the close writes, in order, as key and text: the rows of the
// program's settings table that have a write order.
QList<QPair<QString, QString>> ClosingSettings(const MainPlacement& placement,
                                               const QString& actBut, bool netAutoRedraw);

// The main window's rows of the settings table (shell/settings.cpp).
struct SettingRow;
void AddShellSettings(std::vector<SettingRow>& rows);

// Runs a close request. Answers Cancel: true when the window stays open.
bool MainQueryUnload();

// The question asked before closing (ends in a blank).
inline const QString CloseQuestion =
    QStringLiteral("Ви впевнені, що хочете припинити роботу програми ");
