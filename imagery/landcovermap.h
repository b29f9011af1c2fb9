// The land-cover picture as a merge source: every point of a georeferenced picture
// in its land-cover class's colour, from the current map's own land-cover grid when
// the picture is that map's, else from one-degree blocks of the land-cover data;
// then an optional legend of the class colours in one corner.
#pragma once
#include <cstdint>

class PicDoc;
class PictureBox;

// The land-cover picture over target (Pictype 0..2), combined by mode; the legend
// at legendPosition (0 or less none, 1 upper left, 2 upper right, 3 lower right,
// any other lower left); then the question "Зберегти Рослинність у зображенні?".
void DrawLandCoverMap(int16_t mode, PicDoc* target, int16_t legendPosition);

// The legend of every named class drawn on box in the corner of legendPosition (1..).
void DrawLandCoverLegend(PictureBox& box, int16_t legendPosition);
