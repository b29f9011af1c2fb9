// Drawing the UTM grid over a picture window.
#pragma once

#include <cstdint>

class frmPic;

// Draws the lines of the selected coordinate grid over a map or georeferenced
// picture window (kinds 1 and 2) at a spacing choice (0 = 100 m, 1 = 1000 m,
// 2 = 10000 m, other = customSpacing in metres), in colour (toolkit 0xBBGGRR), then
// reports grid north and offers to keep the drawing. Runs as long operation 1.
void DrawUtmGrid(frmPic* window, int16_t choice, uint32_t colour, float customSpacing);
