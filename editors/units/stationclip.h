// The station clipboard text: what copy writes and how paste reads it. The paste
// is applied through a record of steps the unit window (or a test) fills, so no
// window is needed here.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace stationclip {

// Latitude TAB longitude TAB elevation CR LF, each a general number (at most 7
// significant digits, the regional decimal separator).
QString CopyText(float lat, float lon, float elevation);

enum class PasteForm { None, Placemark, Comma, Tab };

// What a clipboard text gives.
struct PasteReading {
    PasteForm form = PasteForm::None;
    bool apply = false;               // false: the paste changes nothing
    std::optional<double> lon, lat;   // a position only when both are present
    QString elevationText;            // for the elevation box
    QString name;                     // placemark name (empty for the other forms)
    bool refused = false;             // a position that is no place on the earth: nothing applies
};

// Reads a clipboard text: a placemark fragment when it holds "<placemark" (any
// case), the comma form when it holds both "," and ".", else the TAB form. A
// position not finite or beyond latitude 90 or longitude 180 is refused.
PasteReading ReadPaste(const QString& text);

// The steps a paste takes on the current unit and its window.
struct PasteSteps {
    std::function<void(float lon, float lat)> setPosition;   // moves the unit, finds its elevation
    std::function<float()> unitElevation;                    // the unit's elevation now
    std::function<void(const QString&)> setName;             // into the name box
    std::function<void(const QString&)> setElevation;        // into the elevation box
    std::function<void()> finish;                            // events, changed mark, refresh
};

// Applies a reading; false (nothing done) when it is not marked to apply.
bool ApplyPaste(const PasteReading& r, const PasteSteps& steps);

}  // namespace stationclip
