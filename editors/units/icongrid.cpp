#include "editors/units/icongrid.h"

#include "platform/numeric.h"

#include <algorithm>

namespace icongrid {

int ColumnsForScreen(int screenW, int screenH, int n, int* rows)
{
    if (screenW <= 0 || screenH <= 0)
        return 0;
    const int maxCols = int(RoundEven(screenW / double(kPitch) - 1));
    const int maxRows = int(RoundEven(screenH / double(kPitch) - 2));
    for (int c = 5; c <= maxCols; ++c) {
        const int r = n / c + 2;
        if (r <= c * double(screenH) / screenW && r <= maxRows) {
            if (rows)
                *rows = r;
            return c;
        }
    }
    return 0;
}

Layout LayOut(int innerW, int innerH, int scrollW, int n)
{
    Layout g;
    g.width = std::max(0, innerW - scrollW);
    // At least one column, however narrow the window.
    g.cols = std::max(1, g.width / kPitch);
    const int cells = n + 1;
    const int rowCount = (cells + g.cols - 1) / g.cols;
    g.height = rowCount * kPitch + 2;
    g.X.resize(size_t(cells));
    g.Y.resize(size_t(cells));
    for (int k = 0; k < cells; ++k) {
        g.X[size_t(k)] = 1 + kPitch * (k % g.cols);
        g.Y[size_t(k)] = 1 + kPitch * (k / g.cols);
    }
    g.scroll = g.height > innerH;
    g.scrollMax = g.scroll ? int(RoundEven((g.height - innerH) / double(kPitch) + 1)) : 0;
    return g;
}

int Hit(const Layout& g, double x, double y, int n)
{
    // Whole-number division truncating toward zero, as the row and column rule asks.
    int column = int(RoundEven(x - 1)) / kPitch;
    column = std::clamp(column, 0, g.cols - 1);
    const int row = std::max(0, int(RoundEven(y - 1)) / kPitch);
    const int k = g.cols * row + column;
    return k >= 0 && k <= n ? k : -1;
}

int Move(int sel, Key key, int cols, int n)
{
    switch (key) {
    case Left:
        return std::max(0, sel - 1);
    case Right:
        return std::min(n, sel + 1);
    case UpKey:
        return sel - cols >= 0 ? sel - cols : -1;
    case DownKey:
        return sel + cols <= n ? sel + cols : -1;
    }
    return -1;
}

}  // namespace icongrid
