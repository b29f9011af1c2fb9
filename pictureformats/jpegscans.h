// A JPEG's scans walked as its decoder walks them (format_jpeg.h's JpegDamage):
// the frame's components, each scan's coded data and the blocks it codes, the
// Huffman tables, and the walk code by code over a scan that codes blocks
// whole. Shared by the format's files only.
#pragma once

#include "pictureformats/format_jpeg.h"

#include <QByteArray>

#include <vector>

namespace formatparts {

// Where the next marker stands from at on, as the decoder looks for it: any
// byte but 0xFF passed over, fill bytes before the marker, and a 0xFF 0x00
// pair (no marker); -1 when none does.
qint64 JpegMarkerFrom(filebound::Bytes& b, qint64 at);

// What the walk over a JPEG's scans finds damaged: JpegDamage's answer, with
// the frames of every size walked code by code when everyFrame is set (asked
// once the decoder passed over bytes: whether they are a writer's padding
// after a scan's last block or a scan decoded out of step with its bytes).
// passedOverAfter, when given: the scans (numbered from 1, in the file's
// order) after whose coded data (or inside which, before a restart marker)
// the decoder passed over bytes. Only their bytes left over are told as a
// scan decoded out of step: the decoder reads a few bytes ahead of its codes,
// and bytes left within them it never tells; such a scan decodes without a
// word, as it does in a file that drew no remark.
PictureDamage JpegScanDamage(filebound::Bytes& b, bool everyFrame, const std::vector<int>* passedOverAfter = nullptr);

} // namespace formatparts
