// The observation renderer (drawpic3D) and the anaglyph (top3d); see
// view3d_engine.h for what the callers rely on.
#include "engine/view3d_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

bool EngineReportProgress(std::int32_t n);

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The steepest tilt of the observation view, as its tangent (60 degrees).
constexpr double kSteepestSlope = 1.7320508075688772;
constexpr double kFortyDegrees = 0.6981317007977318;
// The slope taken for a target straight above or below the eye.
constexpr double kVertical = 1e6;

// Output pixel (R*65536 + G*256 + B) of a toolkit colour (R + 256 G + 65536 B).
std::int32_t FromToolkit(std::int32_t c)
{
    const int r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    return (r << 16) | (g << 8) | b;
}

// A texture colour as shown: full colour, or its grey level into the mask's channels.
std::int32_t Masked(std::int32_t texel, std::int32_t mask)
{
    if (mask == 0)
        return texel & 0xFFFFFF;
    const int r = (texel >> 16) & 255, g = (texel >> 8) & 255, b = texel & 255;
    const int grey = (r * 30 + g * 59 + b * 11) / 100;
    const int mr = mask & 255, mg = (mask >> 8) & 255, mb = (mask >> 16) & 255;
    return ((grey * mr / 255) << 16) | ((grey * mg / 255) << 8) | (grey * mb / 255);
}

}  // namespace

OVXENG_EXPORT std::int32_t drawpic3D(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                     const std::int32_t* texture, std::int32_t tw, std::int32_t th,
                                     std::int32_t* output, std::int32_t ow, std::int32_t oh, float sizeKm,
                                     float viewAngle, float /*half*/, float eyeX, float eyeY, float eyeHeight,
                                     float targetX, float targetY, float targetHeight, std::int32_t colour1,
                                     std::int32_t colour2, std::int32_t colour3)
{
    if (!output || ow <= 0 || oh <= 0)
        return 0;
    const std::int32_t sky = FromToolkit(colour1);
    const std::int32_t edge = FromToolkit(colour2);
    const bool haveGrid = grid && nx > 0 && ny > 0;
    const bool haveTexture = texture && tw > 0 && th > 0;
    const int upperY = haveGrid ? std::max(1, ny - 1) : 1;
    double metresPerCell = double(sizeKm) * 1000.0 / upperY;
    if (!(metresPerCell > 0) || !std::isfinite(metresPerCell))
        metresPerCell = 1;
    // Grid coordinates (y to the north) of the eye and the target.
    const double ex = eyeX, ey = double(upperY) - eyeY;
    const double tx = targetX, ty = double(upperY) - targetY;
    double heading = std::atan2(ty - ey, tx - ex);   // from the x axis, counter-clockwise
    if (!std::isfinite(heading))
        heading = 0;
    double fov = viewAngle;
    if (!(fov > 0.001) || !std::isfinite(fov))
        fov = 0.001;
    if (fov > 3.0)
        fov = 3.0;
    const double halfWidth = ow / 2.0;
    const double focal = halfWidth / std::tan(fov / 2);   // pixels
    const double centre = oh / 2.0;
    const double eyeH = std::isfinite(eyeHeight) ? eyeHeight : 0;
    // The view tilts up or down towards the target: the picture plane stays
    // upright and slides so that the target lies on the centre row, which puts
    // the level horizon focal * tan(tilt) below the centre (above it when the
    // target lies below the eye).
    const double distance = std::hypot(tx - ex, ty - ey) * metresPerCell;
    const double rise = std::isfinite(targetHeight) ? double(targetHeight) - eyeH : 0;
    double slope = 0;   // tan of the vertical angle to the target
    if (distance > 0)
        slope = rise / distance;
    else if (rise != 0)
        slope = rise > 0 ? kVertical : -kVertical;
    slope = std::isfinite(slope) ? std::clamp(slope, -kVertical, kVertical) : 0.0;
    const double tilt = std::clamp(slope, -kSteepestSlope, kSteepestSlope);
    const double horizon = centre + focal * tilt;
    const double maxDistance = haveGrid ? 2.0 * (double(nx) + double(ny)) + 2 : 0;
    // The ray's step grows with the distance, finer for a narrow view, whose
    // pixels cover less ground: 1 % of the distance at 40 degrees and wider.
    const double growth = std::clamp(0.01 * fov / kFortyDegrees, 0.001, 0.01);
    const double nearest = 50 * growth;   // cells: half a cell at 40 degrees

    for (int c = 0; c < ow; ++c) {
        // The ray of this column, left of the heading for the left columns.
        const double offset = std::atan(((c + 0.5) - halfWidth) / focal);
        const double a = heading - offset;
        const double dx = std::cos(a), dy = std::sin(a);
        // Rows from the bottom up are filled as the ray finds nearer to farther ground.
        int lowestFree = oh - 1;   // the lowest row not yet drawn
        double d = 0.5;
        bool offMap = !haveGrid;
        while (lowestFree >= 0 && !offMap && d < maxDistance) {
            const double px = ex + dx * d, py = ey + dy * d;
            if (!(px >= 0 && py >= 0 && px <= nx - 1 && py <= ny - 1)) {
                offMap = true;
                break;
            }
            const int gx = Clamp(int(std::lround(px)), 0, nx - 1);
            const int gy = Clamp(int(std::lround(py)), 0, ny - 1);
            const double h = grid[std::size_t(gy) * std::size_t(nx) + std::size_t(gx)];
            // Depth along the view's axis keeps straight lines straight.
            const double depth = d * std::cos(offset) * metresPerCell;
            const double row = horizon - (h - eyeH) / depth * focal;
            int top = row < -1 ? -1 : (row > oh ? oh : int(std::floor(row)));
            if (top < lowestFree) {
                std::int32_t colour = 0;
                if (haveTexture) {
                    const int ux = Clamp(gx, 0, tw - 1), uy = Clamp(gy, 0, th - 1);
                    colour = Masked(texture[std::size_t(uy) * std::size_t(tw) + std::size_t(ux)], colour3);
                } else {
                    colour = colour3 ? 0 : edge;
                }
                for (int r = lowestFree; r > top && r >= 0; --r)
                    output[std::size_t(r) * std::size_t(ow) + std::size_t(c)] = colour;
                lowestFree = top;
            }
            d += std::max(nearest, d * growth);
        }
        // Above the ground: ground beyond the map below the horizon, sky above.
        for (int r = lowestFree; r >= 0; --r)
            output[std::size_t(r) * std::size_t(ow) + std::size_t(c)] = r >= horizon ? edge : sky;
        if (!EngineReportProgress(c + 1))
            break;
    }

    // The target's row: the centre row unless the tilt was held at its limit.
    const double row = centre + focal * (tilt - slope);
    return std::int32_t(std::lround(std::clamp(row, -1e6, 1e6)));
}

