// Shows a window the command index made itself (not through the window
// registry) modal over the main window, as the registry shows its windows: a
// test's WindowShownHook plays the user, a headless run never blocks.
#pragma once

#include <QString>

class QWidget;

void ShowModalWidget(const QString& name, QWidget* window);
