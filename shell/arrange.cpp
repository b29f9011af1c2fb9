/*
 * Computes places for child windows from sizes alone, in pixels from the area's top left corner.
 * Cascade and Tile take their minimum from UsableSize, which is at least 1 by 1 even for an empty
 * area, so Tile can divide by it. Icons works from the given sizes only. Results come in input
 * order and nothing is kept between calls.
 */
#include "shell/arrange.h"

#include <algorithm>

namespace arrange {

QSize UsableSize(const QSize& area)
{
    constexpr int kWidth = 240, kHeight = 180;
    return QSize(std::max(1, std::min(area.width(), kWidth)), std::max(1, std::min(area.height(), kHeight)));
}

QList<QRect> Cascade(const QList<QSize>& sizes, const QSize& area, const QSize& step)
{
    const QSize usable = UsableSize(area);
    const int sx = std::max(1, step.width()), sy = std::max(1, step.height());
    // Corners from which a window of usable size still lies inside the area.
    const int corners =
        1 + std::max(0, std::min((area.width() - usable.width()) / sx, (area.height() - usable.height()) / sy));
    QList<QRect> out;
    out.reserve(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // An area of 1000 by 600 with steps of 30 gives min(760 / 30, 420 / 30) + 1 = 15 corners,
        // so the 16th window is back at (0, 0).
        const int p = int(i % corners);
        const QPoint corner(p * sx, p * sy);
        const QSize room(std::max(1, area.width() - corner.x()), std::max(1, area.height() - corner.y()));
        out << QRect(corner, sizes[i].expandedTo(usable).boundedTo(room));
    }
    return out;
}

QList<QRect> Tile(int n, const QSize& area, bool stacked)
{
    QList<QRect> out;
    if (n <= 0)
        return out;
    const QSize usable = UsableSize(area);
    // "along" runs the way the slices follow each other, "across" the other way.
    const int along = stacked ? area.height() : area.width();
    const int across = stacked ? area.width() : area.height();
    const int perLine = std::max(1, along / (stacked ? usable.height() : usable.width()));
    // Five windows side by side in 1000 by 400: perLine is 1000 / 240 = 4, so 2 lines, holding 3
    // and 2 windows.
    const int lines = (n + perLine - 1) / perLine;
    out.reserve(n);
    int placed = 0;
    for (int line = 0; line < lines; ++line) {
        // Spread evenly: the first lines take one more when n does not divide.
        const int count = n / lines + (line < n % lines ? 1 : 0);
        // Each slice ends on the edge where the next begins, so rounding leaves no gap.
        const int a0 = across * line / lines, a1 = across * (line + 1) / lines;
        for (int k = 0; k < count; ++k, ++placed) {
            const int b0 = along * k / count, b1 = along * (k + 1) / count;
            out << (stacked ? QRect(a0, b0, a1 - a0, b1 - b0) : QRect(b0, a0, b1 - b0, a1 - a0));
        }
    }
    return out;
}

QList<QPoint> Icons(const QList<QSize>& sizes, const QSize& area)
{
    QList<QPoint> out;
    out.reserve(sizes.size());
    int x = 0, bottom = area.height(), rowHeight = 0;
    for (const QSize& s : sizes) {
        // The test x > 0 keeps an icon wider than the area from opening an empty row first.
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        out << QPoint(x, bottom - s.height());
        x += s.width();
        rowHeight = std::max(rowHeight, s.height());
    }
    return out;
}

}  // namespace arrange
