/*
 * Carries out commands on an open map picture: corner coordinates, fitting to the window, a map
 * covering the units, the last legend, object files and vector text. The arithmetic sits in
 * functions that take plain numbers or the unit table, and the commands pass their results on to a
 * window, a hook or a label. Drawing commands first check the window, paint on its Picture1 and
 * then hand the result to CommitOverlay. Because drawing can outlast the window, PictureIsOpen is
 * asked again before the picture is touched afterwards.
 */
#include "commands/picturecommands.h"
#include "runtime/feedback.h"

#include "commands/commandops.h"
#include "geo/coordtext.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "platform/numeric.h"
#include "render/keep.h"
#include "render/picturecopies.h"
#include "render/legend.h"
#include "render/overlays.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/commandindex.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"
#include "terrain/maptools.h"

#include <QFont>
#include <algorithm>
#include <cmath>

namespace {

void ClearOverlays()
{
    // An installed operation replaces the built-in one entirely; the two are never both run.
    if (CommandOps.clearPictureOverlays)
        CommandOps.clearPictureOverlays();
    else
        ClearPictureOverlays();
}

bool MapKind(const PicDoc* window)
{
    // Only picture types 1 and 2 pass. A null window gives false, so callers may go on to use the
    // pointer once this holds.
    return window && window->Pictype > 0 && window->Pictype < 3;
}

// The hemisphere designator a position text ends with: what follows its seconds mark.
QString Designator(const QString& dms)
{
    const qsizetype mark = dms.lastIndexOf(QLatin1Char('"'));
    // Text ending in 00"N gives N; without a seconds mark the last character is taken.
    return mark >= 0 ? dms.mid(mark + 1) : dms.right(1);
}

constexpr uint32_t Rgb(int r, int g, int b)
{
    // Red goes in the lowest byte: Rgb(250, 255, 200) is 0xC8FFFA.
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

}  // namespace

// ---- corner labels

QStringList CornerLabelLines(float lon, float lat)
{
    const QString line1 = FormatLat(lat);
    const QString line2 = FormatLon(lon);
    double wrapped = lon;
    if (wrapped < -180)
        wrapped += 360;
    // One turn at most is corrected: 190 becomes -170 and is printed as 170.00000. The sign can be
    // dropped because the designator is taken from line2.
    if (wrapped >= 180)
        wrapped -= 360;
    const QString line3 = LocalePattern(std::abs(double(lat)), QStringLiteral("00.00000")) + DegreeSign + Designator(line1);
    const QString line4 = LocalePattern(std::abs(wrapped), QStringLiteral("000.00000")) + Designator(line2);
    return {line1, line2, line3, line4};
}

void CornerLabelPlace(int corner, double width, double height, double labelWidth, double labelHeight, double& x,
                      double& y)
{
    // Corners run clockwise from the top left, 1 to 4. The 1 taken off keeps the far edge on the
    // last pixel: width 800 and label 100 give x = 699, ending at 799.
    x = (corner == 1 || corner == 4) ? 0 : width - 1 - labelWidth;
    y = (corner == 1 || corner == 2) ? 0 : height - 1 - labelHeight;
}

void DrawCornerLabels(PicDoc* window)
{
    if (!MapKind(window) || !window->Picture1)
        return;
    // Clearing has to come before the drawing, or it would take the new labels away too.
    ClearOverlays();
    RunLevel = 1;
    if (PictureIsOpen(window)) {
        PictureBox& box = *window->Picture1;
        box.ForeColor = 0;
        QFont font(SmallFont.Name.isEmpty() ? QStringLiteral("Small Fonts") : SmallFont.Name);
        font.setPointSize(SmallFont.Size > 0 ? SmallFont.Size : 7);
        font.setBold(false);
        font.setItalic(false);
        box.Font = font;
        box.DrawStyle = 0;
        box.DrawMode = DrawModes::CopyPen;
        box.DrawWidth = 1;
        box.FontTransparent = true;
        const float lons[4] = {window->lon1, window->lon2, window->lon3, window->lon4};
        const float lats[4] = {window->lat1, window->lat2, window->lat3, window->lat4};
        for (int c = 1; c <= 4; ++c) {
            const QStringList lines = CornerLabelLines(lons[c - 1], lats[c - 1]);
            // The label is as wide as its widest line and as high as all its lines together, so it
            // must be measured with the font set above.
            double lw = 0, lh = 0;
            for (const QString& l : lines) {
                lw = std::max(lw, box.TextWidth(l));
                lh += box.TextHeight(l);
            }
            double x = 0, y = 0;
            CornerLabelPlace(c, box.ScaleWidth(), box.ScaleHeight(), lw, lh, x, y);
            // Two backgrounds split the label at half its height, the upper for degrees, minutes
            // and seconds, the lower for decimal degrees. They are painted before the text, which
            // they would otherwise cover.
            box.Line(x, y + lh / 2, x + lw, y + lh, Rgb(250, 255, 200), true, true);
            box.Line(x, y, x + lw, y + lh / 2, Rgb(200, 255, 220), true, true);
            box.CurrentX = x;
            box.CurrentY = y;
            const bool right = c == 2 || c == 3;
            for (const QString& l : lines) {
                box.CurrentX = right ? x + lw - box.TextWidth(l) : x;
                box.Print(l);
            }
        }
        box.Refresh();
        CommitOverlay(window->Picture1, QStringLiteral("координати кутів"));
    }
    RunLevel = 0;
}

// ---- fit the picture

double FitPictureFactor(double innerWidth, double innerHeight, double pictureWidth, double pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 0;
    // The smaller ratio lets both sides fit: 801 by 601 inside and a picture of 1600 by 1000 give
    // 0.5 and 0.6, so 0.5. An inner side of 1 or less gives zero or a negative factor, which the
    // command refuses.
    return std::min((innerWidth - 1) / pictureWidth, (innerHeight - 1) / pictureHeight);
}

void FitPictureCommand(PicDoc* window, double innerWidth, double innerHeight)
{
    if (!window || !window->Picture1)
        return;
    const double factor =
        FitPictureFactor(innerWidth, innerHeight, window->Picture1->ScaleWidth(), window->Picture1->ScaleHeight());
    if (factor <= 0)
        return;
    if (CommandOps.rotatePicture)
        CommandOps.rotatePicture(window, 0.0f, float(factor));
    else
        RotatePicture(window, 0.0f, float(factor));
}

// ---- the map covering the units

UnitsMapFit ComputeUnitsMap(int highestColumn, int highestRow)
{
    // The limits start inside out so that the first unit replaces them. With no unit found the
    // centre comes out as 0, 0 and the size as the 0.01 minimum.
    double east = -180, west = 180, north = -90, south = 90;
    auto widen = [&](bool netTest) {
        bool any = false;
        for (int u = 1; u <= Units.Upper(); ++u) {
            const UnitRecord& r = Units(u);
            // A unit at exactly 0, 0 counts as having no position, and bit 0 of its flags must be
            // set for it to count.
            if ((r.lon == 0 && r.lat == 0) || !(r.flags & 1))
                continue;
            if (netTest && !MemberOfShownNet(u))
                continue;
            any = true;
            east = std::max(east, double(r.lon));
            west = std::min(west, double(r.lon));
            north = std::max(north, double(r.lat));
            south = std::min(south, double(r.lat));
        }
        return any;
    };
    // Units of shown nets are preferred; all placed units serve only when there are none. The
    // limits need no reset in between, since a false result means none was changed.
    if (!widen(true))
        widen(false);
    UnitsMapFit fit;
    fit.centreLon = float((east + west) / 2);
    fit.centreLat = float((north + south) / 2);
    // Degrees of longitude shrink with latitude: 2 degrees at latitude 60 count as 1. On a grid of
    // 100 columns by 50 rows that needs a height of 0.5 degrees, which wins over a north-south
    // span of 0.3.
    const double widthDegrees = (east - west) * std::cos(double(fit.centreLat) * num::kDegToRadMap);
    double perColumn = 0, neededHeight = 0;
    if (highestColumn > 0) {
        perColumn = widthDegrees / highestColumn;
        neededHeight = perColumn * highestRow;
    }
    fit.sizeDegrees = std::max({0.01, north - south, neededHeight});
    // The kilometre size carries a tenth of margin so that outer units stay off the edge;
    // sizeDegrees stays without it.
    fit.sizeKm = fit.sizeDegrees * 1.1 * num::kDegToRadMap * num::kEarthRadiusKm;
    // The centre's figures at a single's precision, from the mean itself (the float
    // of the mean of 44.2 and 44.4 is 44.300003).
    fit.Text1 = SingleFigureText((east + west) / 2);
    fit.Text2 = SingleFigureText((north + south) / 2);
    fit.Text6 = LocalePattern(fit.sizeKm, QStringLiteral("0.00"));
    return fit;
}

void FitMapToUnitsCommand()
{
    const UnitsMapFit fit = ComputeUnitsMap(ElevationGrid.UpperX(), ElevationGrid.UpperY());
    ShowUnitsMapHook(fit);
}

// ---- legend, objects, vector files

void RedrawLastLegend(PicDoc* window)
{
    if (!window || LastLegendKind < 1 || !MapKind(window))
        return;
    // LastLegendKind is kept one higher than the kind, leaving 0 for no legend yet: a stored 1
    // redraws kind 0.
    LegendKind = int16_t(LastLegendKind - 1);
    DrawLegend(window);
    RunLevel = 1;
    if (PictureIsOpen(window))
        CommitOverlay(window->Picture1, QStringLiteral("легенда"));
    RunLevel = 0;
}

void DrawObjectsCommand(PicDoc* window, int index, const QString& worldMapTitle)
{
    // Index 1 to 4 picks one sort of object and 5 takes them all; the world map is told apart by
    // its caption alone.
    if (!MapKind(window) || window->Caption() == worldMapTitle || index < 1 || index > 5)
        return;
    OperationScope op(OperationCode::DrawMap);
    const bool all = index == 5;
    // With index 5 the order is F0, L0, F1, L1 and so on, so files of a higher digit are drawn
    // later, over the lower ones.
    for (int d = 0; d <= 9 && !CurrentFeedback().Stopped() && PictureIsOpen(window); ++d) {
        if (index == 1 || all) {
            QString pattern = QStringLiteral("F%1*.plt").arg(d);
            DrawObjectFiles(window, pattern, true, 0);
        }
        // The F files may have been stopped or their window closed, so both are asked again before
        // the L files.
        if (CurrentFeedback().Stopped() || !PictureIsOpen(window))
            break;
        if (index == 2 || all) {
            QString pattern = QStringLiteral("L%1*.plt").arg(d);
            DrawObjectFiles(window, pattern, false, 0);
        }
    }
    if ((index == 3 || all) && !CurrentFeedback().Stopped() && PictureIsOpen(window)) {
        OperationProgress.ProgressTotal = 100;
        ShowProgress(99);
        QString pattern = QStringLiteral("*.dat");
        DrawObjectFiles(window, pattern, false, 0);
    }
    if ((index == 4 || all) && !CurrentFeedback().Stopped() && PictureIsOpen(window)) {
        OperationProgress.ProgressTotal = 100;
        ShowProgress(99);
        if (DrawCitiesHook) {
            DrawCitiesHook(window);
        } else {
            QString name = QStringLiteral("cities.dat");
            DrawCities(window, 0, name);
        }
    }
    // A stop does not end the command here: what was drawn so far is still committed, and only a
    // closed window skips that.
    if (!PictureIsOpen(window))
        return;
    CommitOverlay(window->Picture1, QStringLiteral("об'єкти"),
                  QStringLiteral("немає файлу об'єктів або нічого з них на цьому зображенні"));
}

void ImportVectorTextCommand(PicDoc* window)
{
    const QString path = ShowOpenDialog(nullptr, QString(), QStringLiteral("Файл об'єктів як текст (TXT)"),
                                        QStringLiteral("*.txt"), QStringLiteral("Імпортувати файл об'єктів"),
                                        QStringLiteral("TXT"));
    // The window is checked after the dialog, as it may have been closed while the dialog was up.
    if (path.isEmpty() || !window || !PictureIsOpen(window))
        return;
    DrawVectorFile(window, path);
}
