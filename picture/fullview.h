// The arithmetic of the full-screen view (frmFull, picture/ui/fullwindow.h): where
// the picture sits on the screen and how the arrow keys and a drag move it. A
// picture smaller than the screen is centred; one larger than the screen moves,
// never so far that the background shows at an edge the picture overflows. All
// sizes and positions are pixels; the screen's size is given, as the window's
// client area is the whole screen.
#pragma once

#include <QSize>

struct FullViewPlacement {
    QSize screen;       // the screen (the window's client area)
    QSize picture;      // the picture box
    int left = 0;       // the picture's top-left corner on the screen
    int top = 0;
    bool PanX = false;  // wider than the screen: moves across
    bool PanY = false;  // taller than the screen: moves down

    // Each activation: centred, halves rounded to even; PanX and PanY follow.
    void Centre();
};

// What a key does to the view.
enum class FullViewKeyEffect { Nothing, Moved, Close };

// Key codes as the picture windows know them (37..40 the arrows); shift: bits
// 1 Shift, 2 Ctrl, 4 Alt. An arrow moves 10 pixels, 1 with any modifier, where
// the view may pan that way (else nothing); a modifier key itself and any other
// key with a modifier do nothing; any other key alone closes the view.
FullViewKeyEffect FullViewKey(FullViewPlacement& view, int keyCode, int shift, bool modifierKey = false);

// A drag released: the picture jumps by (last - start) along each direction it
// may pan, held between its two extreme positions.
void FullViewDrag(FullViewPlacement& view, int startX, int startY, int lastX, int lastY);
