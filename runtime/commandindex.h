// The main window's command handlers as the command index fills them in. The menu
// items and the toolbar buttons run a handler by its name (for example
// "mnuFileNewNet_Click"), with the item's index for control arrays. A handler that
// no subsystem has filled in yet does nothing and logs one line.
#pragma once
#include "platform/hookslot.h"
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

// The table of handlers by command name. Each command has one handler, registered
// by the folder that owns the command: a second registration of a name keeps the
// first handler and is recorded, and the wiring check reports it. Tests may plant or
// replace a handler with operator[].
class CommandTable {
public:
    using Handler = std::function<void(int)>;
    using Map = std::map<QString, Handler>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    // Registers name's handler; a name registered before keeps its handler, and the
    // second registration is recorded.
    std::pair<iterator, bool> try_emplace(const QString& name, Handler handler);
    // Registers name's handler over one registered before (which is recorded too).
    void Replace(const QString& name, Handler handler);
    Handler& operator[](const QString& name) { return map_[name]; }
    iterator find(const QString& name) { return map_.find(name); }
    const_iterator find(const QString& name) const { return map_.find(name); }
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    size_t count(const QString& name) const { return map_.count(name); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    size_t erase(const QString& name) { return map_.erase(name); }
    // Forgets every handler and every recorded second registration.
    void clear()
    {
        map_.clear();
        registeredTwice_.clear();
    }
    // The names registered more than once, each once, in the order found.
    const QStringList& RegisteredTwice() const { return registeredTwice_; }

private:
    void NoteSecond(const QString& name);
    Map map_;
    QStringList registeredTwice_;
};

// Filled by the command index (or by tests). The int is the control-array index, or -1.
inline CommandTable MainCommandHooks;

// Runs the handler; answers false when none is filled in (one line is logged), and
// when the command is held: while an operation runs or a picture is read
// (CommandsHeld), every command but Stop is held as the menus are, whatever key,
// button or label asked for it (one line is logged, nothing runs).
bool RunMainCommand(const QString& name, int index = -1);

struct ToolbarCommand {
    QString handler;  // empty for button 33, which ticks the grid item itself
    int index = -1;   // argument of a control-array handler
};
// The command of toolbar button k (0..63).
ToolbarCommand ToolbarCommandOf(int k);

// Windows that menu_Click closes, in this order; the subsystems that own them add
// their closers under their place (a second closer for a place replaces the first).
enum class TransientCloser { ElevationGrid, RadioLink, MapProperties, PictureGeoreference, ObjectEditor, Monitor };
void SetTransientCloser(TransientCloser place, std::function<void()> closer);
// Runs the closers in their order, then CloseTransientWindowsHook.
void RunTransientClosers();
// A closer of windows tests plant; the program's windows use SetTransientCloser.
inline Hook<void()> CloseTransientWindowsHook{"CloseTransientWindowsHook", HookNeed::TestSeam};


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
inline Hook<void(const QString& what, const QString& handler, int index)> CommandStatusHook{"CommandStatusHook"};

// ---- the main window as the commands see it ----
// Filled by the main window while it exists; every member may be unset.
class QObject;
struct MainCommandSurfaceHooks {
    Hook<QObject*()> owner{"CommandSurface.owner"};                      // the main window
    Hook<QObject*()> activeChild{"CommandSurface.activeChild"};                // the active child window, or null
    Hook<QList<QObject*>()> childWindows{"CommandSurface.childWindows"};        // the child windows, in creation order
    Hook<bool(const QString&)> isChecked{"CommandSurface.isChecked"};        // tick of a menu item by name
    Hook<void(const QString&, bool)> setChecked{"CommandSurface.setChecked"};
    Hook<bool(const QString&)> isEnabled{"CommandSurface.isEnabled"};
    Hook<void(const QString&, bool)> setEnabled{"CommandSurface.setEnabled"};
    Hook<void()> closeTransient{"CommandSurface.closeTransient"};                 // menu_Click(0)
    Hook<bool()> cleanNet{"CommandSurface.cleanNet"};                       // CleanNet: true when cancelled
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
// The names with a factory, in name order.
QStringList RegisteredWindowNames();
// The open (visible) instance, or null.
QObject* OpenWindowOf(const QString& name);
// The loaded instance, shown or not, or null.
QObject* LoadedWindowOf(const QString& name);
// The loaded instance as its own type: null when none is loaded (or it is another type).
template <class Window>
Window* LoadedWindowAs(const QString& name)
{
    return qobject_cast<Window*>(LoadedWindowOf(name));
}
enum class WindowShow { Modal, Modeless, ModalWithoutOwner };
// Creates the window when needed and shows it: modal waits until it is closed;
// modeless brings an open one forward. False when there is no factory (or it made
// nothing); a modal window may be gone when this returns.
bool ShowRegisteredWindow(const QString& name, WindowShow how);
// As ShowRegisteredWindow, the window owned by owner in place of the main window:
// a dialog opened from a tool window or from another dialog belongs to its opener,
// so that a window manager keeps it over that window, raises that window with it
// (never the main window over the opener) and gives the activation back to it
// when it closes. A loaded instance of another owner that is not shown is made
// anew for this one.
bool ShowRegisteredWindowOwnedBy(const QString& name, QObject* owner, WindowShow how);
// Shows a window made elsewhere the way the registry shows its own: a test's
// WindowShownHook plays the user, a headless run never blocks on a modal one.
void ShowWindowObject(const QString& name, QObject* w, WindowShow how);
// Creates the window when needed without showing it; null without factory.
QObject* LoadRegisteredWindow(const QString& name);
// A registered window that hides itself stays loaded: the next opening shows the
// same window again, as it was left (a window hidden otherwise counts as closed).
// Showing it again through the registry ends this.
void KeepWindowLoaded(QObject* window);
// Closes and forgets the instance of name, if any: the one road for closing a
// registered window from the program. The window's close runs once, its question
// with it; a window that refuses (any answer but Yes to its question, an operation
// it stopped) stays loaded and registered, and the answer is false. True when none
// is loaded or it closed.
bool UnloadRegisteredWindow(const QString& name);
// Closes and forgets every instance that lets itself be closed (CleanNet); false
// when one stayed.
bool UnloadRegisteredWindows();
// Closes the transient tool windows that opening a menu closes, in order: the
// elevation grid, the radio link, the map properties, the picture georeferencing
// window, the object editor while ObjectEditorActiveHook answers true, the monitor.
void CloseTransientRegisteredWindows();
// The object editor is active (it adds points); unset: never.
inline Hook<bool()> ObjectEditorActiveHook{"ObjectEditorActiveHook"};
// Tests: called with every window about to be shown; when set, a modal window is
// not run (the hook plays the user), and a headless run never blocks either.
inline Hook<void(const QString& name, QObject* window, WindowShow how)> WindowShownHook{"WindowShownHook", HookNeed::TestSeam};
// Forgets every instance and factory (tests).
void ResetWindowRegistry();

// ---- CleanNet's project side (filled by the command index) ----
// Marks new unsaved pictures as unsaved work and answers whether anything is
// unsaved (nets, map, pictures); unset: nothing.
inline Hook<bool()> WorkUnsavedHook{"WorkUnsavedHook"};
// The save-all offer: answers true when the user cancelled. Unset: nothing to save.
inline Hook<bool()> SaveAllOfferHook{"SaveAllOfferHook"};
