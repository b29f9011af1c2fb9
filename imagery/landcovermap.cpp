/*
 * Paints land cover classes into an open picture and can add a legend. When the picture shows the
 * current map itself, GridPath copies the classes from LandCoverGrid pixel for pixel; for another
 * picture, or when that grid holds no land cover, BlockPath warps in blocks of one degree. Both
 * only change the merge frame's target array. DrawLandCoverMap then puts that array into the
 * picture and draws the legend over it, so a stop in either path ends the run before the picture
 * is redrawn.
 */
#include "imagery/landcovermap.h"

#include "imagery/mergeframe.h"
#include "imagery/settings_vars.h"
#include "picture/bitmaps.h"
#include "render/keep.h"   // KeepWithoutAsking
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numeric.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A class colour (red in the low byte) as a pixel value (red in byte 2).
int32_t PixelOfColour(uint32_t c) { return int32_t(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)); }

// Whether target shows the current map itself: land cover on, a map picture with
// the map's corners and the map's size (within one pixel), not a stereo picture
// nor the world map.
bool IsTheMapsOwnPicture(const PicDoc& t)
{
    if (!LandCoverMode)
        return false;
    // Has to run first: MapCorners is compared below and must belong to the current map.
    ComputeMapCorners(MapRecord);
    const MapCornersType& m = MapCorners;
    // Only corners 1 and 3 are compared. The negated form makes a coordinate that is not a number
    // count as different.
    if (t.Pictype != 1 || !(std::fabs(t.lon1 - m.lon1) < 0.0001f) || !(std::fabs(t.lon3 - m.lon3) < 0.0001f) ||
        !(std::fabs(t.lat1 - m.lat1) < 0.0001f) || !(std::fabs(t.lat3 - m.lat3) < 0.0001f))
        return false;
    if (t.Source.left(6).toLower() == QLatin1String("stereo") || t.Source == PictureWorldMapCaption)
        return false;
    const PictureBox& box = *t.Picture1;
    return std::fabs(ElevationGrid.UpperX() - box.ScaleWidth()) < 2 &&
           std::fabs(ElevationGrid.UpperY() - box.ScaleHeight()) < 2;
}

// NoLandCover sends the caller on to the blocks; Stopped and Failed both end the run.
enum class GridResult { Drawn, NoLandCover, Stopped, Failed };

GridResult GridPath(MergeFrame& frame, int16_t mode)
{
    const PictureBox& box = *frame.TargetPicture()->Picture1;
    const int w = int(box.ScaleWidth()), h = int(box.ScaleHeight());
    // The grid must hold every pixel of the picture.
    if (w < 1 || h < 1 || LandCoverGrid.nx() < w || LandCoverGrid.ny() < h)
        return GridResult::Failed;
    OperationProgress.ProgressTotal = float(h);
    PixelArray classes;
    if (!AllocPixels(classes, w, h))
        return GridResult::Failed;
    bool found = false;
    for (int i = 1; i <= h; ++i) {
        int32_t* row = classes.data.data() + size_t(i - 1) * w;
        for (int j = 1; j <= w; ++j) {
            // The grid's rows run from the bottom up and the array's from the top down: i = 1
            // reads grid row h - 1, and i = h reads row 0.
            const uint8_t cls = LandCoverGrid(j - 1, h - i);
            // Classes 0 and 15 are painted, but do not count as land cover being present.
            if (cls != 0 && cls != 15)
                found = true;
            row[j - 1] = PixelOfColour(LandCoverColor(cls));
        }
        if (i % 10 == 0) {
            ShowProgress(float(i));
            LetEventsRun();
            if (RunLevel == 0)
                return GridResult::Stopped;
        }
    }
    // Decided before the warp, so the target array is still unchanged when BlockPath takes over.
    if (!found)
        return GridResult::NoLandCover;
    // The array has the picture's own size, so its corners map to themselves and nothing is
    // shifted or scaled.
    const float x[4] = {0, float(w - 1), float(w - 1), 0};
    const float y[4] = {0, 0, float(h - 1), float(h - 1)};
    frame.Warp(classes, x, y, mode, float(MergeContrast), float(MergeBrightness), true, false, true);
    return GridResult::Drawn;
}

// False when a stop ends the run.
bool BlockPath(MergeFrame& frame, int16_t mode)
{
    const PicDoc& t = *frame.TargetPicture();
    const float lats[4] = {t.lat1, t.lat2, t.lat3, t.lat4};
    const float lons[4] = {t.lon1, t.lon2, t.lon3, t.lon4};
    const float top = *std::max_element(lats, lats + 4), bottom = *std::min_element(lats, lats + 4);
    const float left = *std::min_element(lons, lons + 4), right = *std::max_element(lons, lons + 4);
    // Converting an infinite value or one that is not a number to int is undefined, so such
    // corners are refused first.
    if (!std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(left) || !std::isfinite(right))
        return true;
    // Blocks are named by their lower left whole degree. Floor keeps this right below zero: -0.5
    // belongs to block -1, where a plain conversion would give 0.
    const int latTop = int(std::floor(top)), latBottom = int(std::floor(bottom));
    const int lonLeft = int(std::floor(left)), lonRight = int(std::floor(right));
    // Keeps the block count within 181 * 361 = 65341, however odd the corners are.
    if (latTop - latBottom > 180 || lonRight - lonLeft > 360)
        return true;
    OperationProgress.ProgressTotal = float((latTop - latBottom + 1) * (lonRight - lonLeft + 1));
    int counter = 0;
    Grid2D<int32_t> block;
    PixelArray pixels;
    for (int lat = latTop; lat >= latBottom; --lat)
        for (int lon = lonLeft; lon <= lonRight; ++lon) {
            // A block that cannot be read is left out but still counted as progress. At least two
            // columns are needed, since the cell count per degree is one less.
            if (ReadLandCoverBlock(block, int16_t(lat), int16_t(lon)) && block.nx() >= 2 &&
                AllocPixels(pixels, block.nx(), block.ny())) {
                // The block holds class colours with red and blue exchanged: its cells
                // are pixel values already.
                std::copy(block.data(), block.data() + size_t(block.nx()) * block.ny(), pixels.data.begin());
                const double n = block.nx() - 1;
                float x[4], y[4];
                for (int c = 0; c < 4; ++c) {
                    // Picture corners in cells of this block, which reaches from lon to lon + 1
                    // and from lat + 1 down to lat. With 1201 columns n is 1200: in block 30, a
                    // corner at 30.25 lies at 300 and one at 29.5 at -600, outside the block.
                    x[c] = float((double(lons[c]) - lon) * n);
                    y[c] = float((lat + 1.0 - lats[c]) * n);
                }
                frame.Warp(pixels, x, y, mode, float(MergeContrast), float(MergeBrightness), true, false, true);
            }
            LetEventsRun();
            if (RunLevel == 0)
                return false;
            ShowProgress(float(++counter));
            LetEventsRun();
        }
    return true;
}

}  // namespace

