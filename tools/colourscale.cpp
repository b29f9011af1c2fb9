/*
 * Carries a colour scale between the program's global settings, the values a dialog shows and
 * edits, and colour files. OpenColourScale reads the globals into a view, and ApplyColourScale
 * writes an answer back. Kind 0 works on the elevation palette and thresholds; kinds 1 and 2 share
 * the level palette, the coverage legend position and one remembered file name. Thresholds travel
 * as text, so they are formatted on the way out and parsed on the way in.
 */
#include "tools/colourscale.h"

#include "coverage/plots/coveragestate.h"   // ThresholdMode, LevelValues, RainbowNbCol
#include "platform/helpers.h"               // FileExists
#include "platform/numbertext.h"
#include "platform/numeric.h"
#include "render/picpro.h"                  // DrawParams
#include "render/settings_vars.h"           // ElevationLegendPosition, CoverageLegendPosition
#include "runtime/programfolder.h"
#include "terrain/palette.h"
#include "tools/picturetools.h"             // TypedNumber

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A number as the dialog shows it: the general form (no trailing zeros, no
// grouping, "-" for the minus) with the user's decimal separator.
QString Shown(double value)
{
    return RegionalGeneralNumber(value, 15);
}

double RoundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return RoundEven(value * scale) / scale;
}

// Returns a reference because SaveColourScale assigns the new path through it.
QString& KindFile(int kind)
{
    return kind == 0 ? ObjectEditorState.ColorFile : ObjectEditorState.ColorFile2;
}

}  // namespace

ColourScaleView OpenColourScale(int kind)
{
    ColourScaleView v;
    v.kind = kind;
    if (kind == 0) {
        // Any other stored value leaves the view's own default choice in place.
        if (AbsoluteScale == 0 || AbsoluteScale == 1)
            v.scaleChoice = AbsoluteScale;
        // The mask keeps the 24 colour bits and drops the top byte.
        for (size_t i = 0; i < 12; ++i)
            v.colours[i] = uint32_t(ElevationPalette[i]) & 0xFFFFFFu;
        v.heading = QStringLiteral("Висота (м)");
        for (size_t i = 0; i < 11; ++i)
            v.thresholds[i] = QString::number(ElevationThresholds[i]);
        v.thresholdsEditable = true;
    } else if (kind == 1 || kind == 2) {
        for (size_t i = 0; i < 12; ++i)
            v.colours[i] = uint32_t(LevelPalette[i]) & 0xFFFFFFu;
        v.heading = kind == 2 ? QStringLiteral("%") : QStringLiteral("Сигнал");
        const int decimals = ThresholdMode == 2 ? 3 : 1;
        for (size_t i = 0; i < 11; ++i)
            v.thresholds[i] = Shown(RoundTo(LevelValues[i], decimals));
        // Kind 1 replaces the thresholds filled in just above by ones spread over its number of
        // colours, so the count has to be set first.
        if (kind == 1) {
            v.count = std::clamp<int>(RainbowNbCol, 3, 12);
            v.thresholds = SpreadThresholds(v.count);
        }
    }
    v.layered = LayeredColours != 0;
    const int p = kind == 0 ? ElevationLegendPosition : CoverageLegendPosition;
    v.showLegend = p > 0;
    // A hidden legend is stored as 0; the clamp still gives the view a valid corner, 1.
    v.corner = std::clamp(p, 1, 4);
    // Kind 3 has no file of its own; KindFile would hand it the one of kinds 1 and 2.
    if (kind != 3)
        v.file = KindFile(kind);
    return v;
}

std::array<QString, 11> ScalePreset(int choice)
{
    const double lowest = DrawParams.map.minx, highest = DrawParams.map.maxx;
    std::array<QString, 11> t;
    for (int i = 0; i < 11; ++i) {
        // Choice 1 gives 1, 100, 200 up to 1000. Any other choice cuts the map's range into ten
        // equal steps: 200 to 700 gives 200, 250, 300 up to 700.
        if (choice == 1)
            t[size_t(i)] = QString::number(i == 0 ? 1 : 100 * i);
        else
            t[size_t(i)] = QString::number(RoundHalfEven(lowest + (highest - lowest) * i / 10.0));
    }
    return t;
}

