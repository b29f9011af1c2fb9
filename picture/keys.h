// The keys of a picture window: the map cursor (arrows; Enter adds the cursor
// position to the object being edited), the long operation in progress (Esc
// stops it, Space pauses it, S slows it) and the choice among the open picture
// windows (Ctrl with a digit, plus or minus, Page Up and Page Down).
//
// Keys arrive as the classic virtual-key codes with the shift bits 1 Shift,
// 2 Ctrl and 4 Alt; VirtualKeyOf turns the toolkit's key events into them,
// by the physical key where the active layout gives no Latin character.
#pragma once
#include "platform/hookslot.h"

#include "picture/shiftbits.h"

#include <QtGlobal>

class PicDoc;
class QKeyEvent;

namespace vk {
inline constexpr int Enter = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32, PageUp = 33,
                     PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Key0 = 48,
                     KeyA = 65, KeyS = 83, Numpad0 = 96, Multiply = 106, Add = 107, Subtract = 109,
                     Decimal = 110, Divide = 111, F1 = 112, F4 = 115, F12 = 123, OemPlus = 187, OemComma = 188,
                     OemMinus = 189, OemPeriod = 190, OemSemicolon = 186, OemSlash = 191, OemTilde = 192,
                     OemOpenBracket = 219, OemBackslash = 220, OemCloseBracket = 221, OemQuote = 222;
}

// The virtual-key code of a toolkit key (Qt::Key) and whether it came from the
// numeric pad, as the "us" layout has the key; 0 for a key without one. The code
// is that of the key, not of the character: the shifted symbols of the digit row
// give the digits' codes, the punctuation keys their own codes (above 100).
int VirtualKeyOf(int qtKey, bool keypad);
// The virtual-key code of a key event. A key of another script (a Cyrillic letter,
// "№") gives the code of its physical key, so that the S key is 83 whichever group
// is active; an ASCII symbol gives the code of the key it is on (with Shift on a
// digit key, the digit); any other key, "ß" and "é" included, its code as above.
int VirtualKeyOf(const QKeyEvent& e);
// The shift bits of the toolkit's modifiers (Qt::KeyboardModifiers as an int).
int ShiftBitsOf(int qtModifiers);

// The position, in the list of picture windows, of the window the switching keys
// went to last; 0 at start. Changed only by a successful switch.
extern qint16 LastPictureNumber;

// Switches to another picture window when the key asks for it (Ctrl with a code
// above 47, or Page Up / Page Down without modifiers); nothing for other keys.
// Picture windows are numbered from 1 in the order they were opened. The other
// windows with keys of their own (elevation grid, radio link, route coverage)
// call it too.
void HandlePictureWindowKeys(int keyCode, int shift);

// What the keys reach outside the picture windows; the program fills it. Unset
// entries do nothing (the stereo cursor hides the markers).
struct PictureKeyServicesRecord {
    // Esc while idle: clears the selection bit of every unit.
    Hook<void()> clearUnitSelections{"PictureKeyServices.clearUnitSelections"};
    // Hides the temporary overlays of every picture window.
    Hook<void()> clearPictureOverlays{"PictureKeyServices.clearPictureOverlays"};
    // The object editor adds points (Enter then adds the cursor position).
    Hook<bool()> addingPoints{"PictureKeyServices.addingPoints"};
    // The cursor read-out at a position; scroll brings it into view.
    Hook<void(float lon, float lat, bool scroll)> showCursorInfo{"PictureKeyServices.showCursorInfo"};
    // The stereo cursor of a window (x, y and the depth step; relative adds them).
    Hook<void(PicDoc*, float x, float y, float depthStep, bool relative)> showStereoCursor{"PictureKeyServices.showStereoCursor"};
    // The window state a window switched to takes (LastPictureWindowState).
    Hook<int()> lastWindowState{"PictureKeyServices.lastWindowState"};
};
inline PictureKeyServicesRecord PictureKeyServices;

// Form_KeyDown of a picture window: the switching keys, the key table (Enter, Esc,
// arrows) and then, unless the key was Esc, the stereo depth keys, the pause and
// slow keys of a running operation or the stereo markers at the cross.
void PictureKeyDown(PicDoc* window, int keyCode, int shift);
