// The colour of a fractional signal level of the rainbow palette: level 1 is the
// low threshold, level RainbowNbCol - 1 the high one; with the blur area style the
// colour is graded between neighbouring palette entries.
#pragma once

#include <QRgb>

#include <cstdint>

// A level-palette entry as LevelPalette, the colour files, the colour scale editor
// and the legend keep it (red in the low byte, then green, then blue) as an opaque
// toolkit colour. Every painter of signal levels reads the palette through this,
// so that a plot shows the colours of its legend.
QRgb LevelPaletteColour(QRgb entry);

// LevelPalette entry floor(level) held to 0..RainbowNbCol - 1; with AreaStyle's
// blur bit and a level of 1 or more, mixed with the next entry by the fraction
// (components rounded halves to even). A level past the top, infinite included,
// gives the top entry; one below 0 entry 0, and so does a level that is no number.
// The answer is a toolkit colour.
QRgb LevelColor(float level);

// The same with the palette (entries kept as LevelPalette keeps them), the number
// of levels and the blur choice given.
QRgb LevelColorOf(float level, const QRgb* palette, int levels, bool blur);

// 0x00BBGGRR colours of the stored settings <-> Qt colours.
QRgb RgbFromColorRef(int32_t colorRef);
int32_t ColorRefFromRgb(QRgb rgb);
