// What the picture tool dialogs decide: the values they open with (from their
// settings), what their Draw button stores and the call it then makes. The
// flood (frmFlood), rotate (frmRotate), height band (frmStrat), shading
// (frmShadow) and contour (frmContour) windows in tools/ui are thin over this.
#pragma once

#include <QString>
#include <cstdint>

// Colours are toolkit colour numbers (red in the lowest byte).
inline constexpr uint32_t kFloodDefaultColour = 16711680;                  // blue
inline constexpr uint32_t kContourDefaultColour = 200 + 180 * 256 + 160 * 65536;   // 10532040
inline constexpr const char* kContourDefaultInterval = "50";

// A number typed in a dialog: a decimal point or a decimal comma; false for
// text that is no finite number.
bool TypedNumber(const QString& text, double& value);

// A colour stored as decimal text; text that is no number reads as fallback.
uint32_t StoredColour(const QString& key, uint32_t fallback);

// ---- frmFlood ----
struct FloodOpening {
    QString heightText;       // "FloodHeight", trimmed
    bool underCursor = false; // a negative height, or text that is no number
    uint32_t colour = kFloodDefaultColour;
    int mode = 0;             // "FloodMod" held to 0..2
};
FloodOpening OpenFloodDialog();
struct FloodDraw {
    bool call = false;        // false: the height is no number, nothing is drawn
    float height = 0;         // -1 under the cursor
    uint32_t colour = 0;
    int16_t mode = 0;
};
// Stores the three settings (the height as typed), then answers the call.
FloodDraw DrawFloodDialog(const QString& heightText, bool underCursor, uint32_t colour, int mode);

// ---- frmRotate ----
struct RotateDraw {
    bool call = false;        // false for angle 0 with stretch 1
    float angle = 0;          // -360..360; text that is no number gives 0
    float factor = 1;         // 0.05..20; text that is no number gives 1
};
RotateDraw DrawRotateDialog(const QString& angleText, const QString& stretchText);

// ---- frmStrat ----
struct BandOpening {
    QString lowestText, highestText;   // "Strath1", "Strath2"
    uint32_t colour = 0;               // "Stratcol"
    bool solid = false;                // the solid bit of CoverageSettings.AreaStyle
};
BandOpening OpenBandDialog();
// The "Суцільне" box: sets or clears the solid bit at once.
void SetBandSolid(bool solid);
struct BandDraw {
    bool call = false;        // false when a bound is no number
    float lowest = 0, highest = 0;
    uint32_t colour = 0;
};
BandDraw DrawBandDialog(const QString& lowestText, const QString& highestText, uint32_t colour);

// ---- frmShadow ----
struct ShadowOpening {
    QString elevationText;    // "LightElevation" held to 0..80; "" when no number
    QString reductionText;    // "LightReduction" held to 0..100; "" when no number
};
ShadowOpening OpenShadowDialog();
struct ShadowDraw {
    bool elevationBad = false, reductionBad = false;   // no number: nothing stored or drawn
    double elevation = 0, reduction = 0;
    bool call() const { return !elevationBad && !reductionBad; }
};
// Checks both boxes first; only when both hold numbers stores them as typed.
ShadowDraw DrawShadowDialog(const QString& elevationText, const QString& reductionText);

// ---- frmContour ----
struct ContourOpening {
    QString intervalText;     // "Contour", trimmed
    uint32_t colour = kContourDefaultColour;
    bool add = false;         // "ContourMod" 1: "Додати", else "Декілька"
};
ContourOpening OpenContourDialog();
ContourOpening ContourDefaults();
struct ContourDraw {
    bool refused = false;     // an interval of 0 or below: nothing stored or drawn
    bool call = false;        // false also when the interval is no number (settings stored)
    float interval = 0;
    uint32_t colour = 0;
    bool add = false;
    bool thick = false;
};
ContourDraw DrawContourDialog(const QString& intervalText, uint32_t colour, bool add, bool thick);
