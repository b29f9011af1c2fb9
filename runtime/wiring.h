// The check of a program's wiring. Every hook slot registers itself (platform/hookslot.h),
// so the check needs no hand-kept list: it reports each slot a built feature needs that
// the program left unassigned, each command name without a handler and each command
// registered twice. Slots and commands of features not built yet are listed once, here
// and in runtime/commandindex.cpp, and shrink as the features land. A debug build (or any
// build run with OVX_CHECK_WIRING=1) runs the check at start-up.
#pragma once
#include <QString>
#include <QStringList>

// The hook slots whose feature is not built yet (one list, kept in runtime/wiring.cpp).
const QStringList& NotBuiltYetHooks();
// "owner: hook Name is not assigned" for every registered slot a built feature needs
// that is unassigned and not on the not-built list, each name once; and "hook Name is
// on the not-built list but assigned" for a list entry whose feature has landed.
QStringList UnassignedHooks();
// The names (each once, in order) that have no entry in MainCommandHooks and are not
// in notBuiltYet.
QStringList UnhandledCommands(const QStringList& names, const QStringList& notBuiltYet);
// "command Name is registered twice" for every second registration MainCommandHooks saw.
QStringList CommandsRegisteredTwice();
// The handler names of the toolbar buttons 0..62 (without the empty one; 63, Stop,
// the main window runs itself).
QStringList ToolbarCommandNames();
// Commands the toolbar and menus name whose windows are not built yet.
const QStringList& NotBuiltYetCommands();
// The whole check over the given command names: unassigned slots, commands without a
// handler, commands registered twice.
QStringList WiringProblems(const QStringList& commandNames);
// True in a debug build, or when OVX_CHECK_WIRING is 1.
bool WiringCheckWanted();
// Writes the not-built lists as one line each, then each problem as one warning line;
// answers the count of problems.
int ReportWiring(const QStringList& problems);
