/*
 * Changes the open map picture by elevation, or to grey, in two layers. The pixel passes work on a
 * PixelArray without a window and answer Done, Stopped or Failed; the operations copy the
 * picture's bitmap into such an array, run one pass and hand the result to DrawBack, which draws
 * it and asks whether it stays. A pass can end with the array half changed, so an operation draws
 * only after Done, and until then the picture keeps its old pixels. Array rows count from 1 at the
 * top and grid rows from 0 in the south, so passes that read the grid flip y.
 */
#include "render/picops.h"

#include "render/keep.h"
#include "render/sourcepicture.h"

#include "geo/cursorinfo.h"
#include "network/coveragesettings.h"
#include "picture/picdoc.h"
#include "platform/clock.h"
#include "platform/memorylimit.h"
#include "platform/numeric.h"
#include "picture/picturebox.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Pixel elements: blue in the lowest byte, red in the third. Toolkit colours:
// red in the lowest byte.
int Red(int32_t p) { return (p >> 16) & 0xFF; }
int Green(int32_t p) { return (p >> 8) & 0xFF; }
int Blue(int32_t p) { return p & 0xFF; }
// Each part must already lie in 0..255, since a larger one would spill into its neighbour; the top
// byte becomes 0.
int32_t Pixel(int red, int green, int blue) { return (red << 16) | (green << 8) | blue; }
int ColourRed(uint32_t c) { return int(c & 0xFF); }
int ColourGreen(uint32_t c) { return int((c >> 8) & 0xFF); }
int ColourBlue(uint32_t c) { return int((c >> 16) & 0xFF); }

int Byte(double v) { return std::clamp(int(RoundEven(v)), 0, 255); }

// With p = 200 and c = 100, mode 1 gives 150, mode 2 gives 78 (78.43 rounded) and any other mode
// gives 100.
int BlendByte(int p, int c, int mode)
{
    switch (mode) {
    case 1: return Byte((p + c) * 0.5);
    case 2: return Byte(double(p) * c / 255.0);
    default: return c;
    }
}

// A turn is the scan reaching the top or bottom of the flooded box; two in a row without a new
// cell mean one whole pass found nothing.
constexpr int kQuietTurnsToEnd = 2;
constexpr int kTurnProgressStep = 32;
// Half the diagonal of a square with this side is 0.49992 cell, just under half a cell, so samples
// at this spacing in both directions miss no pixel inside the map. A larger step could leave
// unshaded holes.
constexpr double kRayStep = 0.707;
constexpr double kLowestSunHeight = -100000000.0;
constexpr qint64 kTickMs = 1000;
// Must stay a power of two, because the counter is tested with this value minus one as a bit mask.
constexpr unsigned kClockEvery = 1024;
constexpr int kGreyEventRows = 32;
constexpr int kBandLimit = 32767;
constexpr double kEarthKm = num::kEarthRadiusKm;

// The band number of a height: floored, refused beyond 16 bits.
bool BandNumber(int16_t ground, float interval, int& band)
{
    // Floor, not truncation, keeps the bands on both sides of sea level apart: at interval 10,
    // ground 5 is in band 0 and ground -5 in band -1, where truncation would put both in 0.
    const double k = std::floor(double(float(ground) / interval));
    // Written as a negated comparison so that a quotient that is not a number is refused too,
    // before the conversion to int.
    if (!(std::fabs(k) <= kBandLimit))
        return false;
    band = int(k);
    return true;
}

}  // namespace

// The result is the overlap of grid and selection. A selection wholly outside the grid leaves a
// last index below the first, and the loops over the range then do nothing.
PixelRange GridPixelRange(const ElevationGridType& grid, const OverlayShape* selection)
{
    PixelRange range;
    range.lastRow = grid.UpperY();
    range.lastColumn = grid.UpperX();
    if (selection && selection->Visible) {
        const int top = int(RoundEven(selection->Top));
        const int left = int(RoundEven(selection->Left));
        const int height = int(RoundEven(selection->Height));
        const int width = int(RoundEven(selection->Width));
        range.firstRow = std::max(range.firstRow, top);
        // Last indices are inclusive: Top 10 with Height 5 covers rows 10 to 14.
        range.lastRow = std::min(range.lastRow, top + height - 1);
        range.firstColumn = std::max(range.firstColumn, left);
        range.lastColumn = std::min(range.lastColumn, left + width - 1);
    }
    return range;
}

