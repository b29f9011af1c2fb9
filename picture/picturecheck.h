// Whether a picture file holds the pixels its header declares, before any pixel
// is read: a file cut short (a download stopped part-way, a copy to a full disk)
// must not open as a picture of the declared size with the rest made up.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <FreeImage.h>

// The least number of bytes a file of format fif whose first bytes are head must
// have to hold the pixels its header declares: exact for the formats that store
// their pixels uncompressed (BMP without compression, binary PBM/PGM/PPM,
// uncompressed TGA), a bound no valid file falls below for the run-length coded
// ones (PCX, run-length TGA); 0 when the format gives no such bound (PNG, JPEG,
// GIF, TIFF: there the image library's messages tell a file cut short).
qint64 LeastPictureFileBytes(FREE_IMAGE_FORMAT fif, const QByteArray& head);

// Whether the image library's messages while it read a file tell that the file
// ended before its pixels did, or that their coded data is damaged.
bool MessagesTellOfDamage(const QStringList& messages);