void DrawLandCoverLegend(PictureBox& box, int16_t legendPosition)
{
    box.Font.setFamily(SmallFont.Name);
    if (SmallFont.Size > 0)
        box.Font.setPointSize(SmallFont.Size);
    box.Font.setBold(false);
    box.Font.setItalic(false);
    box.DrawMode = DrawModes::CopyPen;
    box.DrawStyle = 0;
    box.DrawWidth = 1;
    struct Row {
        QString name;
        uint32_t colour;
    };
    // The rows are collected before anything is drawn, because the widest name sets the frame's
    // width and the number of rows its height. Classes without a name get no row.
    std::vector<Row> rows;
    double maxw = 0;
    for (int c = 0; c <= 15; ++c) {
        const uint32_t colour = LandCoverColor(uint8_t(c));
        const QString& name = LandCoverClassTables.name[size_t(c)];
        if (name.isEmpty())
            continue;
        rows.push_back({name, colour});
        maxw = std::max(maxw, box.TextWidth(name));
    }
    const double th = box.TextHeight(QStringLiteral("Fj")) + 4;
    const double boxW = maxw + 4, boxH = double(rows.size()) * th + 4;
    // Starts at the lower right, which position 3 keeps. Position 1 moves it to the upper left, 2
    // to the upper right, and other values to the lower left. In a picture 800 wide with a widest
    // name of 96, x is 800 - 4 - 100 = 696.
    double x = box.ScaleWidth() - 4 - boxW, y = box.ScaleHeight() - 4 - boxH;
    if (legendPosition == 1) {
        x = 2;
        y = 2;
    } else if (legendPosition == 2) {
        y = 2;
    } else if (legendPosition != 3) {
        x = 2;
    }
    const double x2 = x + boxW, y2 = y + boxH;
    box.FillStyle = 1;
    box.Line(x, y, x2, y2, 0, true);
    box.Line(x + 1, y + 1, x2 - 1, y2 - 1, 0xFFFFFF, true);
    for (size_t r = 0; r < rows.size(); ++r) {
        const double ry = y + 2 + double(r) * th;
        const uint32_t c = rows[r].colour;
        box.Line(x + 2, ry, x2 - 2, ry + th, c, true, true);
        // White text goes on a colour whose three channels are all at most 160, black text on the
        // rest: 0x20A020 gets white, 0x20A120 black.
        const bool dark = (c & 0xFF) <= 160 && ((c >> 8) & 0xFF) <= 160 && ((c >> 16) & 0xFF) <= 160;
        box.ForeColor = dark ? 0xFFFFFF : 0;
        box.CurrentY = ry + 1;
        // Centres the name in its row. With x2 = 796, maxw = 96 and a name 40 wide it starts at
        // 796 - 68 - 2 = 726, so its middle is at 746, as is the row's.
        box.CurrentX = x2 - (maxw + box.TextWidth(rows[r].name)) / 2 - 2;
        box.Print(rows[r].name);
    }
    box.FillStyle = 0;
}

void DrawLandCoverMap(int16_t mode, PicDoc* target, int16_t legendPosition)
{
    LetEventsRun();
    if (!target || !PictureIsOpen(target) || target->Pictype > 2)
        return;
    SourcePicture = target;
    MergeFrame frame(target);
    LetEventsRun();
    PictureBox& box = *target->Picture1;
    // Set before the paths run, because GridPath and the legend use the scale width and height as
    // pixel counts.
    box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    if (!frame.LoadTarget())
        return;
    // Stays true unless GridPath has drawn, so the blocks also serve a map picture whose grid
    // holds no land cover.
    bool blocks = true;
    if (IsTheMapsOwnPicture(*target)) {
        switch (GridPath(frame, mode)) {
        case GridResult::Drawn: blocks = false; break;
        case GridResult::NoLandCover: break;
        case GridResult::Stopped:
        case GridResult::Failed: return;
        }
    }
    if (blocks && !BlockPath(frame, mode))
        return;
    PixelsToPicture(box, frame.Target(), 0);
    frame.Drew();
    // Drawn after the pixels have been put into the picture, which would otherwise cover it. A
    // position below 1 means no legend.
    if (legendPosition >= 1)
        DrawLandCoverLegend(box, legendPosition);
    // A stop that comes only after the paths have finished still leaves the drawing in place, but
    // no question follows.
    if (RunLevel != 0) {
        box.Refresh();
        frame.Keep(QStringLiteral("Рослинність"), QStringLiteral("немає даних рослинності для місця цього зображення"));
    }
}
