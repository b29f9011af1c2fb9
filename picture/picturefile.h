// Picture files over the image library: writing a picture in the format its
// extension names (with palette reduction and a transparency table for the
// formats that take them), converting a TIFF to a JPEG, and the picture save
// options (picture/settings_vars.h). No widgets here; the options dialog frmPng
// is in picture/ui/png_dialog.h.
#pragma once

#include "picture/bitmaps.h"
#include "pictureread/picturedecoder.h"
#include "picture/settings_vars.h"

#include <QString>

class PictureBox;

// Image library format numbers and save flags of the extension table.
struct PictureFileFormat {
    int format = -1;  // -1: not a picture extension
    int flags = 0;
};

// The extension of a path as the picture code takes it: the last 3 characters
// when the fourth from the end is ".", else the last 4 (case kept).
QString PictureFileExtension(const QString& path);
// The format of a path by its extension, compared without case: bmp, gif, ico,
// jpg/jpeg (good quality, 256), tif/tiff (no compression, 2048), png. Anything
// else gives format -1.
PictureFileFormat PictureFileFormatOf(const QString& path);

// "FreeImage.dll відсутня": shown when a known format could not be saved at all.
QString FreeImageMissingText();

// Writes a 24-bit bitmap to path in the format its extension names. GIF and PNG
// are reduced to a 256-colour palette, TIFF only while PngWhiteTrans or
// PngOptPallette is set (NeuQuant when PngOptPallette is set, else Wu), with a
// 256-entry transparency table: near-white entries (all components 208 or more)
// transparent while PngWhiteTrans is set, every other entry at PngTransparency.
// A failed reduction writes the 24-bit bitmap. The file goes to a temporary file
// in the same folder and is renamed over the old one, so a failure keeps it.
// bitmap24 is not released. *attempted tells whether a save was tried (the
// format is known). True only when the file was written.
bool SaveDibFile(Dib bitmap24, const QString& path, bool* attempted = nullptr);

// Writes the picture of a picture box to path: with quiet, what the box shows
// now; otherwise the bitmap `dib` of the window the box lies in (never changed
// here). An unknown extension answers false without a message; a known one that
// could not be attempted (no bitmap, no 24-bit copy) shows FreeImageMissingText
// in a critical message box. A failed write answers false without a message.
bool SavePictureFile(PictureBox& box, const QString& path, bool quiet);

// Loads a TIFF file and writes it as a JPEG (good quality) to jpegPath, replacing
// it only once written. False when the TIFF does not load or the JPEG is not written;
// *why (when given) then tells what became of the TIFF's read (Picture: it was
// read, the JPEG was not written; Unreadable with no signal: no TIFF).
bool TiffToJpeg(const QString& tiffPath, const QString& jpegPath, ReadRefusal* why = nullptr);
// Loads pngPath as a PNG; when it loads, writes it as a 24-bit JPEG (good quality)
// under jpegPath and removes the PNG. Both paths may name the same file: the PNG is
// then replaced by a JPEG of the same name. Answers whether the JPEG was written.
// A file that is not a PNG answers false and is left alone; so is the PNG when the
// JPEG cannot be written.
bool PngToJpeg(const QString& pngPath, const QString& jpegPath);

// The system's reason when the last picture encoded to a file could not be
// written; empty when it was written or the encoder itself failed.
QString PictureWriteError();

