// The coordinate grid overlay: parallels and meridians at a chosen spacing over
// a map picture, every so many drawn wider, with latitude labels written across
// and longitude labels written downwards. Spacing code 6 draws the Maidenhead
// locator squares (1 by 2 degrees) or sub-squares (2.5 by 5 minutes).
//
// The choices (steps, majors, line values, widths and label texts) are plain
// functions; DrawCoordinateGrid draws them.
#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class PicDoc;

// Bits of DrawCoordinateGrid's options.
namespace GridOptions {
enum : std::int16_t { Labels = 1, TransparentLabels = 2 };
}

enum class GridLabelKind { DegreesMinutes, Decimal1, Decimal2, DegreesMinutesSeconds };

// Steps (degrees) between parallels and meridians, the count of steps between
// wide lines (0: none are wide) and the label text. Code 6 switches on the
// picture's latitude span: more than 1 degree gives the locator squares.
struct GridSpacing {
    double latStep = 1;
    double lonStep = 1;
    int latMajor = 0;
    int lonMajor = 0;
    GridLabelKind label = GridLabelKind::DegreesMinutes;
};
// The spacing of code 0 (10 degrees), 1 (1 degree), 2 (15 minutes), 3 (1 minute),
// 4 (0.1 degree), 5 (0.01 degree) or 6 (locator); other codes as 1.
GridSpacing GridSpacingOf(int spacingCode, double latitudeSpan);

// The line values floor(min / step) x step, then by step up to max.
std::vector<double> GridLineValues(double min, double max, double step);
// A line is wide when value / step, rounded halves to even, is a multiple of major.
bool GridLineWide(double value, double step, int major);

// The label of a parallel or meridian: degrees and minutes with the hemisphere
// mark ("45°00Пн"), decimal degrees with the degree sign ("-73.50°"), or the
// whole degree-minute-second text.
QString GridLatitudeLabel(double lat, GridLabelKind kind);
QString GridLongitudeLabel(double lon, GridLabelKind kind);

// Where a longitude label of w x h pixels, written on the scratch box along the
// text (i from 1 to w) and down it (j from 1 to h), lands on the picture: a
// quarter turn clockwise, so that it reads from top to bottom with the tops of
// the letters to the right; xr is its right edge, top its top.
inline void TurnedLabelPixel(int i, int j, int xr, int top, int& x, int& y)
{
    x = xr - j + 1;
    y = top + i + 1;
}

// Where a label goes on a picture of the given size: label is where the rules
// put it; it moves, by whole pixels, into the picture and then, along its own
// line (sideways for a parallel's label, lengthwise for a meridian's), off the
// legend (empty: none) to whichever side needs the shorter move and has room. A
// label larger than the picture keeps its top-left corner inside; a label with
// no room beside the legend stays over it (the legend is painted back above).
enum class GridLabelSlide { Sideways, Lengthwise };
QRect PlaceGridLabel(const QRect& label, const QSize& picture, const QRect& legend, GridLabelSlide slide);

// Draws the grid of spacingCode over pic in colour (toolkit number) as long
// operation 1 and ends with the keep question ("сітка"). options: GridOptions.
// Only elevation maps and georeferenced pictures (kinds 1 and 2) are drawn on. A
// stop ends after the current line or label and leaves the drawing on screen
// without the question.
void DrawCoordinateGrid(PicDoc* pic, float spacingCode, std::uint32_t colour, std::int16_t options);
