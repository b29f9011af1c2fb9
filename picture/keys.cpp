#include "picture/keys.h"

#include "geo/corners.h"
#include "geo/cursorinfo.h"
#include "picture/picdoc.h"
#include "picture/waypoint.h"
#include "platform/physicalkeys.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <QKeyEvent>
#include <Qt>

#include <string_view>

qint16 LastPictureNumber = 0;

int VirtualKeyOf(int qtKey, bool keypad)
{
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return vk::Numpad0 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Plus: return vk::Add;
        case Qt::Key_Minus: return vk::Subtract;
        case Qt::Key_Asterisk: return vk::Multiply;
        case Qt::Key_Slash: return vk::Divide;
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::Decimal;
        case Qt::Key_Enter:
        case Qt::Key_Return: return vk::Enter;
        default: break;   // the pad's arrows and page keys are the keys'
        }
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return vk::F1 + (qtKey - Qt::Key_F1);
    // A digit, a letter or a symbol is its key's in the "us" layout: the digit
    // row's symbols (with Shift) give the digits' codes, and either symbol of a
    // punctuation key gives that key's own.
    if (const int code = VirtualKeyOfUsCharacter(qtKey))
        return code;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Enter;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::PageUp;
    case Qt::Key_PageDown: return vk::PageDown;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    default: return 0;
    }
}

namespace {

bool IsDigitCode(int code)
{
    return code >= vk::Key0 && code <= vk::Key0 + 9;
}

// "+ = - _ , < . >" give their codes by the character on whatever key the layout
// puts them ("+" and "-" of "de"), as the plus and minus keys switch pictures.
bool IsCodedByCharacter(int qtKey)
{
    return qtKey > 0 && qtKey < 0x7f && std::string_view("+=-_,<.>").find(char(qtKey)) != std::string_view::npos;
}

// An ASCII symbol from a known key: a symbol of a digit key is the digit with
// Shift ("@" of "us", "\"" of "ua" and "de") and nothing without (the symbols of
// an AZERTY digit row); one of a punctuation key is that key's code, never a
// digit's.
int SymbolKeyCode(int qtKey, const PhysicalKey& p, bool shift)
{
    if (IsCodedByCharacter(qtKey))
        return VirtualKeyOf(qtKey, false);
    if (IsDigitCode(p.virtualKey))
        return shift ? p.virtualKey : 0;
    if (p.virtualKey >= vk::OemSemicolon && !IsCodedByCharacter(p.latinKey))
        return p.virtualKey;
    // Elsewhere the symbols of the "us" digit row are no digits (")" of "fr").
    const int code = VirtualKeyOf(qtKey, false);
    return IsDigitCode(code) ? 0 : code;
}

bool IsAsciiSymbol(int qtKey)
{
    return qtKey > 0x20 && qtKey < 0x7f && !(qtKey >= '0' && qtKey <= '9') && !(qtKey >= 'A' && qtKey <= 'Z');
}

}  // namespace

int VirtualKeyOf(const QKeyEvent& e)
{
    if (e.modifiers() & Qt::KeypadModifier)
        return VirtualKeyOf(e.key(), true);
    const PhysicalKey p = PhysicalKeyOf(e);
    if (IsNonLatinKey(e.key(), e.nativeVirtualKey()))
        return p.virtualKey;
    if (IsAsciiSymbol(e.key()) && p.virtualKey != 0)
        return SymbolKeyCode(e.key(), p, (e.modifiers() & Qt::ShiftModifier) != 0);
    return VirtualKeyOf(e.key(), false);
}

int ShiftBitsOf(int qtModifiers)
{
    int bits = 0;
    if (qtModifiers & Qt::ShiftModifier)
        bits |= kShiftBit;
    if (qtModifiers & Qt::ControlModifier)
        bits |= kCtrlBit;
    if (qtModifiers & Qt::AltModifier)
        bits |= kAltBit;
    return bits;
}

// The number of the wanted window for a key, or 0 when the key switches nothing.
// lastNumber is LastPictureNumber.
static int WantedPictureNumber(int keyCode, int shift, int lastNumber, bool& switches)
{
    const bool ctrl = (shift & kCtrlBit) != 0 && keyCode > 47;
    const bool page = shift == 0 && (keyCode == vk::PageUp || keyCode == vk::PageDown);
    switches = ctrl || page;
    if (page)
        return keyCode == vk::PageUp ? lastNumber - 1 : lastNumber + 1;
    if (!ctrl)
        return 0;
    int t = 0;
    if (keyCode == vk::Key0)
        t = 10;
    else if (keyCode == vk::Add || keyCode == vk::OemPlus)
        t = lastNumber + 1;
    else if (keyCode == vk::Subtract || keyCode == vk::OemMinus)
        t = lastNumber - 1;
    else
        t = keyCode - 48;
    if (shift == (kShiftBit | kCtrlBit))
        t += 10;
    return t;
}

