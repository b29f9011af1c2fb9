// The network properties window as the main window reaches it.
#pragma once

// Registers the window "frmNet" with the command index: the File menu's
// "&Властивості мережі" (Ctrl+N) and toolbar button 4 (mnuFileNet_Click) show it
// modally, owned by the main window, and redraw or clear the nets after it closed.
void RegisterNetEditorCommands();
// The net editor's part of a program's binding: the network properties window and
// its systems page.
void BindNetEditor();
