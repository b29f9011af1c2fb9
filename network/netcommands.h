// Minimal handlers of the main window's open-project and save-project-as commands
// ("Відкрити мережі", "Зберегти мережі як"), used until the command index fills
// them in with the offer to save unsaved work first.
#pragma once

// Puts the two handlers, and the View menu's "show the nets" (mnuShowNet_Click,
// index 0 all, 1 units, 2 links) and "hide the nets" (mnuViewHideNet_Click), into
// the main window's command table, leaving any handler already there in place.
void RegisterNetCommands();

// The handlers themselves: a file dialog, then LoadNetFile (after the offer to
// save unsaved work, NetServices.CleanNet) or SaveNetFile (".net" or ".csv").
void OpenNetCommand();
void SaveNetAsCommand();
