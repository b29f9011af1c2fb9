// The main window's own pictures, drawn at run time: the 64 toolbar buttons
// (16 x 16), the 89 built-in unit icons, the window icon and the size grip.
#pragma once
#include <QPixmap>

QPixmap ToolbarPicture(int k);
// The map history's pictures of buttons 9 and 10 (Image2): 0 previous available,
// 1 next available, 2 previous not available, 3 next not available.
QPixmap MapHistoryPicture(int i);
QPixmap BuiltInUnitIcon(int i);
QPixmap MainWindowIcon();
inline constexpr int BuiltInUnitIconCount = 89;
