// The clipboard and committed images: a picture box's rectangle onto the
// clipboard next to the text already there, a clipboard picture into a picture
// window, and what is drawn on a box made its lasting picture. No temporary
// files are needed: the toolkit's clipboard takes images directly.
#pragma once

#include <cstdint>

class PictureBox;

// Puts the rectangle at (x, y), width x height pixels, of the box on the
// clipboard as an image; height 0 takes the whole box. A text already on the
// clipboard stays offered beside the image.
void CopyPictureToClipboard(PictureBox& box, int16_t x, int16_t y, int16_t width, int16_t height);
// When the clipboard holds an image: the box takes its size and picture, and the
// picture window the box lies in keeps it as its bitmap. Nothing otherwise, and
// nothing when the box cannot take that size (said so): false, the box and its
// window as they were.
bool PasteClipboardPicture(PictureBox& box);
// Makes what is drawn on the box its lasting picture: for a picture window's
// Picture1 the window's bitmap (PicSet), for any other box its Picture.
void CommitPictureImage(PictureBox& box);
