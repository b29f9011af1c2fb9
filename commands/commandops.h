// The operations of other subsystems that the Edit, View and Tools commands
// hand their work to. Each member left unset falls back to the program's own
// operation where it exists, or reports the operation as not built yet; tests
// put spies here.
#pragma once
#include "platform/hookslot.h"

#include <QString>
#include <cstdint>
#include <functional>

class PicDoc;

struct CommandOpsRecord {
    // Removes the unit, link and label overlays of every picture window.
    // Unset: ClearPictureOverlays (network/netdraw.h).
    Hook<void()> clearPictureOverlays{"CommandOps.clearPictureOverlays", HookNeed::TestSeam};
    // A copy of window turned by angle (degrees) and scaled by factor, in a new
    // picture window. Unset: RotatePicture (render/picturecopies.h).
    Hook<void(PicDoc* window, float angle, float factor)> rotatePicture{"CommandOps.rotatePicture", HookNeed::TestSeam};
    // Grey levels of window (made SourcePicture by the caller). Unset:
    // GreyscalePicture (render/picops.h).
    Hook<void(PicDoc* window)> greyscalePicture{"CommandOps.greyscalePicture", HookNeed::TestSeam};
    // The operations of the picture tool dialogs on SourcePicture (render/picops.h,
    // bound by RegisterRenderCommands). Unset: reported as not built.
    Hook<void(uint32_t colour, float height, int16_t mode)> floodPicture{"CommandOps.floodPicture"};
    Hook<void(float lowest, float highest, uint32_t colour)> colorElevationBand{"CommandOps.colorElevationBand"};
    Hook<void(double elevationAngle, double reduction)> shadePicture{"CommandOps.shadePicture"};
    Hook<void(float interval, uint32_t colour, bool average, bool thick)> drawContours{"CommandOps.drawContours"};
    // Distance rings and the latitude/longitude or locator grid on window, as
    // the rings and grid dialogs call them: DrawRings (render/rings.h) and
    // DrawCoordinateGrid (render/coordgrid.h), bound by RegisterToolsCommands.
    // Unset: reported as not built.
    Hook<void(PicDoc* window, int16_t unit, float step, int16_t flags, uint32_t colour, float maximum)> drawRings{
        "CommandOps.drawRings"};
    Hook<void(PicDoc* window, float code, uint32_t colour, int16_t flags)> drawCoordinateGrid{
        "CommandOps.drawCoordinateGrid"};
    // Orthorectified / north-up copy of the active picture (they take it
    // themselves). Unset: OrthorectifyPicture / NorthUpPicture (render/picturecopies.h).
    Hook<void()> orthorectifyPicture{"CommandOps.orthorectifyPicture", HookNeed::TestSeam};
    Hook<void()> northUpPicture{"CommandOps.northUpPicture", HookNeed::TestSeam};
    // The links of all nets (mode 1) as long operation 20, left running.
    // Unset: ComputeNetLinks (radio/netlinks.h).
    Hook<void(int mode)> computeNetLinks{"CommandOps.computeNetLinks", HookNeed::TestSeam};
};
inline CommandOpsRecord CommandOps;
