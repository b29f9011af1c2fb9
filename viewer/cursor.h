// The cursor of the path viewer (a line and a read-out of distance, height and
// clearance at one profile point) and the scroll layout of its window.
#pragma once
#include "viewer/geometry.h"

#include <QSize>
#include <QString>

#include <functional>

enum class CursorMode { Step = 0, Pixel = 1, Distance = 2 };

struct CursorPlacement {
    bool shown = false;       // false: nothing to show (no path drawn)
    int px = 0;               // the line's column
    int labelLeft = 0, labelTop = 0;
    bool alignRight = false;  // the read-out stands left of the line
    QString caption;          // "0.0 km", LF CR, "0.0 m", LF CR, "0.0F1"
};

// Moves cursorIndex (1..kViewerPoints) by mode — Step: by x points; Pixel: to the picture's
// column x; Distance: to the distance x (km) — and places the read-out for a label
// whose size for a caption labelSize answers. sh is the picture's inner height.
CursorPlacement MoveCursor(int& cursorIndex, double x, CursorMode mode, const ViewerPath& path,
                           const ProfileGeometry& g, const ViewOptions& options,
                           const std::function<QSize(const QString&)>& labelSize);

struct ScrollLayout {
    bool hBar = false, vBar = false, corner = false;
    int neededWidth = 0, neededHeight = 0;  // the part of the picture shown
    int hMax = 0, vMax = 0;                 // scroll ranges
};
// Places the scroll bars for a window of inner size avail and a picture of size
// picture; hBarHeight and vBarWidth are the bars' thickness.
ScrollLayout LayoutScrollArea(QSize avail, QSize picture, int hBarHeight, int vBarWidth);
