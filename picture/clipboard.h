// The clipboard and committed images: a picture box's rectangle onto the
// clipboard next to the text already there, a clipboard picture into a picture
// window, and what is drawn on a box made its lasting picture. No temporary
// files are needed: the toolkit's clipboard takes images directly.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

class PictureBox;

// Puts the rectangle at (x, y), width x height pixels, of the box on the
// clipboard as an image; height 0 takes the whole box. A text already on the
// clipboard stays offered beside the image.
void CopyPictureToClipboard(PictureBox& box, int16_t x, int16_t y, int16_t width, int16_t height);
// The clipboard's image, read whole; null when the clipboard holds none, or
// when it cannot be taken: *why (when given) then says so, with its size and the
// program's limit for a picture past that limit (MaxPixelArraySide a side, the
// surface's pixel limit), weighed from the picture's header before any pixel is
// decoded. A picture within the limits is decoded whatever the toolkit's own
// allocation limit.
QImage ReadClipboardImage(QString* why = nullptr);
// Why a clipboard picture of width x height pixels is not taken.
QString ClipboardPictureTooLargeText(qint64 width, qint64 height);
// When the clipboard holds an image the program can take: the box takes its size
// and picture, and the picture window the box lies in keeps it as its bitmap.
// Nothing otherwise, and nothing when the box cannot take that size (said so):
// false, the box and its window as they were, *why (when given) telling why.
bool PasteClipboardPicture(PictureBox& box, QString* why = nullptr);
// Makes what is drawn on the box its lasting picture: for a picture window's
// Picture1 the window's bitmap (PicSet), for any other box its Picture.
void CommitPictureImage(PictureBox& box);
