// What the unit editors need of other parts of the program, reached through hooks
// so that this folder stays below the picture windows and the coordinate dialogs.
// The program fills them at start-up; tests set stand-ins. A hook left unset is
// skipped.
#pragma once
#include "platform/hookslot.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct UnitEditorHooksRecord {
    // Shows unit's icon and label on every picture window (0: all units); mode 1
    // first repaints the pictures from their bitmaps.
    Hook<void(int unit, int mode)> DrawUnits{"UnitEditorHooks.DrawUnits"};
    // Moves CurrentUnit to the position, with the ground elevation found there.
    Hook<void(float lon, float lat)> SetUnitPosition{"UnitEditorHooks.SetUnitPosition"};
    // Hides the cursor and link marks and the unit controls of every picture
    // window and erases the drawing. Unset: every picture is repainted.
    Hook<void()> ClearPictureOverlays{"UnitEditorHooks.ClearPictureOverlays", HookNeed::TestSeam};
    // Makes the position the cursor position and shows its read-out.
    Hook<void(float lon, float lat, int flag)> ShowCursorInfo{"UnitEditorHooks.ShowCursorInfo"};
    // The cursor position of the picture windows (longitude, latitude).
    Hook<void(float& lon, float& lat)> CursorPosition{"UnitEditorHooks.CursorPosition"};
    // Scrolls every picture to the cursor position, then shows text when not empty.
    Hook<void(const QString& text)> FindPicture{"UnitEditorHooks.FindPicture"};
    // Further stored unit numbers that an arrangement renumbers (for example the
    // interfering unit of the interference plot).
    Hook<std::vector<int16_t*>()> ExtraUnitNumbers{"UnitEditorHooks.ExtraUnitNumbers"};
};

extern UnitEditorHooksRecord UnitEditorHooks;

// Repaints every map picture from its bitmap (erases the net links and plots).
void ClearAllPictures();
// DrawUnits through the hook; nothing when unset.
void DrawUnitsOnPictures(int unit, int mode);
