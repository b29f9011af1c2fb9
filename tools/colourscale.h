// What the colour scale editor (frmColors, tools/ui) decides: what it shows for
// the scale kind LegendKind (0 elevation, 1 signal rainbow, 2 best-site scores,
// 3 net style), its presets, what OK writes back to the owners of the scale and
// what Save writes to a colour file. The window is thin over this.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct ColourScaleView {
    int kind = 0;
    QString heading;                        // "Висота (м)", "Сигнал" or "%"
    std::array<QString, 11> thresholds;     // the threshold fields
    bool thresholdsEditable = false;        // kind 0 only
    std::array<uint32_t, 12> colours{};     // toolkit colour numbers
    int scaleChoice = -1;                   // kind 0: the option chosen, -1 none
    int count = 12;                         // kind 1: colours of the rainbow, 3..12
    bool layered = false;
    bool showLegend = false;
    int corner = 1;                         // the corner button chosen, 1..4
    QString file;                           // the kind's colour file ("" for kind 3)
};
// The dialog's contents on opening (and again after a Load).
ColourScaleView OpenColourScale(int kind);

// "Абсолютна" (1): 1, 100, 200 ... 1000; "Відносна" (0): lowest + (highest -
// lowest) i / 10 of the drawing properties' range (DrawParams.map.minx..maxx),
// rounded to whole numbers with halves to even.
std::array<QString, 11> ScalePreset(int choice);
// Kind 1 with count colours: field i < count - 1 shows LevelValues spread evenly
// over count - 2 steps, rounded to 3 decimals; the rest are empty (hidden).
std::array<QString, 11> SpreadThresholds(int count);

struct ColourScaleAnswer {
    int scaleChoice = 0;
    bool layered = false;
    bool showLegend = false;
    int corner = 1;
    std::array<QString, 11> thresholds;
    std::array<uint32_t, 12> colours{};
    int count = 12;
};
// OK: writes the scale mode (kind 0), the layered flag, the legend corner (0
// without legend; elevation legend for kind 0, coverage legend otherwise), the
// elevation colours and thresholds (kind 0; a field without a number keeps its
// threshold), the rainbow count (kind 1) and the level colours (kinds 1 and 2).
void ApplyColourScale(int kind, const ColourScaleAnswer& answer);

// Where Load starts: the kind's file, or the program folder's "*.dat" when
// that file is missing.
QString ColourLoadStart(int kind);
// Load: reads path into the kind's scale; false (nothing changed) when the file
// is not read or is no colour file, why then saying which, in words.
bool LoadColourScale(int kind, const QString& path, QString* why = nullptr);
// Save: writes the 27-line colour file from the dialog's fields (thresholds read
// as typed numbers, either separator, else by their leading number with ".";
// written with ".", the same bytes in every locale) and makes it the kind's file ("ColorFile" for kind 0,
// "ColorFile2" otherwise). False with the reason in *error; the old file and
// the settings are then kept.
bool SaveColourScale(int kind, const QString& path, const ColourScaleAnswer& answer, QString* error);
