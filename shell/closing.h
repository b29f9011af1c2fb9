// Closing the main program: whether a close request is accepted, and the ordered
// steps of a close that goes through (stop the timer, close files, write every
// setting, offer to save, shut the connections, hide, wait, end). No widgets here:
// the main window's close event calls MainQueryUnload, and the calls into the window
// and other subsystems go through CloseHooks, which tests replace.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <vector>

// True after a close request was refused or cancelled, false after one that went through.
extern bool CloseCancelled;

// The window's placement as the closing sequence writes it.
struct MainPlacement {
    bool normal = true;  // false when maximised or minimised: the four keys are written "0"
    float left = 0, top = 0, width = 0, height = 0;  // twips
};

struct CloseHookSet {
    std::function<int(const QString& text, int style)> ask;  // the message box; answers 6 / 7
    std::function<void()> stopTimer;
    std::function<void()> restartTimer;                     // after a cancel in the save offer
    std::function<void()> closeAllFiles;
    std::function<void(const QString&)> setStatus;
    std::function<MainPlacement()> placement;
    std::function<QString()> toolbarSelection;              // "ActBut"
    std::function<bool()> netAutoRedraw;                    // tick of the automatic-redraw item
    std::function<bool()> cleanNet;                         // true: the user cancelled
    std::function<void()> closeInternet;
    std::function<void()> closeGpsSerial;
    std::function<void()> closeGpsSockets;
    std::function<void()> stopSockets;
    std::function<void()> hideWindow;
    std::function<void(double seconds)> waitSeconds;        // elapsed time, events served
    std::function<void(int status)> endProgram;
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
