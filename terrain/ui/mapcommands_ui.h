// The commands over the map pictures and the map history, as the main window's
// menu and toolbar reach them: fit the map to the picture or its selection (F9,
// button 31), find the highest (Ctrl+F, button 35) and the lowest point (button
// 36), and the toolbar pictures of the previous and the next map (buttons 9 and
// 10).
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

class PicDoc;
class QAction;
class QLabel;
class QMdiArea;
class QWidget;

// The active picture window of the main window when it is a picture window.
PicDoc* ActivePictureDoc();

// FitMapToSelection with the active window.
void FitMapCommand();
// FindPeakOrLowest with the active window, then FindPicture(caption). Answers
// whether a cell was found (and shown).
bool PeakCommand(bool lowest, const QString& caption);
// Fills MainCommandHooks (entries already there are kept) with "mnuFixmap_Click",
// "mnuPeak_Click" and "mnuLow_Click", and binds the map history to the map model
// (UpdateMapHistoryMenusHook) and the picture windows to CursorPosition. (The
// previous and next map are the command index's; the grid item is the main
// window's own.)
void RegisterMapHistoryCommands();

// The main window's controls the read-out and the map tools write, asked for
// when needed (null members are passed over).
struct MapToolsMainWindow {
    QWidget* window = nullptr;
    QLabel* DecLat = nullptr;
    QLabel* DecLon = nullptr;
    QAction* mnuViewGrid = nullptr;
    QMdiArea* mdi = nullptr;          // its current sub-window is the active window
    QLabel* button9 = nullptr;        // Image1(9) and Image1(10)
    QLabel* button10 = nullptr;
};
// Binds CursorInfoHost and the history's toolbar pictures to the main window;
// picture(i) is Image2(i) of the main window.
void BindMapToolsToMainWindow(std::function<MapToolsMainWindow()> parts, std::function<QPixmap(int)> picture);
