// The elevation grid view's own values and arithmetic, without the window:
// whether its magnifier shows, where the window was last, and the cursor moves
// of its arrow keys and cell clicks over the current map's grid.
#pragma once

#include <cstdint>

// The magnifier shows (the window is widened); kept across closing the window.
inline bool GridMagnifierShown = false;
// Last position of the window (pixels of the screen); left 0 = never placed.
inline int32_t GridWindowLeft = 0, GridWindowTop = 0;

// Virtual key codes of the view's keys.
inline constexpr int kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

// Where an arrow key (37 to 40) moves the cursor from its cell (CursorPosition):
// one cell, held to the grid; the other coordinate stays the cursor's. False for
// any other key.
bool GridArrowTarget(int key, float& lon, float& lat);

// Where a click on cell index (5 x row + column, row 0 northernmost) moves the
// cursor: column - 2 cells east and 2 - row cells north, held to the grid.
void GridCellTarget(int index, float& lon, float& lat);
