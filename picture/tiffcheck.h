// The TIFF part of the picture check (picture/picturecheck.h): the first
// directory's strips or tiles against the file that holds them.
#pragma once

#include <QIODevice>
#include <QSize>

// The size the first directory of the TIFF (classic or big) open in file
// declares; invalid when there is none, a side is 0 or past INT_MAX.
QSize TiffPictureSize(QIODevice& file);

// Whether the TIFF file open in file cannot hold the first picture its first
// directory declares: a strip or tile that lies beyond the end of the file,
// fewer strips or tiles than the picture's rows need, or (uncompressed, or
// coded by a scheme whose packing has a limit) fewer bytes than its pixels
// need, or a palette picture whose colour map is short or lies beyond the
// end of the file. False when the directory cannot be read (the image library refuses
// such a file itself) or gives no bound.
bool TiffCannotBeWhole(QIODevice& file);