OVXENG_EXPORT std::int32_t top3d(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                                 const EngineSurface* source, EngineSurface* target, float scale, float base)
{
    if (!source || !target || !source->pixels || !target->pixels || source->width <= 0 || source->height <= 0 ||
        target->width <= 0 || target->height <= 0)
        return 0;
    const bool haveGrid = grid && nx > 0 && ny > 0;
    const auto grey = [&](int x, int y) {
        x = Clamp(x, 0, source->width - 1);
        y = Clamp(y, 0, source->height - 1);
        const std::uint8_t* p = source->pixels + std::size_t(y) * std::size_t(source->bytesPerLine) + std::size_t(x) * 4;
        return (p[2] * 30 + p[1] * 59 + p[0] * 11) / 100;
    };
    // One row at a time: every source pixel is moved by its own parallax (red
    // half of it to the right, blue the rest to the left); nearer (higher)
    // ground covers lower ground, and the gaps it leaves take the lower ground
    // beside them.
    const int w = target->width;
    std::vector<int> red(static_cast<std::size_t>(w)), blue(static_cast<std::size_t>(w));
    std::vector<double> redDepth(static_cast<std::size_t>(w)), blueDepth(static_cast<std::size_t>(w));
    const auto fillGaps = [w](std::vector<int>& value, std::vector<double>& depth) {
        for (int x = 0; x < w;) {
            if (depth[std::size_t(x)] > -1e300) {
                ++x;
                continue;
            }
            int end = x;
            while (end < w && !(depth[std::size_t(end)] > -1e300))
                ++end;
            const bool left = x > 0, right = end < w;
            int v = 0;
            if (left && (!right || depth[std::size_t(x - 1)] <= depth[std::size_t(end)]))
                v = value[std::size_t(x - 1)];
            else if (right)
                v = value[std::size_t(end)];
            for (int k = x; k < end; ++k)
                value[std::size_t(k)] = v;
            x = end;
        }
    };
    for (int y = 0; y < target->height; ++y) {
        std::fill(redDepth.begin(), redDepth.end(), -1e308);
        std::fill(blueDepth.begin(), blueDepth.end(), -1e308);
        const int gy = haveGrid ? Clamp(ny - 1 - y, 0, ny - 1) : 0;
        for (int x = 0; x < w; ++x) {
            double elevation = base;
            if (haveGrid)
                elevation = grid[std::size_t(gy) * std::size_t(nx) + std::size_t(Clamp(x, 0, nx - 1))];
            double parallax = (elevation - base) * scale;
            if (!std::isfinite(parallax))
                parallax = 0;
            parallax = std::clamp(parallax, -1000.0, 1000.0);
            const int right = int(std::lround(parallax / 2));
            const int left = int(std::lround(parallax)) - right;
            const int g = grey(x, y);
            const int xr = x + right, xb = x - left;
            if (xr >= 0 && xr < w && elevation >= redDepth[std::size_t(xr)]) {
                red[std::size_t(xr)] = g;
                redDepth[std::size_t(xr)] = elevation;
            }
            if (xb >= 0 && xb < w && elevation >= blueDepth[std::size_t(xb)]) {
                blue[std::size_t(xb)] = g;
                blueDepth[std::size_t(xb)] = elevation;
            }
        }
        fillGaps(red, redDepth);
        fillGaps(blue, blueDepth);
        auto* out = reinterpret_cast<std::uint32_t*>(target->pixels + std::size_t(y) * std::size_t(target->bytesPerLine));
        for (int x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (std::uint32_t(red[std::size_t(x)]) << 16) | std::uint32_t(blue[std::size_t(x)]);
        if (!EngineReportProgress(y + 1))
            break;
    }
    return 0;
}
