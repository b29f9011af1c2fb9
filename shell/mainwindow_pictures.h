// The main window's own pictures, drawn at run time: the 64 toolbar buttons
// (16 x 16), the 89 built-in unit icons, the window icon and the size grip.
#pragma once
#include <QPixmap>

QPixmap ToolbarPicture(int k);
QPixmap BuiltInUnitIcon(int i);
QPixmap MainWindowIcon();
inline constexpr int BuiltInUnitIconCount = 89;
