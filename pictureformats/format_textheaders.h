// The formats of text headers: XBM, XPM, HDR, the portable maps (PBM, PGM,
// PPM and the float maps PFM) and the portable arbitrary map (PAM, a format
// the image library does not number). Everything the program knows of each:
// how it is told when the library does not tell it (PAM by its "P7" line, an
// XBM whose "#define" lines come after blank lines or comments), the size its header
// declares, whether the file can hold its pixels, and our own reader of PAM,
// which the library refuses, and of XPM colours of more than 8 bits a channel.
#pragma once

#include "pictureformats/formatshared.h"

#include <QIODevice>
#include <QSize>
#include <QString>


namespace formatparts {

QSize XbmSize(filebound::Bytes& b);
bool XbmCannotHold(filebound::Bytes& b);
bool XbmAfterComments(QIODevice& file, const QString& name);
QSize XpmSize(filebound::Bytes& b);
bool XpmCannotHold(filebound::Bytes& b);
// An XPM of colours given in 3 or 4 hex digits a channel, which the library
// brings down to 8 bits by their top bits: read by the library with those
// channels written anew as the one rule of every format brings them down
// (SampleOf), nothing else changed. Not ours when it has none.
OwnReading ReadWideXpm(QIODevice& file);
QSize HdrSize(filebound::Bytes& b);
bool HdrCannotHold(filebound::Bytes& b);
// The portable maps: the sides their text header declares, and the least
// bytes that header asks for.
QSize PortableSize(filebound::Bytes& b);
qint64 PortableBytes(const QByteArray& head);
qint64 FloatMapBytes(const QByteArray& head);
bool IsPam(QIODevice& file, const QString& name);
// The size a PAM's header declares (invalid: no readable header), whether it
// cannot hold the samples its header declares (or has a header no whole
// picture has).
QSize PamSize(filebound::Bytes& b);
bool PamCannotHold(filebound::Bytes& b);
OwnReading ReadPam(QIODevice& file);

} // namespace formatparts
