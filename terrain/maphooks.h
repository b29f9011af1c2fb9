// What the map model needs of subsystems above it, reached through hooks that those
// subsystems (or the program's main) set. An unset hook is skipped.
#pragma once
#include "platform/hookslot.h"

#include <QString>

#include <cstdint>
#include <functional>

// Adds the opened map to the map history menus (argument 0).
inline Hook<void(int16_t)> UpdateMapHistoryMenusHook{"UpdateMapHistoryMenusHook"};

// Path of the current project file; its folder is searched for a map file that is
// missing where the project names it.
inline Hook<QString()> ProjectFileNameHook{"ProjectFileNameHook"};

// The map, never saved before, was just written to savedPath; formerName is the
// name it was known by until then (empty, "Нова карта" or a proposed name). The
// pictures drawn from it name it by that former name.
inline Hook<void(const QString& formerName, const QString& savedPath)> MapFirstSavedHook{"MapFirstSavedHook"};

// Tests: when not empty, the next writes of the map file fail with this reason.
inline QString MapFileInjectedWriteError;
