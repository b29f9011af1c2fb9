/*
 * Works out where the picture sits on the full screen and moves it by key or drag. Centre must run
 * first and after either size changes, as the key and drag code trusts its PanX and PanY and
 * leaves a direction without its flag untouched.
 */
#include "picture/fullview.h"

#include "platform/numeric.h"

#include <algorithm>

void FullViewPlacement::Centre()
{
    left = int(RoundEven((screen.width() - picture.width()) / 2.0));
    top = int(RoundEven((screen.height() - picture.height()) / 2.0));
    // Tested after rounding: an overflow of one pixel gives -0.5, rounded to 0, and does not pan.
    PanX = left < 0;
    PanY = top < 0;
}

namespace {

// Between the far edge at the screen's edge (lowest) and 0.
int Held(int position, int screenExtent, int pictureExtent)
{
    // Screen 800, picture 1000: -250 becomes -200, and 30 becomes 0.
    return std::min(0, std::max(screenExtent - pictureExtent, position));
}

}  // namespace

FullViewKeyEffect FullViewKey(FullViewPlacement& view, int keyCode, int shift, bool modifierKey)
{
    const bool modified = (shift & 7) != 0;
    if (modifierKey)
        return FullViewKeyEffect::Nothing;
    const int step = modified ? 1 : 10;
    switch (keyCode) {
    case 37:   // left: shows more of the picture's left part
        if (view.PanX)
            view.left = std::min(0, view.left + step);
        // Moved is returned even when the picture already stood at its limit.
        return view.PanX ? FullViewKeyEffect::Moved : FullViewKeyEffect::Nothing;
    case 38:
        if (view.PanY)
            view.top = std::min(0, view.top + step);
        return view.PanY ? FullViewKeyEffect::Moved : FullViewKeyEffect::Nothing;
    case 39:
        if (view.PanX)
            view.left = std::max(view.screen.width() - view.picture.width(), view.left - step);
        return view.PanX ? FullViewKeyEffect::Moved : FullViewKeyEffect::Nothing;
    case 40:
        if (view.PanY)
            view.top = std::max(view.screen.height() - view.picture.height(), view.top - step);
        return view.PanY ? FullViewKeyEffect::Moved : FullViewKeyEffect::Nothing;
    default:
        return modified ? FullViewKeyEffect::Nothing : FullViewKeyEffect::Close;
    }
}

void FullViewDrag(FullViewPlacement& view, int startX, int startY, int lastX, int lastY)
{
    // Adds the whole drag to the position before it, so call once per drag.
    if (view.PanX)
        view.left = Held(lastX - startX + view.left, view.screen.width(), view.picture.width());
    if (view.PanY)
        view.top = Held(lastY - startY + view.top, view.screen.height(), view.picture.height());
}
