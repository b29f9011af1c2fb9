// The shell's part of a program's binding.
//
// BindCommonServices: what every program of the suite binds first (the prompt back end
// with its message boxes and dialogs; the settings store, the operation frame, the
// feedback default and the language need no binding beyond it: they start from the
// start-up's own defaults).
//
// BindShell: the main window's port (runtime/mainwindowport.h) and the hooks the shell
// itself declares (start-up, timer, closing's version check), bound to the folders
// below it; the picture mouse tools and the batch job run inside the main window.
#pragma once

void BindCommonServices();
void BindShell();
