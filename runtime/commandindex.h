// The main window's command handlers as the command index fills them in. The menu
// items and the toolbar buttons run a handler by its name (for example
// "mnuFileNewNet_Click"), with the item's index for control arrays. A handler that
// no subsystem has filled in yet does nothing and logs one line.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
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


// ---- features not built yet ----
// The handler names of menu items and toolbar buttons whose feature is not in the
// program yet (one list, kept here). Running one, or opening a window that has no
// factory, shows "Ще не зроблено: " and the item's caption in the status bar and
// logs one line.
const QStringList& CommandsNotBuiltYet();
void ReportNotBuilt(const QString& what);
// Where ReportNotBuilt shows itself (the main window's status label): what is
// missing, and the handler and index of the command that ran into it (empty when
// none); unset: a log line only.
inline std::function<void(const QString& what, const QString& handler, int index)> CommandStatusHook;

// ---- the main window as the commands see it ----
// Filled by the main window while it exists; every member may be unset.
class QObject;
struct MainCommandSurfaceHooks {
    std::function<QObject*()> owner;                      // the main window
    std::function<QObject*()> activeChild;                // the active child window, or null
    std::function<QList<QObject*>()> childWindows;        // the child windows, in creation order
    std::function<bool(const QString&)> isChecked;        // tick of a menu item by name
    std::function<void(const QString&, bool)> setChecked;
    std::function<bool(const QString&)> isEnabled;
    std::function<void(const QString&, bool)> setEnabled;
    std::function<void()> closeTransient;                 // menu_Click(0)
    std::function<bool()> cleanNet;                       // CleanNet: true when cancelled
};
inline MainCommandSurfaceHooks CommandSurface;
bool MenuChecked(const QString& name);
bool MenuEnabled(const QString& name);
QObject* ActiveChildWindow();

// ---- the window registry ----
// At most one instance per window name ("frmMonitor"), made by the factory its
// subsystem registers, on first use and again after the user closed it (a window
// that is no longer visible counts as closed). A name without factory opens nothing
// and reports itself as not built yet.
using WindowFactory = std::function<QObject*(QObject* owner)>;
void RegisterWindowFactory(const QString& name, WindowFactory factory);
bool HasWindowFactory(const QString& name);
// The open (visible) instance, or null.
QObject* OpenWindowOf(const QString& name);
enum class WindowShow { Modal, Modeless, ModalWithoutOwner };
// Creates the window when needed and shows it: modal waits until it is closed;
// modeless brings an open one forward. False when there is no factory (or it made
// nothing); a modal window may be gone when this returns.
bool ShowRegisteredWindow(const QString& name, WindowShow how);
// Shows a window made elsewhere the way the registry shows its own: a test's
// WindowShownHook plays the user, a headless run never blocks on a modal one.
void ShowWindowObject(const QString& name, QObject* w, WindowShow how);
// Creates the window when needed without showing it; null without factory.
QObject* LoadRegisteredWindow(const QString& name);
// Closes and forgets the instance of name, if any.
void UnloadRegisteredWindow(const QString& name);
// Closes and forgets every instance (CleanNet).
void UnloadRegisteredWindows();
// Closes the transient tool windows that opening a menu closes, in order: the
// elevation grid, the radio link, the map properties, the picture georeferencing
// window, the object editor while ObjectEditorActiveHook answers true, the monitor.
void CloseTransientRegisteredWindows();
// The object editor is active (it adds points); unset: never.
inline std::function<bool()> ObjectEditorActiveHook;
// Tests: called with every window about to be shown; when set, a modal window is
// not run (the hook plays the user), and a headless run never blocks either.
inline std::function<void(const QString& name, QObject* window, WindowShow how)> WindowShownHook;
// Forgets every instance and factory (tests).
void ResetWindowRegistry();

// ---- CleanNet's project side (filled by the command index) ----
// Marks new unsaved pictures as unsaved work and answers whether anything is
// unsaved (nets, map, pictures); unset: nothing.
inline std::function<bool()> WorkUnsavedHook;
// The save-all offer: answers true when the user cancelled. Unset: nothing to save.
inline std::function<bool()> SaveAllOfferHook;
