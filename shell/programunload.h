// The program's own unloading of picture windows.
#pragma once

class QWidget;

// Closes w as the program unloads a window (not as the user closes it) when it is a
// picture window; answers false for any other widget.
bool UnloadPictureByProgram(QWidget* w);
