// DTED cells resampled into the elevation grid (engine/tiles.h).
//
// A cell is a 3428-byte header block (user header label, data set identification,
// accuracy description) followed by one record per longitude line, west to east:
// an 8-byte record header, the posts from south to north as big-endian signed
// magnitude 16-bit values, and a 4-byte checksum.
#include "engine/tiles.h"
#include "engine/tiles_common.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr std::int64_t kHeaderBytes = 3428;
constexpr std::int64_t kRecordHeaderBytes = 8;
constexpr std::int64_t kRecordTrailerBytes = 4;
constexpr std::int32_t kTenthsPerDegree = 36000;
constexpr std::int32_t kMaxPosts = 100000;   // far above any level (3601 at level 2)

// Unsigned decimal field of fixed width; -1 when any character is not a digit.
std::int32_t Digits(const unsigned char* p, int width)
{
    std::int32_t v = 0;
    for (int k = 0; k < width; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return -1;
        v = v * 10 + (p[k] - '0');
    }
    return v;
}

inline int SignedMagnitude(const unsigned char* p)
{
    const int magnitude = ((p[0] & 0x7F) << 8) | p[1];
    return (p[0] & 0x80) ? -magnitude : magnitude;
}

struct DtedHeader {
    double southLat = 0;
    std::int32_t lonInterval = 0;   // tenths of seconds between longitude lines
    std::int32_t latInterval = 0;   // tenths of seconds between posts of a line
    std::int32_t lines = 0;         // longitude lines (columns)
    std::int32_t points = 0;        // posts per line
};

bool ParseHeader(const unsigned char* h, DtedHeader& out)
{
    if (h[0] != 'U' || h[1] != 'H' || h[2] != 'L')
        return false;
    // Origin latitude DDDMMSSH at bytes 12..19.
    const std::int32_t d = Digits(h + 12, 3), m = Digits(h + 15, 2), s = Digits(h + 17, 2);
    if (d < 0 || m < 0 || s < 0 || d > 90)
        return false;
    double lat = d + m / 60.0 + s / 3600.0;
    if (h[19] == 'S' || h[19] == 's')
        lat = -lat;
    else if (h[19] != 'N' && h[19] != 'n')
        return false;
    out.southLat = lat;
    out.lonInterval = Digits(h + 20, 4);
    out.latInterval = Digits(h + 24, 4);
    out.lines = Digits(h + 47, 4);
    out.points = Digits(h + 51, 4);
    return out.lonInterval > 0 && out.latInterval > 0 && out.lines >= 2 && out.points >= 2
           && out.lines <= kMaxPosts && out.points <= kMaxPosts;
}

// A post position p (posts from the first) within rounding of the first or last post
// is held to it; false when it lies outside.
bool HoldToPosts(double& p, std::int32_t last)
{
    constexpr double kEdgeSlack = 1e-6;
    if (p < 0)
        p = p > -kEdgeSlack ? 0 : p;
    else if (p > last)
        p = p < last + kEdgeSlack ? last : p;
    return p >= 0 && p <= last;
}

std::int32_t ReadDted(std::int16_t* grid, std::int32_t nx, std::int32_t ny, const char* path, double x0,
                      double y0, float columnStep, float rowStep)
{
    if (grid == nullptr || nx <= 0 || ny <= 0 || !std::isfinite(columnStep) || !std::isfinite(rowStep)
        || columnStep <= 0 || rowStep <= 0)
        return -1;
    tiles::TileFile file(path);
    unsigned char head[80];
    DtedHeader h;
    if (!file.open() || !file.Read(0, head, sizeof head) || !ParseHeader(head, h))
        return -1;
    const std::int64_t recordBytes = kRecordHeaderBytes + 2LL * h.points + kRecordTrailerBytes;
    if (file.length() < kHeaderBytes + recordBytes * h.lines)
        return -1;

    const double rate = DtedLevel1Rate(std::floor(h.southLat + 1e-9));
    const double postsPerDegLon = static_cast<double>(kTenthsPerDegree) / h.lonInterval;
    const double postsPerDegLat = static_cast<double>(kTenthsPerDegree) / h.latInterval;
    const double cs = columnStep, rs = rowStep;

    std::vector<unsigned char> pair(static_cast<size_t>(recordBytes * 2));
    std::int64_t loaded = -1;
    std::int32_t written = 0;
    if (!std::isfinite(x0) || !std::isfinite(y0) || x0 >= nx || y0 >= ny)
        return 0;
    const std::int32_t firstColumn = static_cast<std::int32_t>(std::max(0.0, std::floor(x0)));
    const std::int32_t firstRow = static_cast<std::int32_t>(std::max(0.0, std::floor(y0)));
    for (std::int32_t x = firstColumn; x < nx; ++x) {
        double pc = (static_cast<double>(x) - x0) * cs / rate * postsPerDegLon;
        if (pc > h.lines - 1 && !HoldToPosts(pc, h.lines - 1))
            break;
        if (!HoldToPosts(pc, h.lines - 1))
            continue;
        if (!EngineReportProgress(x))
            return written;
        const std::int32_t C = std::min(static_cast<std::int32_t>(std::floor(pc)), h.lines - 2);
        const double fc = pc - C;
        if (C != loaded) {
            if (!file.Read(kHeaderBytes + C * recordBytes, pair.data(), 2 * recordBytes))
                return written;
            loaded = C;
        }
        const unsigned char* west = pair.data() + kRecordHeaderBytes;
        const unsigned char* east = pair.data() + recordBytes + kRecordHeaderBytes;
        for (std::int32_t y = firstRow; y < ny; ++y) {
            double pr = (static_cast<double>(y) - y0) * rs / 1200.0 * postsPerDegLat;
            if (pr > h.points - 1 && !HoldToPosts(pr, h.points - 1))
                break;
            if (!HoldToPosts(pr, h.points - 1))
                continue;
            const std::int32_t R = std::min(static_cast<std::int32_t>(std::floor(pr)), h.points - 2);
            const double fr = pr - R;
            const int h00 = SignedMagnitude(west + 2 * R), h01 = SignedMagnitude(east + 2 * R);
            const int h10 = SignedMagnitude(west + 2 * R + 2), h11 = SignedMagnitude(east + 2 * R + 2);
            if (h00 < tiles::kVoidBelow || h01 < tiles::kVoidBelow || h10 < tiles::kVoidBelow
                || h11 < tiles::kVoidBelow)
                continue;
            grid[static_cast<size_t>(y) * static_cast<size_t>(nx) + x] =
                tiles::ToCell(tiles::Bilinear(h00, h01, h10, h11, fc, fr));
            ++written;
        }
    }
    return written;
}
}  // namespace

OVXENG_EXPORT std::int32_t getdted(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                   const char* path, std::int32_t /*variant*/, std::int32_t x0,
                                   std::int32_t y0, float columnStep, float rowStep)
{
    // The variant of the eight-character names holds the same layout: read alike.
    return ReadDted(grid, nx, ny, path, x0, y0, columnStep, rowStep);
}

OVXENG_EXPORT std::int32_t getdtedat(std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const char* path, std::int32_t /*variant*/, double x0, double y0,
                                     float columnStep, float rowStep)
{
    return ReadDted(grid, nx, ny, path, x0, y0, columnStep, rowStep);
}
