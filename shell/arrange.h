// Where the Window menu's arrangements put the child windows of the main window's
// picture area: pure rules over sizes, the main window only applies them.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace arrange {

// The smallest size at which a child window still shows a useful part of its
// picture (bounded by the area).
QSize UsableSize(const QSize& area);

// A cascade of windows of the given sizes (their frames, back to front) in an area
// of size area: each window one step right and down from the one behind it, the
// steps starting again at the corner before a window would get smaller than
// UsableSize. Each window keeps its size as far as the area allows from its corner;
// a size below UsableSize (a collapsed frame) grows to it.
QList<QRect> Cascade(const QList<QSize>& sizes, const QSize& area, const QSize& step);

// n windows tiled over the whole area: stacked (full width, one above the other)
// or side by side (full height). When the area holds fewer than n slices of
// UsableSize, the slices form columns (stacked) or rows (side by side), the last
// one shared by fewer windows, each of them larger.
QList<QRect> Tile(int n, const QSize& area, bool stacked);

// Minimised windows of the given sizes lined up along the area's bottom from the
// left, a further row above when a row is full.
QList<QPoint> Icons(const QList<QSize>& sizes, const QSize& area);

}  // namespace arrange
