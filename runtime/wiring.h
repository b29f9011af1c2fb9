// The start-up check of the program's wiring. A debug build (or any build run with
// OVX_CHECK_WIRING=1) lists, as warnings, the hook slots a built feature needs that
// nobody assigned, and the toolbar and menu commands that have no handler and are
// not on the "not built yet" list. A missing binding then shows at the first start
// instead of as a button that silently does nothing.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One hook slot a feature needs: its name as the code spells it, the feature, and
// whether it is assigned now. built = false: the feature is not built yet.
struct HookSlot {
    QString name;
    QString feature;
    std::function<bool()> assigned;
    bool built = true;
};

// "feature: slot" for every slot of a built feature that is not assigned.
QStringList UnassignedHooks(const std::vector<HookSlot>& hookSlots);
// The names (each once, in order) that have no entry in MainCommandHooks and are not
// in notBuiltYet.
QStringList UnhandledCommands(const QStringList& names, const QStringList& notBuiltYet);
// The handler names of the toolbar buttons 0..62 (without the empty one; 63, Stop,
// the main window runs itself).
QStringList ToolbarCommandNames();
// Commands the toolbar and menus name whose windows are not built yet.
const QStringList& NotBuiltYetCommands();
// True in a debug build, or when OVX_CHECK_WIRING is 1.
bool WiringCheckWanted();
// Writes each problem as one warning line; answers their count.
int ReportWiring(const QStringList& problems);