std::array<QString, 11> SpreadThresholds(int count)
{
    std::array<QString, 11> t;
    const int n = std::clamp(count, 3, 12);
    const double first = LevelValues[0], last = LevelValues[10];
    // n colours need n - 1 thresholds, the first and last at the ends of the level range. With 5
    // colours from -100 to -40 these are -100, -80, -60 and -40; the remaining texts stay empty.
    for (int i = 0; i <= n - 2; ++i)
        t[size_t(i)] = Shown(RoundTo(first + (last - first) * i / std::max(1, n - 2), 3));
    return t;
}

void ApplyColourScale(int kind, const ColourScaleAnswer& a)
{
    if (kind == 0)
        AbsoluteScale = int16_t(a.scaleChoice);
    LayeredColours = a.layered ? 1 : 0;
    // Hiding the legend stores 0, so the chosen corner is not kept.
    const int16_t corner = a.showLegend ? int16_t(std::clamp(a.corner, 1, 4)) : 0;
    (kind == 0 ? ElevationLegendPosition : CoverageLegendPosition) = corner;
    if (kind == 0) {
        for (size_t i = 0; i < 12; ++i)
            ElevationPalette[i] = int32_t(a.colours[i] & 0xFFFFFFu);
        for (size_t i = 0; i < 11; ++i) {
            double v = 0;
            // A text that is no number leaves the old threshold standing. The clamp comes before
            // the narrowing to 16 bits: 40000 is stored as 32767 instead of wrapping to a negative
            // height.
            if (TypedNumber(a.thresholds[i], v))
                ElevationThresholds[i] = int16_t(std::clamp<long>(RoundHalfEven(v), -32768, 32767));
        }
    }
    if (kind == 1)
        RainbowNbCol = int16_t(std::clamp(a.count, 3, 12));
    // Only the colours go back for these kinds; LevelValues is left as it was.
    if (kind == 1 || kind == 2)
        for (size_t i = 0; i < 12; ++i)
            LevelPalette[i] = QRgb(a.colours[i] & 0xFFFFFFu);
}

QString ColourLoadStart(int kind)
{
    const QString file = KindFile(kind);
    if (!file.isEmpty() && FileExists(file))
        return file;
    // With no remembered file, or one that is gone, the start is a name pattern in the program
    // folder.
    return ProgramFolder() + QStringLiteral("/*.dat");
}

bool LoadColourScale(int kind, const QString& path, QString* why)
{
    return ReadColorFile(path, int16_t(kind), why);
}

bool SaveColourScale(int kind, const QString& path, const ColourScaleAnswer& a, QString* error)
{
    ColourFileContent c;
    c.scale = a.scaleChoice;
    c.layered = a.layered ? 1 : 0;
    // A field is read as the dialog shows and takes numbers (either separator),
    // so that "-95,5" keeps its fraction in every locale; any other text up to the
    // first character that is no part of a number with "." as decimal point, as
    // the reader reads the file back (0 when none).
    for (size_t i = 0; i < 11; ++i) {
        double v = 0;
        c.thresholds[i] = TypedNumber(a.thresholds[i], v) ? v : LeadingNumber(a.thresholds[i]);
    }
    for (size_t i = 0; i < 12; ++i)
        c.colours[i] = int32_t(a.colours[i] & 0xFFFFFFu);
    c.corner = a.showLegend ? std::clamp(a.corner, 1, 4) : 0;
    // The path is remembered only after a successful write, so a failed save keeps the former file
    // name.
    if (!WriteColorFile(path, c, error))
        return false;
    // A signal or score scale never becomes the elevation colours.
    KindFile(kind) = path;
    return true;
}