bool PixelsCoverGrid(const PixelArray& pixels, const ElevationGridType& grid)
{
    // Both factors are widened before multiplying, so a large picture can't overflow int.
    return pixels.width >= grid.nx() && pixels.height >= grid.ny()
           && pixels.data.size() >= size_t(pixels.width) * size_t(pixels.height);
}

int32_t BlendPixel(int32_t pixel, uint32_t colour, int mode)
{
    return Pixel(BlendByte(Red(pixel), ColourRed(colour), mode), BlendByte(Green(pixel), ColourGreen(colour), mode),
                 BlendByte(Blue(pixel), ColourBlue(colour), mode));
}

PixelPass BandPixels(PixelArray& pixels, const ElevationGridType& grid, const PixelRange& range, float lowest,
                     float highest, uint32_t colour, bool solid, const RowProgress& progress)
{
    if (!PixelsCoverGrid(pixels, grid))
        return PixelPass::Failed;
    // Converted once from toolkit to pixel byte order: toolkit red 0x0000FF becomes 0xFF0000, and
    // ANDed with the pixel 0x80C040 it leaves 0x800000.
    const int32_t whole = Pixel(ColourRed(colour), ColourGreen(colour), ColourBlue(colour));
    const int ymax = grid.UpperY();
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        int32_t* row = pixels.row(r + 1);
        for (int x = range.firstColumn; x <= range.lastColumn; ++x) {
            const float e = float(grid(x, ymax - r));
            if (lowest <= e && e <= highest)
                row[x] = solid ? whole : (row[x] & whole);
        }
        if (progress && !progress(r))
            return PixelPass::Stopped;
    }
    return PixelPass::Done;
}

PixelPass ContourPixels(PixelArray& pixels, const ElevationGridType& grid, const PixelRange& range, float interval,
                        uint32_t colour, bool average, bool thick, const RowProgress& progress)
{
    // The negated test refuses zero, negative and not-a-number intervals before BandNumber divides
    // by them.
    if (!PixelsCoverGrid(pixels, grid) || !(interval > 0))
        return PixelPass::Failed;
    const int ymax = grid.UpperY();
    const int mode = average ? 1 : 2;
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        const int gy = ymax - r;
        // On the southern row and in the western column a cell is compared with itself in that
        // direction, so the grid edge alone never makes a line.
        const int south = std::max(0, gy - 1);
        for (int x = range.firstColumn; x <= range.lastColumn; ++x) {
            int k0 = 0, k1 = 0, k2 = 0;
            // A refusal can come in the middle of the pass, with earlier pixels already blended;
            // the caller must drop the array.
            if (!BandNumber(grid(x, gy), interval, k0) || !BandNumber(grid(std::max(0, x - 1), gy), interval, k1)
                || !BandNumber(grid(x, south), interval, k2))
                return PixelPass::Failed;
            if (k0 == k1 && k0 == k2)
                continue;
            const int32_t value = BlendPixel(pixels(x + 1, r + 1), colour, mode);
            pixels(x + 1, r + 1) = value;
            // This is the pixel above and to the left in the array's 1-based indices, held to the
            // first row and column. The scan has already passed it, so the value written here is
            // not blended a second time.
            if (thick)
                pixels(std::max(1, x), std::max(1, r)) = value;
        }
        if (progress && !progress(r))
            return PixelPass::Stopped;
    }
    return PixelPass::Done;
}

