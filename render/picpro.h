// The picture drawing properties: DrawParams, the working copy of the map's
// drawing state that the properties dialog (frmPicPro) edits, what the dialog
// shows when it opens (updatefields), the ranges of its boxes and what its
// buttons store. The dialog itself is render/ui/picpro_dialog.h; everything it
// decides is here, so the tests call it without a window.
#pragma once
#include "platform/hookslot.h"

#include "terrain/mapmodel.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class PicDoc;

// The dialog's working copy: the map record and the corner block (with the
// show-cities flag), whole. Overwritten each time the dialog opens; the colour
// scale editor reads minx and maxx of it.
struct DrawParamsType {
    MapRecordType map;
    MapCornersType corners;
};
extern DrawParamsType DrawParams;

// The value boxes Text1 to Text5 of the dialog.
enum class PicProField { MinX = 1, MaxX = 2, Contrast = 3, Brightness = 4, Light = 5 };
struct PicProRange {
    double lower = 0;
    double upper = 0;
};
// The range a box's number is held to.
PicProRange PicProFieldRange(PicProField field);
// Stores a box's number (already held to its range) into DrawParams.
void SetPicProField(PicProField field, double value);

// What the dialog shows when it opens.
struct PicProView {
    QString caption;                 // "..\" + name + " властивості"
    QString label1;                  // source, statistics, fit, size and folder, CR LF separated
    bool fits = false;               // the picture shows the map in memory
    std::int16_t mode = 0;           // Option1 to select
    std::array<bool, 4> contour{};   // Check1(0..3)
    bool showCities = false;         // Check3
    bool drawObjects = false;        // Check6
    bool fontEnabled = false;        // Command4
    bool transparentEnabled = false; // Check5 enabled
    bool transparent = false;        // Check5
    QString text1, text2, text3, text4, text5;   // minx, maxx, con, bri, light
    QString text7;                   // the objects folder, as typed
    QString text8;                   // the contour interval (setting "Contour")
};

// updatefields: copies MapRecord and MapCorners into DrawParams and, for a
// picture that carries drawing values (its hmin differs from its hmax) while
// NewPictureFlag is 0, takes the picture's values over; then answers what the
// dialog shows. window is the main window's active window as a picture; null
// when it is none (its sizes then read 0).
PicProView PicProUpdateFields(const PicDoc* window);

// True when the picture shows the current map pixel for cell: an elevation map
// picture whose corners 1 and 3 lie within 0.0001 degrees of the map's, neither a
// stereo picture nor the world map window, and whose drawing area differs from
// the grid's upper bounds by less than 2 pixels each way.
bool PictureShowsMap(const PicDoc* window);

// The controls that follow the drawing mode; PicProSetMode also stores the mode.
struct PicProModeState {
    bool valuesEnabled = true;   // Text3, Text4, Text5 (not for modes 3 and 4)
    bool coloursEnabled = false; // Command7 (mode 5 only)
    bool frameVisible = true;    // Frame1 (not in mode 6)
};
PicProModeState PicProSetMode(int mode);

// The states of the check boxes the buttons read.
struct PicProChoice {
    std::array<bool, 4> contour{};   // Check1(0..3)
    QString contourText;             // Text8
    bool showCities = false;         // Check3
    bool drawObjects = false;        // Check6
    QString objectFolder;            // Text7
};
// Draw: stores the choices into DrawParams, the thresholds (relative scale,
// mode 5), ContourInterval and the setting "Contour" (a text that is no number
// leaves both), DrawObject, the objects folder (trimmed, as typed) also into
// window's ObjDrive, then copies DrawParams back into MapRecord and MapCorners
// and sets RunLevel to 1.
void PicProDraw(const PicProChoice& choice, PicDoc* window);
// Stereo: stores as Draw does, without the thresholds, the window's folder and
// RunLevel (thresholds set in the colour scale editor stay); the dialog then
// closes and the stereo view is drawn (DrawStereoViewHook).
void PicProStore(const PicProChoice& choice);

// The stereo view of the map picture; set by the stereo drawing when it is in
// the program. Unset: the stereo button only stores.
inline Hook<void()> DrawStereoViewHook{"DrawStereoViewHook"};

// The contour interval of a text: false when the text is no number.
bool ContourIntervalOf(const QString& text, float& value);
