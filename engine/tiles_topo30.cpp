// GTOPO30 ".dem" tiles resampled into the elevation grid (engine/tiles.h).
#include "engine/tiles.h"
#include "engine/tiles_common.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Tile sizes in posts: 40 by 50 degrees, or 60 by 30 in the row south of 60 S.
constexpr std::int32_t kColumns = 4800, kRows = 6000;
constexpr std::int32_t kColumnsSixty = 7200, kRowsSixty = 3600;

inline std::int16_t BigEndian16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
}
}  // namespace

OVXENG_EXPORT std::int32_t gettopo30(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const char* path, double x, double y, double columnStep,
                                     double rowStep, std::uint8_t sixty)
{
    if (grid == nullptr || nx <= 0 || ny <= 0 || !std::isfinite(x) || !std::isfinite(y)
        || !std::isfinite(columnStep) || !std::isfinite(rowStep) || columnStep <= 0 || rowStep <= 0)
        return -1;
    const std::int32_t cols = sixty ? kColumnsSixty : kColumns;
    const std::int32_t rows = sixty ? kRowsSixty : kRows;
    tiles::TileFile file(path);
    const std::int64_t rowBytes = 2LL * cols;
    if (!file.open() || file.length() < rowBytes * rows)
        return -1;

    std::vector<unsigned char> pair(static_cast<size_t>(rowBytes * 2));
    std::int64_t loadedRow = -1;
    std::int32_t written = 0;
    const std::int32_t firstRow = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::ceil(y)));
    const std::int32_t firstCol = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::ceil(x)));
    for (std::int32_t i = firstRow; i < ny; ++i) {
        const double pr = (i - y) * rowStep;   // posts south of the north edge
        if (pr < 0)
            continue;
        if (pr >= rows)
            break;
        if (!EngineReportProgress(i))
            return written;
        // Posts are cell centres: post k covers [k, k + 1) and sits at k + 0.5. Within
        // half a post of the tile's edge the edge post holds (fraction 1 on the last).
        const double r = std::min<double>(rows - 1, std::max(0.0, pr - 0.5));
        const std::int32_t R = std::min(static_cast<std::int32_t>(std::floor(r)), rows - 2);
        const double fr = r - R;
        if (R != loadedRow) {
            if (!file.Read(R * rowBytes, pair.data(), 2 * rowBytes))
                return written;
            loadedRow = R;
        }
        const unsigned char* north = pair.data();
        const unsigned char* south = pair.data() + rowBytes;
        std::int16_t* cellRow = grid + static_cast<size_t>(ny - 1 - i) * static_cast<size_t>(nx);
        for (std::int32_t j = firstCol; j < nx; ++j) {
            const double pc = (j - x) * columnStep;
            if (pc < 0)
                continue;
            if (pc >= cols)
                break;
            const double c = std::min<double>(cols - 1, std::max(0.0, pc - 0.5));
            const std::int32_t C = std::min(static_cast<std::int32_t>(std::floor(c)), cols - 2);
            const double fc = c - C;
            const int h00 = BigEndian16(north + 2 * C), h01 = BigEndian16(north + 2 * C + 2);
            const int h10 = BigEndian16(south + 2 * C), h11 = BigEndian16(south + 2 * C + 2);
            if (h00 < tiles::kVoidBelow || h01 < tiles::kVoidBelow || h10 < tiles::kVoidBelow
                || h11 < tiles::kVoidBelow)
                continue;
            cellRow[j] = tiles::ToCell(tiles::Bilinear(h00, h01, h10, h11, fc, fr));
            ++written;
        }
    }
    return written;
}
