// The arithmetic of the icon chooser: the grid of 33-pixel cells (cell 0 = no
// icon, cell k = icon k), the column count chosen from the screen, the mouse hit
// and the key moves.
#pragma once

#include <vector>

namespace icongrid {

inline constexpr int kPitch = 33;

// Opening size: the first column count c from 5 for which (n \ c) + 2 rows fit
// the screen's proportions and height. Answers 0 when none fits (the window then
// opens maximised); rows receives the row count.
int ColumnsForScreen(int screenW, int screenH, int n, int* rows = nullptr);

struct Layout {
    int cols = 1;
    int width = 0;            // of the grid picture
    int height = 0;           // of the grid picture
    std::vector<int> X, Y;    // cell corners, 0..n
    bool scroll = false;      // the scroll bar is shown
    int scrollMax = 0;
};
// Lays the grid out for a window's inner size, the scroll bar's width and n icons.
Layout LayOut(int innerW, int innerH, int scrollW, int n);

// Cell of a press at (x, y) in the grid; -1 when it lies past the last cell.
int Hit(const Layout& g, double x, double y, int n);

enum Key { Left, Right, UpKey, DownKey };
// Cell selected by a key from sel; -1 when the key is ignored.
int Move(int sel, Key key, int cols, int n);

// Offset of an image inside its cell: 8 for images up to 18 pixels wide, else 0.
inline int PaintOffset(int imageWidth) { return imageWidth > 18 ? 0 : 8; }

}  // namespace icongrid
