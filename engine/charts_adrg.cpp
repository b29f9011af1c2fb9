#include "engine/charts.h"
#include "engine/tiles.h"
#include "engine/tiles_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t kTileSide = 128;
constexpr std::int64_t kTileBytes = 3 * kTileSide * kTileSide;

// A field of ASCII digits as a number; -1 when a character is not a digit.
std::int64_t Digits(const char* p, int n)
{
    if (n <= 0 || n > 12)
        return -1;
    std::int64_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] == ' ' && v == 0)
            continue;
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The start and end of the pixel field "SCN" of the image file's first data
// record. The record's own length is not used (writers overflow it); the field
// ends at its stated length or at the file's end, whichever comes first.
bool PixelField(tiles::TileFile& f, std::int64_t& start, std::int64_t& end)
{
    char leader[24];
    if (!f.Read(0, leader, 24))
        return false;
    const std::int64_t ddrLength = Digits(leader, 5);
    if (ddrLength < 24)
        return false;
    const std::int64_t record = ddrLength;
    if (!f.Read(record, leader, 24))
        return false;
    const std::int64_t base = Digits(leader + 12, 5);
    const int sizeLength = leader[20] - '0', sizePosition = leader[21] - '0', sizeTag = leader[23] - '0';
    if (base < 24 || sizeLength < 1 || sizeLength > 9 || sizePosition < 1 || sizePosition > 9 || sizeTag < 1 ||
        sizeTag > 7)
        return false;
    const std::int64_t directoryLength = base - 24;
    std::vector<char> directory(static_cast<size_t>(directoryLength));
    if (!f.Read(record + 24, directory.data(), directoryLength))
        return false;
    const int entry = sizeTag + sizeLength + sizePosition;
    for (std::int64_t at = 0; at + entry <= directoryLength && directory[size_t(at)] != 0x1E; at += entry) {
        const char* e = directory.data() + at;
        if (sizeTag != 3 || std::memcmp(e, "SCN", 3) != 0)
            continue;
        const std::int64_t length = Digits(e + sizeTag, sizeLength);
        const std::int64_t position = Digits(e + sizeTag + sizeLength, sizePosition);
        if (length < 0 || position < 0)
            return false;
        start = record + base + position;
        end = std::min(f.length(), start + length);
        return start < end;
    }
    return false;
}

}  // namespace

OVXENG_EXPORT std::int32_t getadrg(const char* path, std::int32_t* pixels, std::int32_t width,
                                   std::int32_t height, std::int16_t tile, std::int16_t x0, std::int16_t y0,
                                   float yScale, float xScale)
{
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0 || tile < 0 || !std::isfinite(xScale) ||
        !std::isfinite(yScale) || xScale <= 0 || yScale <= 0)
        return -2;
    tiles::TileFile f(path);
    if (!f.open())
        return -1;
    std::int64_t start = 0, end = 0;
    if (!PixelField(f, start, end))
        return -1;
    const std::int64_t offset = start + std::int64_t(tile) * kTileBytes;
    if (offset + kTileBytes > end)
        return -1;
    std::vector<unsigned char> t(static_cast<size_t>(kTileBytes));
    if (!f.Read(offset, t.data(), kTileBytes))
        return -1;

    // The tile covers ceil(128 / scale) cells from its edge, so that neighbouring
    // tiles placed at rounded edges leave no gap; each cell takes the tile pixel
    // nearest its centre.
    const double spanX = std::ceil(double(kTileSide) / xScale), spanY = std::ceil(double(kTileSide) / yScale);
    const std::int64_t xFrom = std::max<std::int64_t>(0, x0);
    const std::int64_t xTo = std::min<std::int64_t>(width, std::int64_t(x0) + std::int64_t(spanX));
    const std::int64_t yFrom = std::max<std::int64_t>(0, y0);
    const std::int64_t yTo = std::min<std::int64_t>(height, std::int64_t(y0) + std::int64_t(spanY));
    std::vector<std::int16_t> column(size_t(std::max<std::int64_t>(0, xTo - xFrom)));
    for (std::int64_t x = xFrom; x < xTo; ++x)
        column[size_t(x - xFrom)] = std::int16_t(
            std::min<double>(kTileSide - 1, std::floor((double(x - x0) + 0.5) * xScale)));
    std::int32_t written = 0;
    for (std::int64_t y = yFrom; y < yTo; ++y) {
        const std::int64_t sy = std::min<std::int64_t>(kTileSide - 1, std::int64_t(std::floor((double(y - y0) + 0.5) * yScale)));
        const unsigned char* red = t.data() + sy * kTileSide;
        const unsigned char* green = red + kTileSide * kTileSide;
        const unsigned char* blue = green + kTileSide * kTileSide;
        std::int32_t* row = pixels + y * width;
        for (std::int64_t x = xFrom; x < xTo; ++x) {
            const int sx = column[size_t(x - xFrom)];
            row[x] = (std::int32_t(red[sx]) << 16) | (std::int32_t(green[sx]) << 8) | std::int32_t(blue[sx]);
            ++written;
        }
        if (!EngineReportProgress(std::int32_t(y)))
            break;
    }
    return written;
}
