// What the unit editors need of other parts of the program, reached through hooks
// so that this folder stays below the picture windows and the coordinate dialogs.
// The program fills them at start-up; tests set stand-ins. A hook left unset is
// skipped.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct UnitEditorHooksRecord {
    // Shows unit's icon and label on every picture window (0: all units); mode 1
    // first repaints the pictures from their bitmaps.
    std::function<void(int unit, int mode)> DrawUnits;
    // Moves CurrentUnit to the position, with the ground elevation found there.
    std::function<void(float lon, float lat)> SetUnitPosition;
    // Hides the cursor and link marks and the unit controls of every picture
    // window and erases the drawing. Unset: every picture is repainted.
    std::function<void()> ClearPictureOverlays;
    // Makes the position the cursor position and shows its read-out.
    std::function<void(float lon, float lat, int flag)> ShowCursorInfo;
    // The cursor position of the picture windows (longitude, latitude).
    std::function<void(float& lon, float& lat)> CursorPosition;
    // Scrolls every picture to the cursor position, then shows text when not empty.
    std::function<void(const QString& text)> FindPicture;
    // Further stored unit numbers that an arrangement renumbers (for example the
    // interfering unit of the interference plot).
    std::function<std::vector<int16_t*>()> ExtraUnitNumbers;
};

extern UnitEditorHooksRecord UnitEditorHooks;

// Repaints every map picture from its bitmap (erases the net links and plots).
void ClearAllPictures();
// DrawUnits through the hook; nothing when unset.
void DrawUnitsOnPictures(int unit, int mode);
