// The radio link arrow: while a link is shown, every picture marks it with a line
// from unit A to unit B and an arrow head at the midpoint pointing to B, made of
// the picture's six overlay lines Line4 (0 to 2 the coloured arrow, 3 to 5 the
// black outline under it).
#pragma once

#include <cstdint>

class PicDoc;

// Where the arrow goes between the pixels of A and B.
struct LinkArrowShape {
    double theta = 0;          // direction A to B, radians, y axis up
    double mx = 0, my = 0;     // midpoint: the tip of the head
    double h1x = 0, h1y = 0;   // the two ends of the head strokes
    double h2x = 0, h2y = 0;
};
LinkArrowShape LinkArrowGeometry(double xA, double yA, double xB, double yB);

// Places the arrow from unit a to unit b in the colour (toolkit colour number) on
// every picture, then lifts both units' labels and icons above it.
void ShowLinkArrow(int a, int b, uint32_t colour);
// The arrow on one picture; hidden when either unit lies outside it.
void DrawLinkArrow(PicDoc* window, int a, int b, uint32_t colour);
// Hides the arrow of one picture.
void HideLinkLine(PicDoc* window);
// A link that could not be computed (two units on one spot): no picture keeps the
// arrow of the link shown before, and the status line no longer shows its level.
void ForgetShownLink();