PixelPass FloodPixels(PixelArray& pixels, const ElevationGridType& grid, int x0, int y0, uint32_t colour,
                      float height, int mode, const std::function<bool(int value)>& turn, int* passes)
{
    // Cleared before the first refusal, so a failed call reports 0 turns.
    if (passes)
        *passes = 0;
    if (!PixelsCoverGrid(pixels, grid))
        return PixelPass::Failed;
    const int xmax = grid.UpperX(), ymax = grid.UpperY();
    x0 = std::clamp(x0, 0, xmax);
    y0 = std::clamp(y0, 0, ymax);
    const float seedGround = float(grid(x0, y0));
    const bool exact = height < 0;
    // With seed ground 100 and height 5 the level is 105. Lower cells flood as well, however deep,
    // as long as they connect to the seed.
    const float level = exact ? seedGround : height + seedGround;
    auto floodable = [&](int x, int y) {
        const float g = float(grid(x, y));
        return exact ? g == level : g <= level;
    };
    // Blends with what the pixel holds now, so it must run once per cell; the marks ensure that.
    // Multiplying twice would darken the pixel twice.
    auto paint = [&](int x, int y, int how) {
        int32_t& p = pixels(x + 1, ymax - y + 1);
        p = BlendPixel(p, colour, how);
    };

    std::vector<uint8_t> marks;
    if (!AssignIfFits(marks, size_t(grid.nx()) * size_t(grid.ny()), uint8_t(0))) {
        ReportNotEnoughMemory(PictureMemoryWhat(grid.nx(), grid.ny()));
        return PixelPass::Failed;
    }
    auto mark = [&](int x, int y) -> uint8_t& { return marks[size_t(y) * size_t(grid.nx()) + size_t(x)]; };
    mark(x0, y0) = 1;
    // Mode 0 replaces the pixel with the plain colour, whatever mode the rest of the flood uses.
    paint(x0, y0, 0);

    // The box of flooded cells starts empty; the seed is not entered.
    int minX = xmax, maxX = 0, minY = ymax, maxY = 0;
    // The scan snakes through the box of flooded cells, row by row, turning at its edges while the
    // box grows with each new cell. If no neighbour of the seed floods, the empty box (minimum
    // above maximum) throws the position from one limit to the other and the loop ends after two
    // turns.
    int x = x0, y = y0, dx = 1, dy = 1, quiet = 0, turns = 0;
    while (quiet < kQuietTurnsToEnd) {
        for (;;) {
            if (mark(x, y)) {
                for (int ny = std::max(0, y - 1); ny <= std::min(ymax, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(xmax, x + 1); ++nx) {
                        if (mark(nx, ny) || !floodable(nx, ny))
                            continue;
                        // Marked at once, so that the scan spreads from this cell when it gets
                        // there and no other neighbour paints it again.
                        mark(nx, ny) = 1;
                        paint(nx, ny, mode);
                        minX = std::min(minX, nx);
                        maxX = std::max(maxX, nx);
                        minY = std::min(minY, ny);
                        maxY = std::max(maxY, ny);
                        // A new cell may have unflooded neighbours behind the scan, so the count
                        // of quiet turns starts again.
                        quiet = 0;
                    }
            }
            x += dx;
            // The limits are read afresh at each step, so a row lengthens while it is being
            // walked. The position is put back on the limit, which keeps it inside the grid.
            if (x < minX) {
                dx = 1;
                x = minX;
                break;
            }
            if (x > maxX) {
                dx = -1;
                x = maxX;
                break;
            }
        }
        y += dy;
        bool turned = false;
        if (y < minY) {
            dy = 1;
            y = minY;
            turned = true;
        } else if (y > maxY) {
            dy = -1;
            y = maxY;
            turned = true;
        }
        if (turned) {
            ++quiet;
            ++turns;
            if (passes)
                *passes = turns;
            // quiet is 1 or 2 here, so the callback sees 64 after a pass that found cells and 96
            // after one that found none.
            if (turn && !turn((quiet + 1) * kTurnProgressStep))
                return PixelPass::Stopped;
        }
    }
    return PixelPass::Done;
}

PixelPass ShadePixels(PixelArray& pixels, const ElevationGridType& grid, double lightAzimuth, double elevationAngle,
                      double reduction, double mapSizeKm, const std::function<bool(float progress)>& tick)
{
    // Here nx and ny are the highest indices, not the counts, hence the + 1 in the sizes below.
    // Both must be at least 1, as ny divides the map size.
    const int nx = grid.UpperX(), ny = grid.UpperY();
    if (!PixelsCoverGrid(pixels, grid) || nx < 1 || ny < 1)
        return PixelPass::Failed;
    const double a = lightAzimuth * num::kPi14 / 180, e = elevationAngle * num::kPi14 / 180;
    const double sA = std::sin(a), cA = std::cos(a), sE = std::sin(e), cE = std::cos(e);
    // A reduction of 30 gives 0.7; below 0 counts as 0 and above 100 as 100.
    const double factor = std::max(0.0, std::min(100.0, 100.0 - reduction)) / 100.0;
    const double cx = nx / 2.0, cy = ny / 2.0;
    const double cell = mapSizeKm / ny * 1000;
    const double curvature = cell * cell / kEarthKm / 1000;

    std::vector<uint8_t> shadow;
    if (!AssignIfFits(shadow, size_t(nx + 1) * size_t(ny + 1), uint8_t(0))) {
        ReportNotEnoughMemory(PictureMemoryWhat(nx + 1, ny + 1));
        return PixelPass::Failed;
    }
    // Shadow marks use picture rows from the top, while ground() takes grid rows from the south.
    auto mark = [&](int i, int j) -> uint8_t& { return shadow[size_t(j) * size_t(nx + 1) + size_t(i)]; };
    // Clamping lets the interpolation ask for the cell beyond the last one, which happens at the
    // northern edge.
    auto ground = [&](int i, int j) { return double(grid(std::clamp(i, 0, nx), std::clamp(j, 0, ny))); };

    double umin = std::numeric_limits<double>::max(), umax = -umin, vmin = umin, vmax = -umin;
    for (auto [px, py] : {std::pair{0, 0}, std::pair{nx, 0}, std::pair{nx, ny}, std::pair{0, ny}}) {
        // Rotates picture coordinates (y downwards) so that u grows away from the light and v runs
        // across it. With light from the east (azimuth 90) u is -x, so a ray enters at the eastern
        // edge and walks west. The four corners give the range the rays must cover.
        const double u = -px * sA + py * cA, v = -px * cA - py * sA;
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    const double vspan = vmax - vmin > 0 ? vmax - vmin : 1;

    // The clock is read once every kClockEvery points.
    qint64 last = MonotonicMs();
    unsigned count = 0;
    // True when a clock reading finds more than kTickMs since the last tick. The counter runs on
    // through both loops below.
    auto due = [&] {
        if ((++count & (kClockEvery - 1)) != 0)
            return false;
        const qint64 now = MonotonicMs();
        if (now - last <= kTickMs)
            return false;
        last = now;
        return true;
    };

    // Rays from the sun across the map, in steps of a little under a cell.
    const long vSteps = long(std::floor((vmax - vmin + 2) / kRayStep));
    const long uSteps = long(std::floor((umax - umin + 2) / kRayStep));
    for (long iv = 0; iv <= vSteps; ++iv) {
        const double v = vmin - 1 + iv * kRayStep;
        // Each ray starts afresh below the heights it will meet, so its first sample on the map
        // counts as lit.
        double highest = kLowestSunHeight;
        for (long iu = 0; iu <= uSteps; ++iu) {
            const double u = umin - 1 + iu * kRayStep;
            // The inverse of the rotation above. Rays also cross the corners of the rotated box
            // outside the map, and those samples are skipped.
            const double x = -u * sA - v * cA, y = u * cA - v * sA;
            if (x >= 0 && x < nx && y >= 0 && y < ny) {
                const double gy = ny - y;
                const int i = int(std::floor(x)), j = int(std::floor(gy));
                const double fx = x - i, fy = gy - j;
                // Bilinear mean of the four cells around the sample, then lowered by the square of
                // its distance from the grid centre for the earth's curvature.
                double g = ((1 - fx) * ground(i, j) + fx * ground(i + 1, j)) * (1 - fy)
                           + fy * ((1 - fx) * ground(i, j + 1) + fx * ground(i + 1, j + 1));
                g -= ((x - cx) * (x - cx) + (y - cy) * (y - cy)) * curvature;
                // Height measured across the light's direction: a sample is in shadow when an
                // earlier one on its ray stands higher. At 30 degrees and 100 m cells, leaving
                // curvature aside, a 200 m ridge at u = 0 has 173; flat ground at 0 m has 150 at u
                // = 3 (shadow) and 200 at u = 4 (lit).
                const double h = u * sE * cell + g * cE;
                if (h >= highest)
                    highest = h;
                else
                    mark(int(RoundEven(x)), int(RoundEven(y))) = 1;
            }
            if (due() && tick && !tick(float((v - vmin) / vspan * 50)))
                return PixelPass::Stopped;
        }
    }

    // Darkening waits until the rays are done, because several samples can fall on one pixel and
    // it must be reduced only once. The rays fill progress up to 50, these rows the rest.
    for (int j = 0; j <= ny; ++j) {
        int32_t* row = pixels.row(j + 1);
        for (int i = 0; i <= nx; ++i) {
            if (!mark(i, j))
                continue;
            const int32_t p = row[i];
            row[i] = Pixel(Byte(Red(p) * factor), Byte(Green(p) * factor), Byte(Blue(p) * factor));
        }
        if (due() && tick && !tick(float((double(j) / ny + 1) * 50)))
            return PixelPass::Stopped;
    }
    return PixelPass::Done;
}

PixelPass GreyPixels(PixelArray& pixels, const RowProgress& row)
{
    for (int y = 1; y <= pixels.height; ++y) {
        int32_t* line = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            const int32_t p = line[x];
            const int g = Byte((Red(p) + Green(p) + Blue(p)) / 3.0);
            line[x] = Pixel(g, g, g);
        }
        if (row && !row(y))
            return PixelPass::Stopped;
    }
    return PixelPass::Done;
}

// ---- the operations ----

namespace {

bool GoOn(int n)
{
    return EngineProgressCallback(n) != 0;
}

// Draws the changed array into the picture and asks whether it stays; a stop
// answered by the last progress call leaves the picture as it was.
bool DrawBack(PicDoc* pic, const PixelArray& pixels, int progress, const QString& what)
{
    // The picture is tested again after the progress call, since it must still be open to be drawn
    // on.
    if (!GoOn(progress) || !PictureIsOpen(pic))
        return false;
    PixelsToPicture(*pic->Picture1, pixels, 0);
    pic->Picture1->Refresh();
    return CommitOverlay(pic->Picture1, what);
}

// The current map picture when it has a surface, given the focus.
PicDoc* FocusedSource()
{
    PicDoc* pic = SourcePicture;
    if (!pic || !PictureIsOpen(pic) || !pic->Picture1)
        return nullptr;
    pic->FocusWindow();
    return pic;
}

}  // namespace

void ColorElevationBand(float lowest, float highest, uint32_t colour)
{
    PicDoc* pic = FocusedSource();
    if (!pic)
        return;
    // The selection is read once, before the operation starts, and stays fixed for the whole pass.
    const PixelRange range = GridPixelRange(ElevationGrid, &pic->Shape2);
    OperationScope op(OperationCode::ResizePicture);
    PixelArray pixels;
    if (!DibToPixels(pic->dib, pixels, false))
        return;
    const bool solid = (CoverageSettings.AreaStyle & 2) != 0;
    if (BandPixels(pixels, ElevationGrid, range, lowest, highest, colour, solid, GoOn) != PixelPass::Done)
        return;
    DrawBack(pic, pixels, range.lastRow, QStringLiteral("кольори"));
}

void FloodPicture(uint32_t colour, float height, int16_t mode)
{
    if (!EnsureSourcePicture())
        return;
    PicDoc* pic = FocusedSource();
    if (!pic)
        return;
    OperationScope op(OperationCode::ResizePicture);
    // Matches the scale of the values reported: 64 or 96 from the flood, then 100 from DrawBack.
    OperationProgress.ProgressTotal = 100;
    PixelArray pixels;
    if (!DibToPixels(pic->dib, pixels, false))
        return;
    if (FloodPixels(pixels, ElevationGrid, CursorPosition.x, CursorPosition.y, colour, height, mode, GoOn)
        != PixelPass::Done)
        return;
    LetEventsRun();
    DrawBack(pic, pixels, 100, QStringLiteral("колір"));
}

void ShadePicture(double elevationAngle, double reduction)
{
    if (!EnsureSourcePicture())
        return;
    PicDoc* pic = SourcePicture;
    if (!pic || !PictureIsOpen(pic) || !pic->Picture1)
        return;
    OperationScope op(OperationCode::DrawMap);
    PixelArray pixels;
    if (!DibToPixels(pic->dib, pixels, false))
        return;
    OperationProgress.ProgressTotal = 100;
    // Events run first, so that a stop or a closed window they bring about is seen by the test
    // right after and ends the pass.
    auto tick = [pic](float progress) {
        LetEventsRun();
        if (RunLevel == 0 || !PictureIsOpen(pic))
            return false;
        ShowProgress(progress);
        return true;
    };
    if (ShadePixels(pixels, ElevationGrid, pic->light, elevationAngle, reduction, MapRecord.size, tick)
        != PixelPass::Done)
        return;
    ShowProgress(OperationProgress.ProgressTotal);
    DrawBack(pic, pixels, 100, QStringLiteral("тінь"));
}

void GreyscalePicture()
{
    PicDoc* pic = SourcePicture;
    if (!pic || !PictureIsOpen(pic) || !pic->Picture1)
        return;
    OperationScope op(OperationCode::Greyscale);
    // The frame counts this operation in blocks of the source picture; the
    // conversion counts rows.
    OperationProgress.ProgressTotal = float(pic->Picture1->ScaleHeight());
    LetEventsRun();
    PixelArray pixels;
    if (!DibToPixels(pic->dib, pixels, false)) {
        RunLevel = 0;
        return;
    }
    // The pause is honoured on each row, but events, progress and the stop test come only on every
    // 32nd.
    const PixelPass pass = GreyPixels(pixels, [pic](int y) {
        WaitWhilePaused(false);
        if (y % kGreyEventRows != 0)
            return true;
        LetEventsRun();
        ShowProgress(float(y));
        return RunLevel != 0 && PictureIsOpen(pic);
    });
    // Tested again because rows after the last multiple of 32 end without a check; a negative
    // RunLevel, which the callback lets through, is refused here too.
    if (pass != PixelPass::Done || RunLevel <= 0 || !PictureIsOpen(pic))
        return;
    // Mapmode changes only when DrawBack answers true, so a declined result keeps the old mode.
    if (DrawBack(pic, pixels, pixels.height, QStringLiteral("відтінки сірого")))
        pic->Mapmode = 0;
}

void DrawContours(float interval, uint32_t colour, bool average, bool thick)
{
    PicDoc* pic = FocusedSource();
    if (!pic)
        return;
    const PixelRange range = GridPixelRange(ElevationGrid, &pic->Shape2);
    OperationScope op(OperationCode::ResizePicture);
    PixelArray pixels;
    if (!DibToPixels(pic->dib, pixels, false))
        return;
    // A refused interval ends here without a message, and the picture stays as it was.
    if (ContourPixels(pixels, ElevationGrid, range, interval, colour, average, thick, GoOn) != PixelPass::Done)
        return;
    DrawBack(pic, pixels, range.lastRow,
             LocaleSigned(interval, QStringLiteral("0.00")) + QStringLiteral(" (м) контур"));
}
