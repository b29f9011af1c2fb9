// The File commands that open the network project's windows: new network
// (toolbar 0), save all (toolbar 2) and the network manager (toolbar 53); and the
// save-all offer of the main window's CleanNet.
#pragma once
#include "platform/hookslot.h"

#include <functional>

// Puts mnuFileNewNet_Click, mnuFileSaveAll_Click and mnuManager_Click into the
// main window's command table (leaving handlers already there in place), and
// fills the CSV separator window, the save-all offer and the unsaved-work test.
void RegisterNetworkCommands();

// "&Нові мережі": asks, offers to save unsaved work, shows frmNewNet, then
// starts the new project.
void NewNetCommand();
// "&Зберегти мережі": the save-all dialog.
void SaveAllCommand();
// "Менеджер мережі".
void ManagerCommand();
// The save-all offer before data is dropped: true when the user cancelled.
bool SaveAllOffer();
// Whether anything is unsaved: the map, the nets, or a new picture window (which
// marks the nets modified).
bool WorkUnsaved();

// The main window's CleanNet (offer to save, close the project's windows); the
// program binds it. Unset: the save offer alone.
inline Hook<bool()> MainCleanNetHook{"MainCleanNetHook"};
// The network folder's part of a program's binding: the network services, the nets
// on the picture windows and the project commands.
void BindNetwork();