void HandlePictureWindowKeys(int keyCode, int shift)
{
    bool switches = false;
    const int t = WantedPictureNumber(keyCode, shift, LastPictureNumber, switches);
    if (!switches)
        return;
    const QList<PicDoc*> windows = PictureWindows();
    if (t < 1 || t > windows.size())
        return;
    PicDoc* target = windows[t - 1];
    LastPictureNumber = qint16(t);
    target->SetWindowState(PictureKeyServices.lastWindowState ? PictureKeyServices.lastWindowState() : 0);
    target->FocusWindow();
}

// The stereo cursor where nothing better is bound: hides the four markers.
static void HideStereoMarkers(PicDoc* window)
{
    if (!window)
        return;
    for (OverlayShape& s : window->Shape1)
        s.Visible = false;
    window->RefreshView();
}

namespace {

void StereoCursor(PicDoc* window, float x, float y, float step, bool relative)
{
    if (PictureKeyServices.showStereoCursor)
        PictureKeyServices.showStereoCursor(window, x, y, step, relative);
    else
        HideStereoMarkers(window);
}

void ShowCursorAt(float lon, float lat, bool scroll)
{
    if (PictureKeyServices.showCursorInfo)
        PictureKeyServices.showCursorInfo(lon, lat, scroll);
}

// An arrow on a two-dimensional picture: the cross moves one pixel.
void MovePictureCursor(PicDoc* window, int keyCode)
{
    float x = float(window->Line1.X1), y = float(window->Line2.Y1);
    switch (keyCode) {
    case vk::Left: x -= 1; break;
    case vk::Right: x += 1; break;
    case vk::Up: y -= 1; break;
    default: y += 1; break;
    }
    float lon = 0, lat = 0;
    if (!PixelToLatLon(FrameOfPicture(window), x, y, lon, lat))
        return;
    ShowCursorAt(lon, lat, true);
}

// An arrow on a perspective picture: the cursor moves one cell of the map grid.
void MovePerspectiveCursor(int keyCode)
{
    const double nx = ElevationGrid.UpperX(), ny = ElevationGrid.UpperY();
    const double lon1 = MapCorners.lon1, lon2 = MapCorners.lon2;
    const double lat2 = MapCorners.lat2, lat3 = MapCorners.lat3;
    const double x = CursorPosition.x, y = CursorPosition.y;
    double lon = CursorPosition.lon, lat = CursorPosition.lat;
    switch (keyCode) {
    case vk::Left: lon = nx != 0 ? lon1 + (x - 1) / nx * (lon2 - lon1) : lon; break;
    case vk::Right: lon = nx != 0 ? lon1 + (x + 1) / nx * (lon2 - lon1) : lon; break;
    case vk::Up: lat = ny != 0 ? lat3 + (y + 1) / ny * (lat2 - lat3) : lat; break;
    default: lat = ny != 0 ? lat3 + (y - 1) / ny * (lat2 - lat3) : lat; break;
    }
    ShowCursorAt(float(lon), float(lat), false);
}

}  // namespace

void PictureKeyDown(PicDoc* window, int keyCode, int shift)
{
    // 1. The switching keys.
    HandlePictureWindowKeys(keyCode, shift);
    if (!window || !PictureIsOpen(window))
        return;
    // 2. The key table.
    switch (keyCode) {
    case vk::Enter:
        if (PictureKeyServices.addingPoints && PictureKeyServices.addingPoints())
            putWaypoint();
        break;
    case vk::Escape:
        if (RunLevel > 0) {
            // The user's stop, as Стій: the operation (or the picture read)
            // stops at its next check.
            RequestStop();
        } else {
            if (PictureKeyServices.clearUnitSelections)
                PictureKeyServices.clearUnitSelections();
            if (PictureKeyServices.clearPictureOverlays)
                PictureKeyServices.clearPictureOverlays();
        }
        return;   // no step 3 for Esc
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down:
        if (window->Pictype == 3)
            MovePerspectiveCursor(keyCode);
        else
            MovePictureCursor(window, keyCode);
        break;
    default: break;
    }
    if (!PictureIsOpen(window))
        return;
    // 3. The stereo depth, the pause and slow keys, or the stereo markers.
    if (keyCode == vk::Add) {
        StereoCursor(window, 0, 0, 1, true);
    } else if (keyCode == vk::Subtract) {
        StereoCursor(window, 0, 0, -1, true);
    } else if (RunLevel != 0) {
        // "s" in either case is code 83, and 115 as its lower-case character,
        // which is also the code of F4.
        int qtKey = 0;
        if (keyCode == vk::Space)
            qtKey = Qt::Key_Space;
        else if (keyCode == vk::KeyS || keyCode == vk::F4)
            qtKey = Qt::Key_S;
        if (qtKey)
            OperationKey(qtKey, true);
    } else {
        StereoCursor(window, float(window->Line1.X1), float(window->Line2.Y1), 0, false);
    }
}
