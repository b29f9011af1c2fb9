// The operations of other subsystems that the Edit, View and Tools commands
// hand their work to. Each member left unset falls back to the program's own
// operation where it exists, or reports the operation as not built yet; tests
// put spies here.
#pragma once

#include <QString>
#include <functional>

class PicDoc;

struct CommandOpsRecord {
    // Removes the unit, link and label overlays of every picture window.
    // Unset: ClearPictureOverlays (network/netdraw.h).
    std::function<void()> clearPictureOverlays;
    // A copy of window turned by angle (degrees) and scaled by factor, in a new
    // picture window. Unset: not built yet.
    std::function<void(PicDoc* window, float angle, float factor)> rotatePicture;
    // Grey levels of window. Unset: not built yet.
    std::function<void(PicDoc* window)> greyscalePicture;
    // Orthorectified / north-up copy of the active picture (they test it
    // themselves). Unset: not built yet.
    std::function<void()> orthorectifyPicture;
    std::function<void()> northUpPicture;
    // The links of all nets (mode 1) as long operation 20, left running.
    // Unset: ComputeNetLinks (radio/netlinks.h).
    std::function<void(int mode)> computeNetLinks;
};
inline CommandOpsRecord CommandOps;
