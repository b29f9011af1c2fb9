// The Edit menu's copy and paste of a picture with its georeference. The picture
// travels as an image; its four corners, its kind and its source travel beside it
// in the same clipboard entry as one line of text: ten fields, each ended by a TAB
// (corner 1 longitude, latitude, corner 2 ... corner 4, the kind, the source).
// Numbers are written with five decimals in the system's decimal separator.
//
// Clipboard text from other programs is outside input: at most ten fields are
// read, never past the text's end; a number that does not convert gives 0, the
// kind is held to 0..20 and the source is cut to kClipboardSourceLength.
#pragma once

#include "picture/clipboard.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class PicDoc;

// The longest source text a paste keeps.
inline constexpr int kClipboardSourceLength = 260;

struct ClipboardPicture {
    std::array<float, 4> lon{};   // corners 1 (north-west) to 4 (south-west)
    std::array<float, 4> lat{};
    int kind = 0;
    QString source;
};

// The ten-field text of a picture (system decimal separator).
QString ClipboardPictureText(const ClipboardPicture& p);
// Splits the text into up to ten TAB-ended fields; a field without its TAB ends
// the scan (it and later fields stay empty). Always ten entries.
QStringList ClipboardFields(const QString& text);
// Field 9: its leading number read with "." as decimal point, rounded to a whole
// kind and held to 0..20; 0 when there is no number.
int ClipboardKind(const QString& field);
// The whole text read back: corners in the system's number format (0 where a field
// does not convert), the kind as above and the source cut to its length.
ClipboardPicture ParseClipboardPicture(const QString& text);

// The picture's values as the copy takes them: its selection rectangle (then
// hidden with its two lines) or the whole picture. x, y, w and h receive the
// rectangle (all 0 for the whole picture).
ClipboardPicture PictureForCopy(PicDoc* window, int& x, int& y, int& w, int& h);

// mnuEditCopy_Click: empties the clipboard and, when window is a picture, puts
// its image and text there as one entry. RunLevel is 0 afterwards.
void CopyPictureCommand(PicDoc* window);
// coor: the clipboard image into window (kind 2, "Вставлене зображення", corners
// 0), then the georeference from the clipboard text when there is one. False,
// and the window unchanged, when it took no picture (none, past the program's
// limits or unreadable: *why, when given, says why where the read did not say
// it itself; or no memory for it, said). The picture is read as
// ReadClipboardPicture reads it (picture/clipboard.h).
bool GeoreferenceFromClipboard(PicDoc* window, QString* why = nullptr);
// The same for a picture already read from the clipboard; false (the window
// unchanged) for none or no window.
bool TakeClipboardPicture(PicDoc* window, PastedPicture picture);
// The clipboard holds an image (another program's clipboard on X: it may;
// only its read, off the interface thread, tells, and says so when not).
bool ClipboardHasPicture();
// mnuEditPaste_Click on the active picture window (null, or no picture on the
// clipboard: nothing, and the user is told so). The picture is read before any
// window is touched: a picture the window cannot take changes nothing in it or
// any other window, their overlays included, and the user is told why (a
// message: its size and the limit, or that it is unreadable or damaged).
void PastePictureCommand(PicDoc* active);
// Why a paste did nothing: there is no picture window to paste into.
QString NoPasteWindowText();
// mnuEditPasteNew_Click: a new picture of kind 2 with the clipboard image; null,
// and no window made, moved or closed, when the clipboard holds no image, the
// picture is refused (said as the paste says it), or memory cannot hold it.
PicDoc* PasteNewPictureCommand();

// The pasted picture's source description.
QString PastedPictureSource();
// The selection's source description.
QString SelectionSource();
