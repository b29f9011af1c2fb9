// Colour legends drawn into a corner of a picture window: elevation (kind 0),
// signal level (1), coverage percentage (2) and link quality (3 or more).
#pragma once

#include "render/settings_vars.h"   // ElevationLegendPosition, CoverageLegendPosition, RainbowNbCol

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class PicDoc;
class PictureBox;

// The kind of the next legend; 0 again after every DrawLegend.
extern std::int16_t LegendKind;
// The kind of the last legend drawn plus one; 0 until one was drawn.
extern std::int16_t LastLegendKind;

// Draws the legend of kind LegendKind on window's Picture1 (pixels). Kind 0
// shows its 12 entries; kinds 1 and 2 leave out every level whose LevelPalette
// colour is pure white, and each such level makes the legend one slot narrower
// and drops the last level too (see LegendEntriesOf). Does not commit the
// drawing.
void DrawLegend(PicDoc* window);

// The entries of the value line of a legend of kind (0 to 3 or more).
struct LegendEntries {
    // The texts drawn, entry 0 ("<") first, each in the next slot.
    QStringList texts;
    // The level of each text (entry 0 is level 0).
    std::vector<int> levels;
    // Every value worked out, white levels and dropped ones included (the slot
    // width fits the widest of them).
    QStringList computed;
    // The slots the box is wide: one more than the levels counted at the end.
    int slotCount = 0;
};
// Kinds 1 and 2: level i of n shows t0 + (t10 - t0) (i - 1) / (n - 1), where a
// white level counts n down by one for the levels after it; at the end levels
// 1 .. n are drawn but for the white ones. With the last level white that
// leaves the other levels; with a white level in the middle the values after it
// spread over one level less and the last level is not drawn either.
LegendEntries LegendEntriesOf(int kind);
// The texts of the value line of a legend of kind (0 to 3 or more), entry 0 first,
// white levels of kinds 1 and 2 already left out.
QStringList LegendTexts(int kind);
// The title of a legend of kind.
QString LegendTitle(int kind);

// The pixels of the legend last drawn on box (empty when none was drawn).
QRect LegendAreaOf(const PictureBox* box);

// Keeps a legend above an overlay drawn later (a coordinate grid): takes the
// legend's pixels when made, and Restore() paints them back over whatever was
// drawn there since, so the overlay lies under the legend and the map around
// it stays as it was.
class LegendOnTop {
public:
    explicit LegendOnTop(PictureBox* box);
    void Restore();

private:
    QPointer<PictureBox> box_;
    QRect area_;
    QImage pixels_;
};
