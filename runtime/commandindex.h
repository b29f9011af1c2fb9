// The main window's command handlers as the command index fills them in. The menu
// items and the toolbar buttons run a handler by its name (for example
// "mnuFileNewNet_Click"), with the item's index for control arrays. A handler that
// no subsystem has filled in yet does nothing and logs one line.
#pragma once
#include <QString>
#include <functional>
#include <map>

// Filled by the command index (or by tests). The int is the control-array index, or -1.
inline std::map<QString, std::function<void(int)>> MainCommandHooks;

// Runs the handler; answers false when none is filled in (one line is logged).
bool RunMainCommand(const QString& name, int index = -1);

struct ToolbarCommand {
    QString handler;  // empty for button 33, which ticks the grid item itself
    int index = -1;   // argument of a control-array handler
};
// The command of toolbar button k (0..63).
ToolbarCommand ToolbarCommandOf(int k);

// Windows that menu_Click closes, in order (elevation grid, radio link, map
// properties, picture georeferencing, object editor while active, monitor); the
// subsystems that own them add their closers. Unset entries are skipped.
inline std::function<void()> CloseTransientWindowsHook;

// The save-all offer of CleanNet: answers true when the user cancelled. Unset: nothing unsaved.
inline std::function<bool()> SaveAllOfferHook;
// Whether anything is unsaved (nets, map, new pictures); unset: nothing.
inline std::function<bool()> WorkUnsavedHook;
